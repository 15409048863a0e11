/*
 * Carries out a plan of file operations while the calling window is disabled and a progress window
 * is open. runFramed gets the plan from the caller's steps, gives run::perform its hooks and
 * passes the outcome to tell, which shows the closing message and returns a failure code. The
 * hooks share the row in hand and the row in the labels, so progress can note a row cheaply and
 * leave showing it to a later yield. A stop request comes in through the shared CANCELFLAG.
 */
#include "NOWDOING/runframe.h"

#include "NOWDOING/NOWDOING.h"
#include "common/shared.h"
#include "ui/msgbox.h"

namespace {
// The end of a run as its window tells it; the failure code, 0 when none.
int tell(const run::Outcome &outcome, const RunTexts &texts, const QString &shownFile) {
    const QString abandoned = QString::fromUtf8(texts.abandoned);
    switch (outcome.status) {
    case run::Outcome::Done:
        if (texts.done)
            ui::MsgBox(QString::fromUtf8(texts.done), ui::MsgStyle::OkOnly,
                       QString::fromUtf8(texts.doneTitle));
        break;
    case run::Outcome::Aborted:
        if (texts.aborted)
            ui::Warn(QString::fromUtf8(texts.aborted));
        break;
    case run::Outcome::Stopped:
        if (texts.actsOnStop)
            CANCELFLAG = 0;
        ui::Warn(QString::fromUtf8(texts.stopped), QStringLiteral("INFOMATION"));
        break;
    case run::Outcome::Failed:
        ui::Warn(fs::errorText(outcome.code) + QLatin1Char('\n') + abandoned);
        // The one outcome that returns a code; the others return 0, even those that show a
        // warning.
        return outcome.code;
    case run::Outcome::SourceChanged:
        ui::Warn(QStringLiteral("コピーの途中で変更されたため、コピーを残しませんでした。\n") +
                 shownFile + QLatin1Char('\n') + abandoned);
        break;
    case run::Outcome::Changed:
        if (texts.actsOnStop)
            CANCELFLAG = 0; // the stop that may have ended the run is acted on
        ui::Warn(QStringLiteral("コピーの後で変更されたため、元のファイルを残しました。\n") +
                 shownFile + (outcome.rowsLeft ? QLatin1Char('\n') + abandoned : QString()));
        break;
    }
    return 0;
}
} // namespace

bool runFramed(ui::Window &window, const RunTexts &texts,
               const std::function<std::optional<run::Plan>()> &steps,
               const std::function<run::Answer(const QString &path)> &sameName) {
    window.disable();
    NOWDOING &now = ui::window<NOWDOING>();
    now.showModeless();
    now.setWindowTitle(QString::fromUtf8(texts.caption));

    int failure = 0;
    const QString abandoned = QString::fromUtf8(texts.abandoned);
    // A plan too large for the memory left fails before the first file is touched.
    if (!ui::withinMemory(
            [&] {
                const std::optional<run::Plan> plan = steps();
                if (!plan)
                    return;
                auto shown = [&](const QString &dir, const QString &name) {
                    return texts.byPath ? fs::joinPath(dir, name) : fs::displayName(name);
                };
                // The row in hand is put in the labels when the window can show it: before
                // each pass over the window events, and at once before a long copy.
                int inHand = -1, inLabels = -1;
                auto showInHand = [&](bool atOnce) {
                    // Nothing is shown before the first row, or when the labels already hold this
                    // one. A long copy goes on regardless, because the text may be set while its
                    // painting is still held back.
                    if (inHand < 0 || (inHand == inLabels && !atOnce))
                        return;
                    const run::Row &row = plan->rows[size_t(inHand)];
                    now.showProgress(shown(plan->source, row.from),
                                     shown(plan->destination, row.to), atOnce);
                    inLabels = inHand;
                };
                run::Hooks hooks;
                hooks.progress = [&](int i, bool longAhead) {
                    inHand = i;
                    if (longAhead)
                        showInHand(true);
                };
                hooks.yield = [&] {
                    if (!ui::eventsDue())
                        return false;
                    // The labels are filled before the events are processed, so that this pass can
                    // paint the current row. A press of the stop button is handled in the same
                    // pass, and stopRequested sees it afterwards.
                    showInHand(false);
                    ui::doEvents();
                    return true;
                };
                hooks.stopRequested = [] { return CANCELFLAG == 1; };
                // The hook is left unset when the caller gave no handler, as the default argument
                // allows.
                if (sameName)
                    hooks.sameName = [&](int i) {
                        return sameName(fs::joinPath(plan->destination, plan->rows[size_t(i)].to));
                    };
                hooks.paint = ui::paintEvents;
                const run::Outcome outcome = run::perform(*plan, hooks);
                showInHand(false); // where the run ended, behind its message
                const QString file = texts.byPath
                                         ? fs::displayPath(fs::joinPath(plan->source, outcome.file))
                                         : fs::displayName(outcome.file);
                failure = tell(outcome, texts, file);
            },
            abandoned))
        failure = fs::OutOfMemory;

    // Reached after an early return or a memory failure too, so the window takes input again in
    // those cases as well.
    ui::unload(now);
    window.enable();
    // Just these three codes keep the caller's lists as they are. A stopped run has failure 0 and
    // returns true, since files may already have changed.
    return failure != fs::PathFileAccess && failure != fs::PathNotFound &&
           failure != fs::OutOfMemory;
}
