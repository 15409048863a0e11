// barerename DIR OLD NEW: renames DIR/line of OLD to DIR/same line of NEW, never replacing,
// with nothing around the calls: the floor for a batch of renames from a process of its own.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

namespace {
std::vector<std::string> paths(const std::string &dir, const char *namesFile) {
    std::vector<std::string> all;
    std::ifstream in(namesFile);
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            all.push_back(dir + '/' + name);
    return all;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: barerename DIR OLD NEW\n");
        return 2;
    }
    const std::vector<std::string> from = paths(argv[1], argv[2]), to = paths(argv[1], argv[3]);
    if (from.empty() || from.size() != to.size()) {
        std::fprintf(stderr, "barerename: %s and %s must list as many names\n", argv[2], argv[3]);
        return 1;
    }
    for (size_t i = 0; i < from.size(); ++i) {
        if (renameat2(AT_FDCWD, from[i].c_str(), AT_FDCWD, to[i].c_str(), RENAME_NOREPLACE) != 0) {
            std::fprintf(stderr, "barerename: %s: %s\n", from[i].c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
