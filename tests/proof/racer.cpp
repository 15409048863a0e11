// Another program that saves files while a move takes them away, as editors and sync clients
// save: a new version is written under a temporary name, then renamed over the file's name.
//
//   racer make TEMPS NAMES
//       the new version of each listed file, written into TEMPS (on the source's volume)
//   racer run --dir SRC --names NAMES --temps TEMPS --log LOG [--seed N] [--timeout S]
//       clicks where the pointer is (through XTEST); then, whenever originals are deleted in
//       SRC, saves a new version over one of the next names in list order, the one just ahead
//       of the deletions, again and again; each name once. LOG gets each name saved, once it is.
//       Ends 3 s after the last deletion seen (or on the time limit, or once every name is).
//   racer check LOG PAIRS SRC DST
//       every version saved must still exist: under its name in SRC, or under the new name of
//       its row in DST (PAIRS: "from\tto"). Prints the figures; exits 1 when one is lost.

#include "inotifydrain.h"
#include "xwindows.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "racer: %s\n", text.c_str());
    std::exit(2);
}

std::vector<std::string> lines(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        die("cannot read " + path);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            all.push_back(line);
    return all;
}

// The new version of a file: its own bytes, of a length of its own, unlike any original.
std::string versionOf(const std::string &name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    const std::string line = name + " saved again by another program\n";
    std::string data;
    const size_t size = 512 + h % 4096;
    while (data.size() < size)
        data += line;
    data.resize(size);
    return data;
}

bool readWhole(const std::string &path, std::string &data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int make(const std::string &temps, const std::string &namesFile) {
    for (const std::string &name : lines(namesFile)) {
        const std::string data = versionOf(name);
        std::ofstream out(temps + '/' + name, std::ios::binary | std::ios::trunc);
        if (!out.write(data.data(), std::streamsize(data.size())))
            die("cannot write into " + temps);
    }
    return 0;
}

int runRacer(int argc, char **argv) {
    std::string dir, namesFile, temps, logFile;
    double limit = 300;
    unsigned seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--dir")
            dir = argv[i + 1];
        else if (arg == "--names")
            namesFile = argv[i + 1];
        else if (arg == "--temps")
            temps = argv[i + 1];
        else if (arg == "--log")
            logFile = argv[i + 1];
        else if (arg == "--seed")
            seed = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        else if (arg == "--timeout")
            limit = std::atof(argv[i + 1]);
        else
            die("unknown argument " + arg);
    }
    if (dir.empty() || namesFile.empty() || temps.empty() || logFile.empty())
        die("usage: racer run --dir SRC --names NAMES --temps TEMPS --log LOG [--seed N] "
            "[--timeout S]");
    const std::vector<std::string> names = lines(namesFile);
    std::unordered_map<std::string, size_t> position;
    for (size_t i = 0; i < names.size(); ++i)
        position[names[i]] = i;
    std::vector<bool> saved(names.size(), false);
    std::mt19937 random(seed);

    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (log < 0 || fd < 0 || inotify_add_watch(fd, dir.c_str(), IN_DELETE | IN_MOVED_FROM) < 0)
        die("cannot watch " + dir + ": " + std::strerror(errno));

    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    Clock::time_point lastDeletion{};
    long deletions = 0, savedCount = 0;
    size_t front = 0; // the list position after the newest deletion seen
    if (const char *why = xwindows::click())
        die(why);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline || size_t(savedCount) == names.size())
            break;
        if (deletions > 0 && now - lastDeletion > std::chrono::seconds(3))
            break;
        // Between two bursts of deletions it waits; within one it races.
        const bool racing = deletions > 0 && now - lastDeletion < std::chrono::milliseconds(50);
        if (!racing) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) < 0 && errno != EINTR)
                die(std::string("poll: ") + std::strerror(errno));
        }
        long seen = 0;
        if (int err = drainInotify(fd, [&](const inotify_event &e) {
                if (e.len == 0)
                    return;
                const auto it = position.find(e.name);
                if (it == position.end())
                    return;
                ++seen;
                if (it->second + 1 > front)
                    front = it->second + 1;
            }))
            die(std::string("inotify: ") + std::strerror(err));
        if (seen > 0) {
            deletions += seen;
            lastDeletion = Clock::now();
        } else if (!racing) {
            continue;
        }
        // A name just ahead of the deletions: the move may be looking at it this moment.
        size_t target = front + size_t(random() % 3);
        while (target < names.size() && saved[target])
            ++target;
        // Not far ahead of the deletions, where no move is looking.
        if (target >= names.size() || target > front + 8)
            continue;
        const std::string &name = names[target];
        if (::rename((temps + '/' + name).c_str(), (dir + '/' + name).c_str()) != 0)
            die("cannot save " + name + ": " + std::strerror(errno));
        saved[target] = true;
        ++savedCount;
        const std::string line = name + '\n';
        if (::write(log, line.data(), line.size()) != ssize_t(line.size()))
            die("cannot write the log");
    }
    ::close(log);
    std::printf("deletions=%ld saved=%ld seconds=%.3f\n", deletions, savedCount,
                std::chrono::duration<double>(Clock::now() - begin).count());
    return 0;
}

int check(const std::string &logFile, const std::string &pairsFile, const std::string &src,
          const std::string &dst) {
    std::unordered_map<std::string, std::string> newName;
    for (const std::string &pair : lines(pairsFile)) {
        const size_t tab = pair.find('\t');
        if (tab == std::string::npos)
            die("no tab in a row of " + pairsFile);
        newName[pair.substr(0, tab)] = pair.substr(tab + 1);
    }
    long saved = 0, atSource = 0, atDestination = 0, lost = 0;
    std::string data;
    for (const std::string &name : lines(logFile)) {
        ++saved;
        const std::string version = versionOf(name);
        if (readWhole(src + '/' + name, data) && data == version) {
            ++atSource;
        } else if (newName.count(name) && readWhole(dst + '/' + newName[name], data) &&
                   data == version) {
            ++atDestination;
        } else {
            ++lost;
            std::fprintf(stderr, "lost: the version of %s saved during the move\n", name.c_str());
        }
    }
    std::printf("saved=%ld at_source=%ld at_destination=%ld lost=%ld\n", saved, atSource,
                atDestination, lost);
    return lost ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4)
        return make(argv[2], argv[3]);
    if (command == "run")
        return runRacer(argc, argv);
    if (command == "check" && argc == 6)
        return check(argv[2], argv[3], argv[4], argv[5]);
    die("usage: racer make TEMPS NAMES | run --dir SRC ... | check LOG PAIRS SRC DST");
}
