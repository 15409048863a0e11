// The rename run: every row of List3 renamed, moved or copied in list order.

#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/run.h"
#include "common/shared.h"
#include "ui/msgbox.h"

namespace {
const QString Abandoned = QStringLiteral("リネームを中止します。");

// The padding of a fixed-width field, or the blanks after a typed directory.
QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

void Form1::Command3_Click() {
    if (List3->count() == 0) {
        ui::MsgBox(QStringLiteral("ファイルを選択して下さい。"), ui::MsgStyle::OkOnly,
                   QStringLiteral("ミルフォン"));
        return;
    }
    disable();
    NOWDOING &now = ui::window<NOWDOING>();
    now.showModeless();
    now.setWindowTitle(QStringLiteral("ﾘﾈｰﾑ中"));

    const int last = List3->count() - 1;
    const QString source = Dir1->path();
    // A typed destination loses its trailing blanks; one of blanks only means the originals'.
    QString destination = withoutTrailingBlanks(RENAMEDIR);
    if (destination.isEmpty())
        destination = source;

    const bool elsewhere = fs::cleanPath(destination) != fs::cleanPath(source);

    int failure = 0;
    // A plan too large for the memory left fails before the first file is touched.
    if (!ui::withinMemory(
            [&] {
                run::Plan plan;
                plan.source = source;
                plan.destination = destination;
                // The old names are File1's; a typed destination was never listed.
                plan.sourceListed = File1->identity();
                if (!elsewhere)
                    plan.destinationListed = File1->identity();
                plan.operation = NEEDCOPY(destination) == 0 ? run::Operation::Rename
                                 : Check2->isChecked()      ? run::Operation::Copy
                                                            : run::Operation::Move;
                plan.rows.reserve(size_t(last + 1));
                std::vector<PlannedRow> checked;
                checked.reserve(size_t(last + 1));
                for (int i = 0; i <= last; ++i) {
                    QString name = withoutTrailingBlanks(NEWNAMEOF(i));
                    checked.push_back({name, fs::joinPath(destination, name)});
                    plan.rows.push_back({OLDNAMEOF(i), name});
                }

                switch (checkRows(checked, elsewhere, plan.operation != run::Operation::Rename,
                                  fs::takesWindowsNamesOnly(destination))) {
                case RowCheck::InvalidName:
                    ui::Warn(QStringLiteral("不正なファイル名があります。\n") + Abandoned);
                    break;
                case RowCheck::SameName:
                    ui::Warn(QStringLiteral("同名のファイルがありました。\n") + Abandoned);
                    break;
                case RowCheck::Ok: {
                    run::Hooks hooks;
                    hooks.progress = [&](int i, bool longAhead) {
                        now.showProgress(fs::displayName(plan.rows[size_t(i)].from),
                                         fs::displayName(plan.rows[size_t(i)].to), longAhead);
                    };
                    hooks.yield = ui::doEvents;
                    hooks.stopRequested = [] { return CANCELFLAG == 1; };
                    hooks.paint = ui::paintEvents;
                    const run::Outcome outcome = run::perform(plan, hooks);
                    switch (outcome.status) {
                    case run::Outcome::Done:
                    case run::Outcome::Aborted:
                        break;
                    case run::Outcome::Stopped:
                        ui::Warn(QStringLiteral("リネームを中止しました。"),
                                 QStringLiteral("INFOMATION"));
                        break;
                    case run::Outcome::Failed:
                        failure = outcome.code;
                        ui::Warn(fs::errorText(outcome.code) + QLatin1Char('\n') + Abandoned);
                        break;
                    case run::Outcome::SourceChanged:
                        ui::Warn(QStringLiteral(
                                     "コピーの途中で変更されたため、コピーを残しませんでした。\n") +
                                 fs::displayName(outcome.file) + QLatin1Char('\n') + Abandoned);
                        break;
                    case run::Outcome::Changed:
                        ui::Warn(QStringLiteral(
                                     "コピーの後で変更されたため、元のファイルを残しました。\n") +
                                 fs::displayName(outcome.file) +
                                 (outcome.rowsLeft ? QLatin1Char('\n') + Abandoned : QString()));
                        break;
                    }
                    break;
                }
                }
            },
            Abandoned))
        failure = fs::OutOfMemory;

    ui::unload(now);
    enable();
    if (failure == fs::PathFileAccess || failure == fs::PathNotFound || failure == fs::OutOfMemory)
        return;
    ui::showDirectory(Dir1, File1, destination);
    List3->clear();
}
