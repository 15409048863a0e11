// barerename [--at] DIR OLD NEW [TO]: renames DIR/line of OLD to TO/same line of NEW (TO is DIR
// when not given), never replacing, with nothing around the calls: the floor for a batch of
// renames from a process of its own. With --at the names are resolved on descriptors of the
// two directories opened once, as a program that has its directory open does; without, each
// call walks both full paths.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::vector<std::string> names(const std::string &prefix, const char *namesFile) {
    std::vector<std::string> all;
    std::ifstream in(namesFile);
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            all.push_back(prefix + name);
    return all;
}

int openDir(const char *dir) {
    const int fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        std::fprintf(stderr, "barerename: %s: %s\n", dir, std::strerror(errno));
    return fd;
}
} // namespace

int main(int argc, char **argv) {
    const bool at = argc > 1 && std::strcmp(argv[1], "--at") == 0;
    char **args = argv + (at ? 2 : 1);
    const int count = argc - (at ? 2 : 1);
    if (count != 3 && count != 4) {
        std::fprintf(stderr, "usage: barerename [--at] DIR OLD NEW [TO]\n");
        return 2;
    }
    const char *dir = args[0], *toDir = count == 4 ? args[3] : args[0];
    int fromFd = AT_FDCWD, toFd = AT_FDCWD;
    if (at && ((fromFd = openDir(dir)) < 0 || (toFd = openDir(toDir)) < 0))
        return 1;
    const std::vector<std::string> from = names(at ? "" : std::string(dir) + '/', args[1]),
                                   to = names(at ? "" : std::string(toDir) + '/', args[2]);
    if (from.empty() || from.size() != to.size()) {
        std::fprintf(stderr, "barerename: %s and %s must list as many names\n", args[1], args[2]);
        return 1;
    }
    for (size_t i = 0; i < from.size(); ++i) {
        if (renameat2(fromFd, from[i].c_str(), toFd, to[i].c_str(), RENAME_NOREPLACE) != 0) {
            std::fprintf(stderr, "barerename: %s: %s\n", from[i].c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
