// The files of the load test, and the checks of what a run left of them. File i (from 1) is
// F000001.DAT...; its contents start with its own name, so a file that got another's name or
// another's data is told apart from the right one.
//
//   loadfiles make DIR COUNT BYTES
//   loadfiles renamed DIR COUNT BYTES [--stopped]
//   loadfiles copied SOURCE DESTINATION COUNT BYTES [--stopped]
//
// renamed: every file i is now N plus the number i in the width "01" (N01.DAT...
// N100000.DAT), as the rename list numbers its rows, with its data, and nothing else is there.
// copied: the source is untouched and the destination holds a byte-exact copy of every file.
// With --stopped, a run ended early: the files done are a leading run 1..k, every other file is
// untouched under its old name (renamed) or not copied (copied). Prints k; on a fault, exits 1
// naming the first wrong file.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &text) {
    std::fprintf(stderr, "loadfiles: %s\n", text.c_str());
    std::exit(1);
}

std::string oldName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%06ld.DAT", i);
    return name;
}

// The rename list's number part in the width "01": a zero before 1 to 9, the rest in full.
std::string newName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "N%02ld.DAT", i);
    return name;
}

std::string contents(long i, size_t bytes) {
    std::string text = oldName(i) + '\n';
    for (size_t k = 0; text.size() < bytes; ++k)
        text += char('a' + (size_t(i) + k) % 26);
    text.resize(bytes);
    return text;
}

void write(const std::string &path, const std::string &data) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size()) || close(fd) != 0)
        fail(path + ": " + std::strerror(errno));
}

enum class State { Missing, Right, Wrong };

// One read of at most the expected size and a byte more: a longer file is wrong too.
State look(const std::string &path, const std::string &want) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return State::Missing;
        fail(path + ": " + std::strerror(errno));
    }
    std::string got(want.size() + 1, '\0');
    const ssize_t n = read(fd, got.data(), got.size());
    close(fd);
    if (n < 0)
        fail(path + ": " + std::strerror(errno));
    got.resize(size_t(n));
    return got == want ? State::Right : State::Wrong;
}

long entries(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d)
        fail(dir + ": " + std::strerror(errno));
    long n = 0;
    while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++n;
    closedir(d);
    return n;
}

const char *said(State s) {
    return s == State::Missing ? "missing" : s == State::Right ? "right" : "of wrong contents";
}

// Files 1..done are in their done state, the others in their untouched state.
long leadingRun(long count, bool stopped, const std::function<bool(long, bool)> &isDone) {
    long done = 0;
    while (done < count && isDone(done + 1, true))
        ++done;
    if (!stopped && done != count)
        fail("file " + std::to_string(done + 1) + " of " + std::to_string(count) + " is not done");
    for (long i = done + 1; i <= count; ++i)
        if (!isDone(i, false))
            fail("file " + std::to_string(i) + " is neither done nor untouched, or file " +
                 std::to_string(done + 1) + " was skipped");
    return done;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool stopped = !args.empty() && args.back() == "--stopped";
    if (stopped)
        args.pop_back();
    const std::string usage = "usage: loadfiles make DIR COUNT BYTES | renamed DIR COUNT BYTES "
                              "[--stopped] | copied SOURCE DESTINATION COUNT BYTES [--stopped]";
    if (args.size() < 4)
        fail(usage);
    const std::string &what = args[0];
    const size_t at = what == "copied" ? 3 : 2;
    if (args.size() != at + 2)
        fail(usage);
    const long count = std::strtol(args[at].c_str(), nullptr, 10);
    const size_t bytes = std::strtoul(args[at + 1].c_str(), nullptr, 10);
    if (count <= 0 || bytes < 12)
        fail("COUNT must be positive and BYTES at least 12");
    const std::string dir = args[1] + '/';

    if (what == "make") {
        for (long i = 1; i <= count; ++i)
            write(dir + oldName(i), contents(i, bytes));
        return 0;
    }
    if (what == "renamed") {
        const long done = leadingRun(count, stopped, [&](long i, bool asDone) {
            const std::string want = contents(i, bytes);
            const State before = look(dir + oldName(i), want);
            const State after = look(dir + newName(i), want);
            if (before == State::Wrong || after == State::Wrong ||
                (before == State::Right && after == State::Right)) {
                if (asDone)
                    return false;
                fail(oldName(i) + " is " + said(before) + " and " + newName(i) + " is " +
                     said(after));
            }
            return asDone ? after == State::Right : before == State::Right;
        });
        if (entries(args[1]) != count)
            fail(args[1] + " holds " + std::to_string(entries(args[1])) + " entries, not " +
                 std::to_string(count));
        std::printf("%ld\n", done);
        return 0;
    }
    if (what == "copied") {
        const std::string to = args[2] + '/';
        const long done = leadingRun(count, stopped, [&](long i, bool asDone) {
            const std::string want = contents(i, bytes);
            if (look(dir + oldName(i), want) != State::Right)
                fail("the source " + oldName(i) + " is " + said(look(dir + oldName(i), want)));
            const State copy = look(to + oldName(i), want);
            if (copy == State::Wrong)
                fail("the copy of " + oldName(i) + " is not byte-exact");
            return asDone ? copy == State::Right : copy == State::Missing;
        });
        if (entries(args[1]) != count)
            fail("the source holds " + std::to_string(entries(args[1])) + " entries, not " +
                 std::to_string(count));
        if (entries(args[2]) != done)
            fail("the destination holds " + std::to_string(entries(args[2])) +
                 " entries, not the " + std::to_string(done) + " copies");
        std::printf("%ld\n", done);
        return 0;
    }
    fail(usage);
}
