// The rename run: every row of List3 renamed, moved or copied in list order.

#include "NOWDOING/runframe.h"
#include "RENAME/Form1.h"
#include "common/run.h"
#include "common/shared.h"
#include "common/text.h"
#include "ui/msgbox.h"

namespace {
// A run with every row done says nothing; a stop request stands until NOWDOING clears it.
const RunTexts RenameTexts = {
    .caption = "ﾘﾈｰﾑ中",
    .done = nullptr,
    .doneTitle = nullptr,
    .stopped = "リネームを中止しました。",
    .aborted = nullptr,
    .abandoned = "リネームを中止します。",
    .byPath = false,
    .actsOnStop = false,
};
const QString Abandoned = QString::fromUtf8(RenameTexts.abandoned);
} // namespace

void Form1::Command3_Click() {
    if (List3->count() == 0) {
        ui::MsgBox(QStringLiteral("ファイルを選択して下さい。"), ui::MsgStyle::OkOnly,
                   QStringLiteral("ミルフォン"));
        return;
    }
    const int last = List3->count() - 1;
    const QString source = Dir1->path();
    // A typed destination loses its trailing blanks; one of blanks only means the originals'.
    QString destination = text::withoutTrailingBlanks(RENAMEDIR);
    if (destination.isEmpty())
        destination = source;
    const bool elsewhere = fs::cleanPath(destination) != fs::cleanPath(source);

    const bool follow = runFramed(*this, RenameTexts, [&]() -> std::optional<run::Plan> {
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
        // Each new name as NEWNAMEOF reads it back from its row, made from the new name alone.
        plan.rows.reserve(size_t(last + 1));
        for (int i = 0; i <= last; ++i)
            plan.rows.push_back({OLDNAMEOF(i), newNameForRun(List3Rows->newName(i))});
        switch (checkRows(destination, plan.rows, elsewhere,
                          plan.operation != run::Operation::Rename,
                          fs::takesWindowsNamesOnly(destination))) {
        case RowCheck::InvalidName:
            ui::Warn(QStringLiteral("不正なファイル名があります。\n") + Abandoned);
            return std::nullopt;
        case RowCheck::SameName:
            ui::Warn(QStringLiteral("同名のファイルがありました。\n") + Abandoned);
            return std::nullopt;
        case RowCheck::Ok:
            break;
        }
        return plan;
    });
    if (!follow)
        return;
    ui::showDirectory(Dir1, File1, destination);
    List3Rows->clear();
}
