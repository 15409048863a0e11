#pragma once

// What a run has in the user's directories only while it works: the hidden temporary of a copy
// on a file system without unnamed files, and an original set aside while a move deletes it.
// While one exists it is noted here, so that a program ended by SIGTERM, SIGINT or SIGHUP
// removes the temporary and puts the original back before it goes. Its writer holds a lock on
// each (flock, LOCK_EX), which the system lets go when the writer dies however it dies: a later
// listing takes what nobody holds for what a dead run left behind.

namespace fs::leftovers {

// Once, before any run: the handlers of SIGTERM, SIGINT and SIGHUP. A signal the program was
// started with ignored stays ignored.
void installSignalHandlers();

// The names the runs give what they leave only while they work: this and six letters or digits
// for a temporary, aside::prefix and six for a directory of originals set aside.
inline constexpr char tempPrefix[] = ".~mirufon-";
bool isTempName(const char *name);
bool isAsideName(const char *name);

// Takes the writer's lock on fd, just made as name in dir (a file or a directory), and tells
// whether name still leads to it: false when a listing took it for a dead run's in between, and
// the writer takes another name.
bool lockOwn(int dir, const char *name, int fd);

// An open, locked descriptor of name in dir when it is a regular file (directory: a directory)
// whose lock nobody holds and whose name leads to what was locked, else -1. The caller tidies
// it and closes the descriptor.
int lockStale(int dir, const char *name, bool directory);

// The hidden temporary name in dir, open as fd, is removed if a signal ends the program, until
// releaseTemp(). One at a time: false, and nothing held, while another is held.
bool holdTemp(int dir, const char *name, int fd);
void releaseTemp();

// The hidden directory name in dir in which a move deletes its originals is removed, if it is
// empty, when a signal ends the program, until releaseAsideDir(): after the original in hand, if
// any, went back. One at a time: false, and nothing held, while another is held.
bool holdAsideDir(int dir, const char *name);
void releaseAsideDir();

// While it lives, the original set aside as asideName in asideDir goes back to sourceName in
// sourceDir if a signal ends the program, without replacing anything: a name taken meanwhile
// leaves it where it is. One at a time; the descriptors stay open while it lives.
class AsideGuard {
public:
    AsideGuard(int asideDir, const char *asideName, int sourceDir, const char *sourceName);
    ~AsideGuard();
    AsideGuard(const AsideGuard &) = delete;
    AsideGuard &operator=(const AsideGuard &) = delete;

private:
    bool m_held = false;
};

} // namespace fs::leftovers
