// A rename run of one directory through the real handler, progress window and event
// processing included, against a bare loop of the same no-replace renames on the same file
// system. The time reported is the run's; the counters give both per file and their ratio.

#include "benchutil.h"
#include "common/renamerows.h"
#include "common/shared.h"
#include "support/fspaths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Files = 10000;

const QStringList &oldNames() {
    static const QStringList names = bench::numberedNames(QStringLiteral("F"), Files, 5);
    return names;
}

// "N" with width "001", extension kept: N001.DAT ... N10000.DAT, all 8.3.
const NameRule &rule() {
    static const NameRule r{QStringLiteral("N"), QStringLiteral("001"), true};
    return r;
}

const QStringList &newNames() {
    static const QStringList names = [] {
        QStringList n;
        for (int i = 0; i < Files; ++i)
            n.append(newName(oldNames()[i], i, rule()));
        return n;
    }();
    return names;
}

// The files made and on disk, so that neither side pays for writing back their creation.
QString batch(bench::Scratch &scratch, std::string &error) {
    QString dir = scratch.fresh();
    if (!bench::makeFiles(dir, oldNames())) {
        error = "cannot create the files";
        return {};
    }
    fs::syncVolume(fs::Directory(dir));
    return dir;
}

bool renamedAll(const QString &dir) {
    return fs::listFiles(dir) == [] {
        QStringList sorted = newNames();
        sorted.sort(Qt::CaseInsensitive);
        return sorted;
    }();
}

// The window as the user leaves it before pressing the run button.
std::string prepareRun(const QString &dir) {
    Form1 &f = bench::form();
    RENAMEDIR.clear();
    bench::pointFormAt(dir);
    f.Check2->setChecked(false);
    f.Check1->setChecked(true);
    f.File1->selectAll();
    f.Command1_Click();
    f.Combo1->setCurrentIndex(f.Combo1->findText(rule().width));
    f.Text2->setText(rule().fixedText);
    bench::settle();
    if (f.List3->count() != Files)
        return "List3 was not filled";
    if (f.NEWNAMEOF(Files - 1).trimmed() != newNames().last())
        return "unexpected new names";
    if (f.NEEDCOPY(dir) != 0)
        return "the run would copy instead of renaming";
    return {};
}

double timeRun(const QString &dir, std::string &error) {
    if (error = prepareRun(dir); !error.empty())
        return 0;
    auto start = Clock::now();
    bench::form().Command3_Click();
    double s = bench::seconds(start);
    bench::settle();
    if (QString m = bench::takeMessages(); !m.isEmpty())
        error = m.toStdString();
    else if (!renamedAll(dir))
        error = "the run did not rename every file";
    return s;
}

double timeBare(const QString &dir, std::string &error) {
    const QStringList &from = oldNames(), &to = newNames();
    auto start = Clock::now();
    try {
        for (int i = 0; i < Files; ++i)
            fs::renameNoReplace(fs::joinPath(dir, from[i]), fs::joinPath(dir, to[i]));
    } catch (const fs::Error &e) {
        error = e.text.toStdString();
    }
    double s = bench::seconds(start);
    if (error.empty() && !renamedAll(dir))
        error = "the bare loop did not rename every file";
    return s;
}

void BM_RenameRunVsBare(benchmark::State &state) {
    const bool tmpfs = state.range(0) != 0;
    bench::Scratch scratch(tmpfs);
    if (!scratch.ok()) {
        state.SkipWithError(scratch.error().c_str());
        return;
    }
    double runTotal = 0, bareTotal = 0;
    long n = 0;
    for (auto _ : state) {
        std::string error;
        QString runDir = batch(scratch, error);
        QString bareDir = error.empty() ? batch(scratch, error) : QString();
        double run = 0, bare = 0;
        // Alternating which goes first, so neither always meets the other's leftovers.
        if (error.empty() && n % 2 == 0) {
            run = timeRun(runDir, error);
            if (error.empty())
                bare = timeBare(bareDir, error);
        } else if (error.empty()) {
            bare = timeBare(bareDir, error);
            if (error.empty())
                run = timeRun(runDir, error);
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(run);
        runTotal += run;
        bareTotal += bare;
        ++n;
        // Away from the directories before they go, as the user would be.
        bench::pointFormAt(scratch.path());
        bench::removeTree(runDir);
        bench::removeTree(bareDir);
    }
    if (n == 0)
        return;
    state.SetLabel(bench::fsName(tmpfs));
    state.counters["run_us_per_file"] = runTotal / n / Files * 1e6;
    state.counters["bare_us_per_file"] = bareTotal / n / Files * 1e6;
    state.counters["run_over_bare"] = runTotal / bareTotal;
}
BENCHMARK(BM_RenameRunVsBare)
    ->ArgName("tmpfs")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return bench::run(argc, argv);
}
