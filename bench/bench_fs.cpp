// The file-system layer alone: copies of many small files and of one large file, and renames,
// each by whole paths and relative to open directories.

#include <QCoreApplication>
#include <algorithm>

#include "benchcore.h"
#include "common/fs.h"
#include "support/fspaths.h"

namespace {

constexpr int Files = 5000;
constexpr qsizetype SmallSize = 4096;
constexpr qint64 LargeSize = qint64(256) << 20;

bool writeData(const QString &path, qint64 size) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(1 << 20, 'x');
    bool ok = true;
    for (qint64 left = size; ok && left > 0; left -= block.size()) {
        const size_t n = size_t(std::min<qint64>(left, block.size()));
        ok = ::write(fd, block.constData(), n) == ssize_t(n);
    }
    return ::close(fd) == 0 && ok;
}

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
        const QString to = scratch.fresh();
        state.ResumeTiming();
        try {
            if (relative) {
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
        bench::removeTree(to);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Files);
    state.SetLabel(label(tmpfs, relative));
}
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
    const QString fromDir = sameVolume ? target.fresh() : disk.fresh();
    if (!writeData(fs::joinPath(fromDir, QStringLiteral("large.bin")), LargeSize)) {
        state.SkipWithError("cannot create the file");
        return;
    }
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
    const fs::Directory dir(dirPath);
    bool forth = true;
    for (auto _ : state) {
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
