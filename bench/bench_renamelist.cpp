// The rename list and the file list of the main window, driven through their real handlers:
// a keystroke in the fixed part, "＞" with a large selection, and reading a large directory.
// "events:1" also times the event processing the change leaves for the views.

#include <map>

#include "benchutil.h"

namespace {

using Clock = std::chrono::steady_clock;

// One directory of count files per file system and size, made once for the whole run.
const QString &directoryOf(int count, bool tmpfs, std::string &error) {
    static std::map<bool, std::unique_ptr<bench::Scratch>> scratch;
    static std::map<std::pair<int, bool>, QString> made;
    auto key = std::make_pair(count, tmpfs);
    static const QString none;
    if (auto it = made.find(key); it != made.end())
        return it->second;
    auto &s = scratch[tmpfs];
    if (!s)
        s = std::make_unique<bench::Scratch>(tmpfs);
    if (!s->ok()) {
        error = s->error();
        return none;
    }
    QString dir = s->fresh();
    if (!bench::makeFiles(dir, bench::numberedNames(QStringLiteral("F"), count, 6))) {
        error = "cannot create the files";
        return none;
    }
    return made[key] = dir;
}

// List3 holds one row for every file of a directory of rows files, added by "＞".
bool fillRenameList(benchmark::State &state, int rows) {
    std::string error;
    const QString &dir = directoryOf(rows, true, error);
    if (dir.isEmpty()) {
        // Without tmpfs the disk serves as well: the rows do not touch the files.
        error.clear();
        const QString &disk = directoryOf(rows, false, error);
        if (disk.isEmpty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        bench::pointFormAt(disk);
    } else {
        bench::pointFormAt(dir);
    }
    Form1 &f = bench::form();
    f.File1->selectAll();
    f.Command1_Click();
    f.File1->clearSelection();
    bench::settle();
    if (f.List3->count() != rows) {
        state.SkipWithError("List3 was not filled");
        return false;
    }
    return true;
}

void BM_Text2Keystroke(benchmark::State &state) {
    const int rows = int(state.range(0));
    const bool events = state.range(1) != 0;
    if (!fillRenameList(state, rows))
        return;
    Form1 &f = bench::form();
    // A letter typed, then taken back: every change gives every row its new name.
    const QString texts[] = {QStringLiteral("N"), QStringLiteral("NA")};
    f.Text2->setText(texts[1]);
    bench::settle();
    int k = 0;
    bench::Timed timed;
    for (auto _ : state) {
        auto start = Clock::now();
        f.Text2->setText(texts[k ^= 1]);
        if (events)
            ui::doEvents();
        timed.add(state, bench::seconds(start));
    }
    if (!f.List3Rows->text(rows - 1).endsWith(QStringLiteral(".DAT")))
        state.SkipWithError("rows do not show the new names");
    state.counters["rows"] = rows;
    state.counters["ns_per_row"] = timed.perItem(rows) * 1e9;
    f.List3Rows->clear();
    bench::settle();
}
BENCHMARK(BM_Text2Keystroke)
    ->ArgNames({"rows", "events"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_AddSelectedFiles(benchmark::State &state) {
    const int files = int(state.range(0));
    const bool events = state.range(1) != 0;
    std::string error;
    const QString &dir = directoryOf(files, false, error);
    if (dir.isEmpty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::pointFormAt(dir);
    Form1 &f = bench::form();
    f.File1->selectAll();
    bench::Timed timed;
    for (auto _ : state) {
        f.List3Rows->clear();
        bench::settle();
        auto start = Clock::now();
        f.Command1_Click();
        if (events)
            ui::doEvents();
        timed.add(state, bench::seconds(start));
        if (f.List3->count() != files) {
            state.SkipWithError("List3 was not filled");
            break;
        }
    }
    state.counters["ns_per_file"] = timed.perItem(files) * 1e9;
    f.File1->clearSelection();
    f.List3Rows->clear();
    bench::settle();
}
BENCHMARK(BM_AddSelectedFiles)
    ->ArgNames({"files", "events"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// File1 reads the directory anew each time: setPath to it from elsewhere, as Dir1 does.
void BM_FileListRead(benchmark::State &state) {
    const int files = int(state.range(0));
    const bool tmpfs = state.range(1) != 0;
    std::string error;
    const QString &dir = directoryOf(files, tmpfs, error);
    if (dir.isEmpty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    QTemporaryDir elsewhere;
    bench::pointFormAt(elsewhere.path());
    Form1 &f = bench::form();
    bench::Timed timed;
    for (auto _ : state) {
        bench::listed(f.File1->setPath(elsewhere.path()));
        bench::settle();
        auto start = Clock::now();
        bench::listed(f.File1->setPath(dir));
        ui::doEvents();
        timed.add(state, bench::seconds(start));
        if (f.File1->count() != files) {
            state.SkipWithError("File1 did not list every file");
            break;
        }
    }
    state.SetLabel(bench::fsName(tmpfs));
    state.counters["ns_per_file"] = timed.perItem(files) * 1e9;
    bench::listed(f.File1->setPath(elsewhere.path()));
    bench::settle();
}
BENCHMARK(BM_FileListRead)
    ->ArgNames({"files", "tmpfs"})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same read through refresh(), as after a run.
void BM_FileListRefresh(benchmark::State &state) {
    const int files = int(state.range(0));
    std::string error;
    const QString &dir = directoryOf(files, false, error);
    if (dir.isEmpty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    QTemporaryDir elsewhere;
    bench::pointFormAt(elsewhere.path());
    Form1 &f = bench::form();
    bench::listed(f.File1->setPath(dir));
    bench::settle();
    bench::Timed timed;
    for (auto _ : state) {
        auto start = Clock::now();
        bench::listed(f.File1->refresh());
        ui::doEvents();
        timed.add(state, bench::seconds(start));
    }
    bench::listed(f.File1->setPath(elsewhere.path()));
    bench::settle();
}
BENCHMARK(BM_FileListRefresh)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return bench::run(argc, argv);
}
