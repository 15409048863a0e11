// makefiles DIR NAMES BYTES: creates each file listed in NAMES in DIR, BYTES long, all alike.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: makefiles DIR NAMES BYTES\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ifstream names(argv[2]);
    if (!names) {
        std::fprintf(stderr, "makefiles: cannot read %s\n", argv[2]);
        return 1;
    }
    const size_t bytes = std::strtoul(argv[3], nullptr, 10);
    // At most about 1 MiB in memory, a whole number of the 26 letters, so that large files
    // repeat the pattern unbroken.
    std::vector<char> content(std::min<size_t>(bytes, 26 * 40330));
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    for (std::string name; std::getline(names, name);) {
        if (name.empty())
            continue;
        const std::string path = dir + '/' + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (size_t left = bytes; ok && left > 0;) {
            const size_t part = std::min(left, content.size());
            ok = write(fd, content.data(), part) == ssize_t(part);
            left -= part;
        }
        if (!ok || close(fd) != 0) {
            std::fprintf(stderr, "makefiles: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
