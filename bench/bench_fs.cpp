// The file-system layer alone: copies of many small files and of one large file, and renames,
// each by whole paths and relative to open directories.

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

#include "benchcore.h"
#include "common/fs.h"
#include "support/fspaths.h"

namespace {

// Times the fs layer's copies and renames through Google Benchmark, with main running whichever
// benchmarks were registered. Each benchmark follows one path: make a Scratch, check it, fill a
// source directory with writeData or makeFiles, then loop over the operation, with the file
// clean-up kept out of the figures. A failed setup step or a thrown fs::Error goes to
// SkipWithError and a return, so the Scratch destructors still run. The comparison with cp works
// differently: it takes its own wall and processor times per turn and reports medians and ratios
// as counters.
constexpr int Files = 5000;
constexpr qsizetype SmallSize = 4096;
constexpr qint64 LargeSize = qint64(256) << 20;

// Creates path and fills it with size bytes of 'x'; false on any failure. O_EXCL makes an existing
// file a failure, so the caller needs a fresh directory.
bool writeData(const QString &path, qint64 size) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(1 << 20, 'x');
    bool ok = true;
    // left drops by a whole block even when less was written, so it may end below zero, which
    // stops the loop. For 4096 bytes, n is 4096 and left becomes 4096 - 1048576 after one pass;
    // 256 MiB takes 256 full passes.
    for (qint64 left = size; ok && left > 0; left -= block.size()) {
        const size_t n = size_t(std::min<qint64>(left, block.size()));
        // A short write counts as failure, not as something to resume.
        ok = ::write(fd, block.constData(), n) == ssize_t(n);
    }
    // close stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

// Built on the first call and then shared: F00001.DAT to F05000.DAT. The benchmarks call it during
// setup, so building the list is not timed.
const QStringList &names() {
    static const QStringList n = bench::numberedNames(QStringLiteral("F"), Files, 5);
    return n;
}

std::string label(bool tmpfs, bool relative) {
    return std::string(bench::fsName(tmpfs)) + (relative ? ", open directories" : ", paths");
}

// Files of 4 KiB copied into an empty directory, the data flushed later as a run does.
void BM_CopySmallFiles(benchmark::State &state) {
    const bool tmpfs = state.range(0) != 0;
    const bool relative = state.range(1) != 0;
    bench::Scratch scratch(tmpfs);
    if (!scratch.ok()) {
        state.SkipWithError(scratch.error().c_str());
        return;
    }
    const QString from = scratch.fresh();
    for (const QString &name : names()) {
        if (!writeData(fs::joinPath(from, name), SmallSize)) {
            state.SkipWithError("cannot create the files");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Existing::Fail needs a destination without these names, hence a new directory for each
        // iteration, made while the clock is stopped.
        const QString to = scratch.fresh();
        state.ResumeTiming();
        try {
            if (relative) {
                // Both directories are opened inside the timed part, so the relative variant bears
                // that cost once per 5000 files.
                const fs::Directory src(from);
                const fs::Directory dst(to);
                for (const QString &name : names())
                    fs::copyFile(src, name, dst, name, fs::Existing::Fail, fs::Flush::Later);
            } else {
                for (const QString &name : names())
                    fs::copyFile(fs::joinPath(from, name), fs::joinPath(to, name),
                                 fs::Existing::Fail, fs::Flush::Later);
            }
        } catch (const fs::Error &e) {
            state.SkipWithError(e.text.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        // Removed untimed, so copies do not pile up on the file system from one iteration to the
        // next.
        bench::removeTree(to);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Files);
    state.SetLabel(label(tmpfs, relative));
}
// The product gives four runs: tmpfs and disk, each by paths and by open directories.
BENCHMARK(BM_CopySmallFiles)
    ->ArgNames({"tmpfs", "relative"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// One file of 256 MiB copied onto a tmpfs, from the same tmpfs (the kernel copies) or from the
// disk (read and write through the buffer); progress is called between chunks.
void BM_CopyLargeFile(benchmark::State &state) {
    const bool sameVolume = state.range(0) != 0;
    bench::Scratch target(true);
    bench::Scratch disk(false);
    if (!target.ok()) {
        state.SkipWithError(target.error().c_str());
        return;
    }
    // The destination is in target in both cases, so the source directory alone decides whether
    // the copy stays on one file system.
    const QString fromDir = sameVolume ? target.fresh() : disk.fresh();
    if (!writeData(fs::joinPath(fromDir, QStringLiteral("large.bin")), LargeSize)) {
        state.SkipWithError("cannot create the file");
        return;
    }
    // Summed over all iterations and divided by their number at the end, so the counter shows
    // calls per copy: 1280 calls in 5 iterations would give 256.
    long calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString to = target.fresh();
        state.ResumeTiming();
        try {
            fs::copyFile(fs::Directory(fromDir), QStringLiteral("large.bin"), fs::Directory(to),
                         QStringLiteral("large.bin"), fs::Existing::Fail, fs::Flush::Later,
                         [&calls] { ++calls; });
        } catch (const fs::Error &e) {
            state.SkipWithError(e.text.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        bench::removeTree(to);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * LargeSize);
    state.counters["progress_calls"] = double(calls) / double(state.iterations());
    state.SetLabel(sameVolume ? "tmpfs to tmpfs" : "disk to tmpfs");
}
BENCHMARK(BM_CopyLargeFile)
    ->ArgName("same_volume")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// An XFS with shared extents in an image file in dir, mounted on dir/mnt; needs root.
class ReflinkVolume {
public:
    // Makes the image, formats it and mounts it, in that order; the first step that fails sets
    // m_error and ends the work. The caller must check ok() before using path().
    explicit ReflinkVolume(const QString &dir)
        : m_image(dir + QStringLiteral("/xfs.img")), m_at(dir + QStringLiteral("/mnt")) {
        QFile image(m_image);
        // 3 GiB leaves room for the 1 GiB source and a full second copy beside it, even if no
        // extents were shared.
        if (!QDir().mkpath(m_at) || !image.open(QIODevice::WriteOnly) || !image.resize(3LL << 30)) {
            m_error = "cannot make the image file";
            return;
        }
        // Closed before mkfs.xfs, another process, writes to the same file.
        image.close();
        if (!run("mkfs.xfs", {"-q", "-f", "-m", "reflink=1", m_image}) ||
            !run("mount", {"-o", "loop", m_image, m_at}))
            m_error = "cannot make and mount an XFS with reflink=1 (needs root and xfsprogs)";
        else
            m_mounted = true;
    }
    // Unmounts only what the constructor mounted. The object must go before the directory that
    // holds the image and mount point, or that directory could not be removed.
    ~ReflinkVolume() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_at).constData(), 0);
    }
    // A copy would unmount the same mount point a second time.
    ReflinkVolume(const ReflinkVolume &) = delete;
    ReflinkVolume &operator=(const ReflinkVolume &) = delete;
    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }
    const QString &path() const { return m_at; }

private:
    static bool run(const QString &tool, const QStringList &args) {
        QProcess p;
        p.start(tool, args);
        // waitForFinished is also false when the tool could not be started, so a missing mkfs.xfs
        // ends up as a plain failure, as does running past 60 seconds.
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    QString m_image;
    QString m_at;
    bool m_mounted = false;
    std::string m_error;
};

// Takes its argument by value, so sorting leaves the caller's order alone. {4, 1, 3} gives 3, {1,
// 2, 3, 4} gives 2.5, and an empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Seconds of processor time, user and system, that this process and (once waited for) its
// children have taken: on a busy machine a steadier figure than the time that passed.
double processorTime() {
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    double s = 0;
    // User and system microseconds may add up to more than a second; dividing in floating point
    // carries that over correctly.
    for (const rusage &r : {self, children})
        s += double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
             double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    return s;
}

// The program's copy of names from one directory to another and the volume sync after it, as
// the file operations window makes it; seconds.
double programCopy(const QString &from, const QStringList &files, const QString &to) {
    // Started before the directories are opened, so that opening them counts, as starting the
    // processes does for cp.
    const auto started = std::chrono::steady_clock::now();
    const fs::Directory src(from);
    const fs::Directory dst(to);
    for (const QString &name : files)
        fs::copyFile(src, name, dst, name, fs::Existing::Fail, fs::Flush::Later, [] {});
    // Each copy left its flush for later; this one sync covers them all and matches the sync -f on
    // the other side.
    fs::syncVolume(dst);
    return bench::seconds(started);
}

// cp then sync -f on the same files, as whole processes; seconds, or -1 where cp failed.
double cpThenSync(const QString &from, const QString &to) {
    const auto started = std::chrono::steady_clock::now();
    QProcess p;
    // Makes * expand to bare names inside from, the same files the program is given by name.
    p.setWorkingDirectory(from);
    // The destination is passed as $0 rather than pasted into the script, so its characters need
    // no escaping. With && a failed cp skips the sync and gives a nonzero exit code.
    p.start(QStringLiteral("/bin/sh"), {"-c", "cp -- * \"$0\"/ && sync -f \"$0\"", to});
    // Waiting here also reaps the shell, which is what lets processorTime count its work
    // afterwards.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return bench::seconds(started);
}

// The program's copy against cp then sync -f, in turns (each round the other goes first): one
// file of 1 GiB and 10,000 of 4 KiB from the disk to a tmpfs, and 1 GiB within an XFS that
// shares extents. The counters give each one's median and the ratio's median and range, and
// the median ratio of the processor time each took.
void BM_CopyAgainstCp(benchmark::State &state) {
    const int what = int(state.range(0));
    // what is 0 for the large file from disk to tmpfs, 1 for the many small ones, and 2 for the
    // large file within the XFS.
    const bool large = what != 1;
    const bool reflink = what == 2;
    bench::Scratch disk(false);
    bench::Scratch target(true);
    if (!target.ok()) {
        state.SkipWithError(target.error().c_str());
        return;
    }
    // Declared after disk, so it is destroyed first: the XFS is unmounted before the directory
    // holding its image is removed.
    std::unique_ptr<ReflinkVolume> volume;
    if (reflink) {
        volume = std::make_unique<ReflinkVolume>(disk.fresh());
        if (!volume->ok()) {
            state.SkipWithError(volume->error().c_str());
            return;
        }
    }
    const QString from = reflink ? volume->path() + QStringLiteral("/from") : disk.fresh();
    QDir().mkpath(from);
    const QStringList files = large ? QStringList{QStringLiteral("large.bin")}
                                    : bench::numberedNames(QStringLiteral("F"), 10000, 5);
    for (const QString &name : files) {
        if (!writeData(fs::joinPath(from, name), large ? qint64(1) << 30 : SmallSize)) {
            state.SkipWithError("cannot create the files");
            return;
        }
    }
    ::sync();
    // One entry per round. cpuRatios may hold fewer, since a round without measurable cp time adds
    // none.
    std::vector<double> mine, theirs, ratios, cpuRatios;
    int round = 0;
    for (auto _ : state) {
        // In times and cpu, index 0 is the program and index 1 is cp, whichever went first.
        double times[2] = {};
        double cpu[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            // In round 0 the program takes turn 0; in round 1 the sum is odd at turn 0, so cp goes
            // first.
            const bool program = (turn + round) % 2 == 0;
            // On the XFS the same directory serves every turn, which works because removeTree
            // clears it after each one.
            const QString to = reflink ? volume->path() + QStringLiteral("/to") : target.fresh();
            QDir().mkpath(to);
            ::sync();
            // Read after the sync above, so writing back the setup or the previous turn's removal
            // is not charged to this turn.
            const double cpuBefore = processorTime();
            try {
                times[program ? 0 : 1] =
                    program ? programCopy(from, files, to) : cpThenSync(from, to);
            } catch (const fs::Error &e) {
                state.SkipWithError(e.text.toStdString().c_str());
                return;
            }
            cpu[program ? 0 : 1] = processorTime() - cpuBefore;
            bench::removeTree(to);
        }
        // Checked before the ratio is taken, as -1 would turn it into a meaningless negative
        // number.
        if (times[1] < 0) {
            state.SkipWithError("cp failed");
            return;
        }
        // With UseManualTime the reported time is thus the program's alone; cp appears only in the
        // counters.
        state.SetIterationTime(times[0]);
        mine.push_back(times[0]);
        theirs.push_back(times[1]);
        // Below 1 the program was faster: 2.0 s against 2.5 s gives 0.8. Pairing the times within
        // a round keeps slow drifts of the machine out of the ratio.
        ratios.push_back(times[0] / times[1]);
        if (cpu[1] > 0)
            cpuRatios.push_back(cpu[0] / cpu[1]);
        ++round;
    }
    state.counters["program_ms"] = median(mine) * 1000;
    state.counters["cp_sync_ms"] = median(theirs) * 1000;
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    // Of the processor time each took.
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.SetLabel(what == 0   ? "1 GiB, disk to tmpfs"
                   : what == 1 ? "10,000 x 4 KiB, disk to tmpfs"
                               : "1 GiB within an XFS with reflink");
}
BENCHMARK(BM_CopyAgainstCp)
    ->ArgName("what")
    ->DenseRange(0, 2)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Renames within one directory and back again.
void BM_Rename(benchmark::State &state) {
    const bool tmpfs = state.range(0) != 0;
    const bool relative = state.range(1) != 0;
    bench::Scratch scratch(tmpfs);
    if (!scratch.ok()) {
        state.SkipWithError(scratch.error().c_str());
        return;
    }
    const QString dirPath = scratch.fresh();
    if (!bench::makeFiles(dirPath, names())) {
        state.SkipWithError("cannot create the files");
        return;
    }
    const QStringList renamed = bench::numberedNames(QStringLiteral("R"), Files, 5);
    // Opened once before the loop, so here the relative variant does not pay for opening the
    // directory.
    const fs::Directory dir(dirPath);
    bool forth = true;
    for (auto _ : state) {
        // The direction flips each iteration, so the names just made become the next sources and
        // nothing needs resetting. The six iterations make three trips each way and end on the F
        // names.
        const QStringList &from = forth ? names() : renamed;
        const QStringList &to = forth ? renamed : names();
        try {
            for (int i = 0; i < Files; ++i) {
                if (relative)
                    fs::renameNoReplace(dir, from[i], dir, to[i]);
                else
                    fs::renameNoReplace(fs::joinPath(dirPath, from[i]),
                                        fs::joinPath(dirPath, to[i]));
            }
        } catch (const fs::Error &e) {
            state.SkipWithError(e.text.toStdString().c_str());
            return;
        }
        forth = !forth;
    }
    state.SetItemsProcessed(state.iterations() * Files);
    state.SetLabel(label(tmpfs, relative));
}
BENCHMARK(BM_Rename)
    ->ArgNames({"tmpfs", "relative"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argv; whatever is left is then reported as
    // unrecognized and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
