# The commands of the README: `make run`, `make test` and `make proof`.
BUILD ?= build
JOBS ?= $(shell nproc)
# WERROR=ON turns every compiler warning into an error; once given it stays in the build's cache.
WERROR ?=

.PHONY: all setup build run test proof install clean FORCE
all: build

setup:
	@./scripts/setup.sh

$(BUILD)/CMakeCache.txt: $(if $(WERROR),FORCE) | setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		$(if $(WERROR),-DMIRUFON_WERROR=$(WERROR)) >/dev/null

build: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE proof

# The long proofs on the real program (tests/proof), one after the other, with their tables.
proof: build
	@cd $(BUILD) && ctest --output-on-failure --verbose -L proof

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD)
