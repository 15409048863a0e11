// Copy and move of the selected source files into the destination directory.

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "NOWDOING/runframe.h"
#include "common/shared.h"
#include "ui/msgbox.h"

namespace {
// The texts in which copy and move differ.
struct Texts {
    const char *sameDirectory;
    RunTexts run;
};

const Texts CopyTexts = {
    "同じディレクトリーにコピーしようとしています。",
    {
        .caption = "ｺﾋﾟｰ中",
        .done = "コピーが終了しました。",
        .doneTitle = "FILEのコピー",
        .stopped = "コピーを中止しました。",
        .aborted = "コピーを中止しました。",
        .abandoned = "コピーを中止します。",
        .byPath = true,
        .actsOnStop = true,
    },
};
const Texts MoveTexts = {
    "同じディレクトリーに移動しようとしています。",
    {
        .caption = "ファイルの移動中",
        .done = "ファイルの移動が終了しました。",
        .doneTitle = "FILEの移動",
        .stopped = "ファイルの移動を中止しました。",
        .aborted = "ファイルの移動を中止しました。",
        .abandoned = "ファイルの移動を中止します。",
        .byPath = true,
        .actsOnStop = true,
    },
};

// Turns the dialog's number into the run's answer: 1 replaces this file, 2 replaces this and all
// later ones, and anything else ends the run.
run::Answer askSameName(const QString &path) {
    switch (DOUMEI::ask(path)) {
    case 1:
        // A single overwrite is used up here, while the 2 of "overwrite all" stays in DOUMEIANSWER
        // until transfer clears it after the run.
        DOUMEIANSWER = 0;
        return run::Answer::Overwrite;
    case 2:
        return run::Answer::OverwriteAll;
    default:
        return run::Answer::Abort;
    }
}
} // namespace

void COPYMODE::transfer(run::Operation operation) {
    const Texts &texts = operation == run::Operation::Copy ? CopyTexts : MoveTexts;
    CANCELFLAG = 0;
    const QString source = ODir->path();
    const QString destination = NDIRLABEL->caption();
    // Stays true when the two directories are the same, so the lists are shown again after that
    // warning too.
    bool follow = true;

    // Another spelling of the same directory (a link, a bind mount) is the same directory.
    if (source == NDir->path() || fs::sameDirectory(source, destination)) {
        ui::Warn(QString::fromUtf8(texts.sameDirectory));
    } else {
        follow = runFramed(
            *this, texts.run,
            [&]() -> std::optional<run::Plan> {
                run::Plan plan;
                plan.operation = operation;
                plan.source = source;
                plan.destination = destination;
                // The identities come from the lists as they were read, so the plan carries the
                // directories the user saw as well as their paths.
                plan.sourceListed = OFile->identity();
                plan.destinationListed = NDir->identity();
                plan.askOnClash = true;
                // Both names of a row are equal, since only the directory changes: selecting a.txt
                // gives the row {a.txt, a.txt}.
                for (int i : OFile->selectedRows())
                    plan.rows.push_back({OFile->name(i), OFile->name(i)});
                // Nothing selected touches nothing, not even the destination.
                if (plan.rows.empty()) {
                    ui::MsgBox(QStringLiteral("ファイルを選択して下さい｡"), ui::MsgStyle::OkOnly,
                               QStringLiteral("FILEのコピー／移動"));
                    // With no plan runFramed performs nothing, yet it returns true because its
                    // failure code is still 0.
                    return std::nullopt;
                }
                return plan;
            },
            askSameName);
    }

    // Clears a 2 left by "overwrite all", whichever way the run ended.
    DOUMEIANSWER = 0;
    if (follow)
        ui::showDirectory(ODir, OFile, destination);
}
