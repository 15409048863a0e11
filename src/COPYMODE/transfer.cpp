// Copy and move of the selected source files into the destination directory.

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "NOWDOING/NOWDOING.h"
#include "common/shared.h"
#include "ui/msgbox.h"

namespace {
// The texts in which copy and move differ.
struct Texts {
    const char *sameDirectory;
    const char *caption;
    const char *done;
    const char *doneTitle;
    const char *abandoned; // answer "中止", and the stop request
    const char *failed;    // after the system's text
};

const Texts CopyTexts = {
    "同じディレクトリーにコピーしようとしています。",
    "ｺﾋﾟｰ中",
    "コピーが終了しました。",
    "FILEのコピー",
    "コピーを中止しました。",
    "コピーを中止します。",
};
const Texts MoveTexts = {
    "同じディレクトリーに移動しようとしています。",
    "ファイルの移動中",
    "ファイルの移動が終了しました。",
    "FILEの移動",
    "ファイルの移動を中止しました。",
    "ファイルの移動を中止します。",
};

// The same-name question: the answer comes back through DOUMEIANSWER.
run::Answer askSameName(const QString &path) {
    DOUMEI &question = ui::window<DOUMEI>();
    question.Label->setCaption(path);
    question.showModal();
    switch (DOUMEIANSWER) {
    case 1:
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
    int failure = 0;

    // Another spelling of the same directory (a link, a bind mount) is the same directory.
    if (source == NDir->path() || fs::sameDirectory(source, destination)) {
        ui::Warn(QString::fromUtf8(texts.sameDirectory));
    } else {
        disable();
        NOWDOING &now = ui::window<NOWDOING>();
        now.showModeless();
        now.setWindowTitle(QString::fromUtf8(texts.caption));

        // A plan too large for the memory left fails before the first file is touched.
        if (!ui::withinMemory(
                [&] {
                    run::Plan plan;
                    plan.operation = operation;
                    plan.source = source;
                    plan.destination = destination;
                    plan.sourceListed = OFile->identity();
                    plan.destinationListed = NDir->identity();
                    plan.askOnClash = true;
                    for (int i : OFile->selectedRows())
                        plan.rows.push_back({OFile->name(i), OFile->name(i)});
                    auto destinationOf = [&](int i) {
                        return fs::joinPath(destination, plan.rows[size_t(i)].to);
                    };

                    run::Hooks hooks;
                    hooks.progress = [&](int i, bool longAhead) {
                        now.showProgress(fs::joinPath(source, plan.rows[size_t(i)].from),
                                         destinationOf(i), longAhead);
                    };
                    hooks.yield = ui::doEvents;
                    hooks.stopRequested = [] { return CANCELFLAG == 1; };
                    hooks.sameName = [&](int i) { return askSameName(destinationOf(i)); };
                    hooks.paint = ui::paintEvents;
                    // Nothing selected touches nothing, not even the destination.
                    const run::Outcome outcome =
                        plan.rows.empty() ? run::Outcome{} : run::perform(plan, hooks);
                    switch (outcome.status) {
                    case run::Outcome::Done:
                        if (plan.rows.empty())
                            ui::MsgBox(QStringLiteral("ファイルを選択して下さい｡"),
                                       ui::MsgStyle::OkOnly, QStringLiteral("FILEのコピー／移動"));
                        else
                            ui::MsgBox(QString::fromUtf8(texts.done), ui::MsgStyle::OkOnly,
                                       QString::fromUtf8(texts.doneTitle));
                        break;
                    case run::Outcome::Aborted:
                        ui::Warn(QString::fromUtf8(texts.abandoned));
                        break;
                    case run::Outcome::Stopped:
                        CANCELFLAG = 0;
                        ui::Warn(QString::fromUtf8(texts.abandoned), QStringLiteral("INFOMATION"));
                        break;
                    case run::Outcome::Failed:
                        failure = outcome.code;
                        ui::Warn(fs::errorText(outcome.code) + QLatin1Char('\n') +
                                 QString::fromUtf8(texts.failed));
                        break;
                    case run::Outcome::SourceChanged:
                        ui::Warn(QStringLiteral(
                                     "コピーの途中で変更されたため、コピーを残しませんでした。\n") +
                                 fs::displayPath(fs::joinPath(source, outcome.file)) +
                                 QLatin1Char('\n') + QString::fromUtf8(texts.failed));
                        break;
                    case run::Outcome::Changed:
                        CANCELFLAG = 0; // the stop that may have ended the run is acted on
                        ui::Warn(QStringLiteral(
                                     "コピーの後で変更されたため、元のファイルを残しました。\n") +
                                 fs::displayPath(fs::joinPath(source, outcome.file)) +
                                 (outcome.rowsLeft
                                      ? QLatin1Char('\n') + QString::fromUtf8(texts.failed)
                                      : QString()));
                        break;
                    }
                },
                QString::fromUtf8(texts.failed)))
            failure = fs::OutOfMemory;
        ui::unload(now);
        enable();
    }

    DOUMEIANSWER = 0;
    if (failure == fs::PathFileAccess || failure == fs::PathNotFound || failure == fs::OutOfMemory)
        return;
    ui::showDirectory(ODir, OFile, destination);
}
