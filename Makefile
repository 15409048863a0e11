# The commands of the README: `make run`, `make test`, `make proof`, `make asan` and `make fuzz`.
BUILD ?= build
# `make asan`: the same tests again, built with AddressSanitizer and UBSan, in a tree of their own.
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# `make deb`: the Debian package, built from a copy of the tree in a folder of its own.
DEB_BUILD ?= build-deb
# Seconds each fuzz target runs in `make fuzz` (all run at the same time).
FUZZ_TIME ?= 60
JOBS ?= $(shell nproc)
# WERROR=ON turns every compiler warning into an error; once given it stays in the build's cache.
WERROR ?=
# What the setup installs: "run" only what building and running the program needs.
SETUP_FOR ?= test
# Progress and results only: no "Entering directory" from the builds' own makes.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build program run test proof asan fuzz install deb deb-test clean FORCE
all: build

setup:
	@./scripts/setup.sh $(SETUP_FOR) $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

$(BUILD)/CMakeCache.txt: $(if $(WERROR),FORCE) | setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		$(if $(WERROR),-DMIRUFON_WERROR=$(WERROR)) >/dev/null

build: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: the tests, benchmarks and proof tools come with `make build` and `make test`.
program: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) --target mirufon -j $(JOBS)

run: SETUP_FOR = run
run: program
	@./scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE proof

# The long proofs on the real program (tests/proof), one after the other, with their tables.
proof: build
	@cd $(BUILD) && ctest --output-on-failure --verbose -L proof

# Any report fails its test: the first fault stops the program, and so does a leak at exit.
# The build runs with them too, for xpmtopng. On Wayland the windows draw into shared memory
# without Mesa's EGL, which Qt would load for nothing but to unload its driver at exit, with an
# allocation that no frame of a loaded library can then be named for.
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZER_ENV := \
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS="suppressions='$(CURDIR)/tests/sanitizers/lsan.supp':print_suppressions=0" \
	QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none

$(ASAN_BUILD)/CMakeCache.txt: $(if $(WERROR),FORCE) | setup
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMIRUFON_BENCH=OFF \
		-DCMAKE_CXX_FLAGS="$(SANITIZE)" \
		$(if $(WERROR),-DMIRUFON_WERROR=$(WERROR)) >/dev/null

asan: setup $(ASAN_BUILD)/CMakeCache.txt
	@$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -LE proof

# The fuzz targets need clang and their own build: every library gets the fuzzer's coverage and
# the address and undefined-behaviour checks. The seeds are replayed once, then fuzzed.
$(FUZZ_BUILD)/CMakeCache.txt: $(if $(WERROR),FORCE) | setup
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
		-DMIRUFON_FUZZ=ON $(if $(WERROR),-DMIRUFON_WERROR=$(WERROR)) >/dev/null

fuzz: setup $(FUZZ_BUILD)/CMakeCache.txt
	@cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	@cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)
	@./tests/fuzz/campaign.sh $(FUZZ_BUILD) $(FUZZ_TIME)

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Debian's own tools build it (dpkg-buildpackage, debhelper) and lintian checks it; the package
# and lintian's report are left in $(DEB_BUILD)/.
deb:
	@./scripts/setup.sh deb
	@JOBS=$(JOBS) ./scripts/deb.sh $(DEB_BUILD)

# Installs the package with apt into a copy-on-write view of this machine, starts it, opens its
# manual from the help menu and removes it again (as root).
deb-test: deb
	@./tests/install/deb_install.sh $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
