// A copy's data: one clone where the volume shares extents, else in chunks paced to the device,
// through the kernel where it copies or sends between the pair of files, holes kept.

#include "common/fs/internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>
#include <vector>

namespace fs::detail {

namespace {

// The data goes in chunks, each sized by the speed of the one before to take about chunkTime
// (it starts small and at most doubles), so that a slow device does not hold the windows
// unpainted. The caller's progress comes between chunks, after progressBytes or progressTime,
// whichever comes first.
constexpr qint64 firstChunk = 64 << 10;
constexpr qint64 progressBytes = 8 << 20;
constexpr std::chrono::nanoseconds chunkTime = std::chrono::milliseconds(20);
constexpr std::chrono::nanoseconds progressTime = std::chrono::milliseconds(10);
constexpr size_t bufferSize = 1 << 20;

// Where the kernel cannot copy between two files, the data goes through this buffer: one per
// thread, made once and left uninitialised. A fresh zeroed one per file cost more than copying a
// small file.
char *copyBuffer() {
    thread_local const std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(bufferSize);
    return buffer.get();
}

// How the kernel copies without the data passing through the program, in the order tried: the
// copy shares the source's extents (all at once, on volumes that can), the file system copies
// (on a share, its server does), the kernel sends the source's cached pages into the copy.
enum Way : unsigned { Clone = 1, KernelCopy = 2, Send = 4 };

// Bumped by each directory opened, that is at the start of each run: a volume mounted since on a
// device that another had is asked afresh.
std::atomic<unsigned> directoriesOpened{0};

// The ways the kernel refused between a pair of devices in this thread since a directory was
// last opened: later files between them are not offered them again.
struct Refusal {
    Devices devices;
    unsigned ways = 0;
};

std::vector<Refusal> &refusals() {
    thread_local std::vector<Refusal> refused;
    thread_local unsigned seen = 0;
    const unsigned opened = directoriesOpened.load(std::memory_order_relaxed);
    if (seen != opened) {
        refused.clear();
        seen = opened;
    }
    return refused;
}

unsigned refusedWays(const Devices &devices) {
    if (devices.to == 0)
        return 0;
    for (const Refusal &r : refusals()) {
        if (r.devices == devices)
            return r.ways;
    }
    return 0;
}

void noteRefusal(const Devices &devices, Way way) {
    if (devices.to == 0)
        return;
    for (Refusal &r : refusals()) {
        if (r.devices == devices) {
            r.ways |= way;
            return;
        }
    }
    refusals().push_back({devices, way});
}

bool notOffered(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Makes out share all of in's extents at once: 0 when done, -1 where the data must be copied
// instead, or errno. Notes for devices where their volumes cannot.
int cloneAll(int in, int out, unsigned &refused, const Devices &devices) {
    if (::ioctl(out, FICLONE, in) == 0)
        return 0;
    const int err = errno;
    if (!notOffered(err))
        return err;
    refused |= Clone;
    if (err != EINVAL) // else this pair of files only
        noteRefusal(devices, Clone);
    return -1;
}

// Copies up to max bytes at the current offsets; returns the bytes copied, 0 at the end, or
// -errno. Adds to refused the ways the kernel does not take for this pair of files, and notes
// for devices those it refuses between them.
ssize_t copySome(int in, int out, size_t max, unsigned &refused, const Devices &devices) {
    // The kernel's way until it copies; none where it is not offered for this pair, or at the
    // end: some file systems report 0 instead of copying, so the next way tells.
    auto byKernel = [&](Way way, auto call) -> std::optional<ssize_t> {
        while (!(refused & way)) {
            const ssize_t n = call();
            if (n > 0)
                return n;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && !notOffered(errno))
                return -errno;
            if (n < 0 && errno == EXDEV)
                noteRefusal(devices, way);
            refused |= way;
        }
        return std::nullopt;
    };
    if (const auto n = byKernel(
            KernelCopy, [&] { return ::copy_file_range(in, nullptr, out, nullptr, max, 0); }))
        return *n;
    if (const auto n = byKernel(Send, [&] { return ::sendfile(out, in, nullptr, max); }))
        return *n;
    char *buffer = copyBuffer();
    ssize_t got;
    do {
        got = ::read(in, buffer, std::min(max, bufferSize));
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got < 0 ? -errno : 0;
    for (ssize_t written = 0; written < got;) {
        const ssize_t w = ::write(out, buffer + written, size_t(got - written));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        written += w;
    }
    return got;
}

// Where in's data starts again at pos or after it; size when only a hole is left. Moves in's
// offset there, and out's too, so that what lies between stays a hole in the copy. Where holes
// cannot be found, pos: all is data.
qint64 nextData(int in, int out, qint64 pos, qint64 size) {
    const off_t data = ::lseek(in, off_t(pos), SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        return size;
    if (data < 0)
        return errno == EINVAL || errno == EOPNOTSUPP ? pos : -errno;
    if (data > pos && (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0))
        return -errno;
    return qint64(data);
}

// Where in's data that starts at pos ends. in's offset stays at pos.
qint64 holeAfter(int in, qint64 pos, qint64 size) {
    const off_t hole = ::lseek(in, off_t(pos), SEEK_HOLE);
    if (hole < 0 && (errno == EINVAL || errno == EOPNOTSUPP))
        return size;
    if (hole < 0 || ::lseek(in, off_t(pos), SEEK_SET) < 0)
        return -errno;
    return std::min(qint64(hole), size);
}

} // namespace

void forgetCopyRefusals() {
    directoriesOpened.fetch_add(1, std::memory_order_relaxed);
}

// Copies in to out up to the size it had when it was opened; returns 0 or errno. What another
// program appends meanwhile is not part of the copy, which stays the file as it was stamped. A
// file that says it is empty (some system files do) is read to its end. A sparse file's holes
// stay holes, so that its copy takes no more space than it does. Progress is called between
// chunks but not after the last; a clone is one step, without progress.
int copyData(int in, int out, qint64 size, bool sparse, const Devices &devices,
             const std::function<void()> &progress) {
    using Clock = std::chrono::steady_clock;
    const qint64 limit = size > 0 ? size : std::numeric_limits<qint64>::max();
    const bool shows = progress && size > 0;
    unsigned refused = refusedWays(devices);
    // A source grown meanwhile is cloned whole, but then its stamp tells that it changed.
    if (size > 0 && !(refused & Clone)) {
        if (const int err = cloneAll(in, out, refused, devices); err >= 0)
            return err;
    }
    qint64 copied = 0;
    qint64 dataEnd = sparse ? 0 : limit; // of the data being copied; holes lie beyond
    qint64 pace = firstChunk;            // what takes about chunkTime at the speed last seen
    qint64 shownAt = 0;
    Clock::time_point shown = Clock::now();
    Clock::time_point started = shown;
    for (;;) {
        const qint64 chunkStart = copied;
        // A chunk ends where progress is due by its bytes.
        const qint64 chunk = shows ? std::min(pace, shownAt + progressBytes - copied) : pace;
        const qint64 chunkEnd = std::min(copied + chunk, limit);
        while (copied < chunkEnd) {
            if (copied == dataEnd) {
                copied = nextData(in, out, copied, limit);
                if (copied >= 0 && copied < limit)
                    dataEnd = holeAfter(in, copied, limit);
                if (copied < 0 || dataEnd < 0)
                    return int(-std::min(copied, dataEnd));
                if (copied >= limit) // a hole up to the end
                    return ::ftruncate(out, off_t(limit)) == 0 ? 0 : errno;
                continue;
            }
            const ssize_t n =
                copySome(in, out, size_t(std::min(chunkEnd, dataEnd) - copied), refused, devices);
            if (n < 0)
                return int(-n);
            if (n == 0)
                return 0;
            copied += n;
        }
        if (copied >= limit)
            return 0;
        const Clock::time_point now = Clock::now();
        const qint64 took = std::chrono::nanoseconds(now - started).count();
        pace = std::min(2 * pace, progressBytes);
        if (took > 0)
            pace = std::max(std::min(pace, (copied - chunkStart) * chunkTime.count() / took),
                            firstChunk);
        started = now;
        if (shows && (copied - shownAt >= progressBytes || now - shown >= progressTime)) {
            progress();
            shownAt = copied;
            shown = started = Clock::now();
        }
    }
}

} // namespace fs::detail
