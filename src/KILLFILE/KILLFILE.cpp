#include "KILLFILE/KILLFILE.h"

#include "COPYMODE/COPYMODE.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "ui/msgbox.h"

void KILLFILE::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, [this] { ui::unload(*this); });
    connect(Command2, &QPushButton::clicked, this, &KILLFILE::Command2_Click);
}

namespace {
const QString Abandoned = QStringLiteral("ファイルの削除を中止します。");
// The failures a warning names, one a line, so that it fits on a screen.
constexpr qsizetype NamedFailures = 20;

// The caller's file list and the directory of its files, by KILLSOURCE.
struct Caller {
    ui::FileList *files = nullptr;
    QString dir;
};

Caller caller() {
    if (KILLSOURCE == 0) {
        Form1 &form = ui::window<Form1>();
        return {form.File1, form.Dir1->path()};
    }
    if (KILLSOURCE == 1) {
        COPYMODE &copymode = ui::window<COPYMODE>();
        return {copymode.OFile, copymode.ODir->path()};
    }
    return {};
}
} // namespace

// The selected files of the caller's list, shown by full path; each row's value is the name.
// A selection too large for the memory left closes the dialog before it is shown.
void KILLFILE::Form_Load() {
    const Caller from = caller();
    if (!from.files)
        return;
    if (!ui::withinMemory(
            [&] {
                std::vector<ui::RowModel::Row> rows;
                for (int i : from.files->selectedRows()) {
                    const QString name = from.files->name(i);
                    rows.push_back({fs::displayPath(fs::joinPath(from.dir, name)), name});
                }
                List1->addItems(rows);
            },
            Abandoned))
        ui::unload(*this);
}

// The names go in the directory the caller listed, opened once: where its path leads elsewhere
// now, nothing is deleted. A file that cannot be deleted does not keep the others; afterwards
// the first failures are named and the rest counted.
void KILLFILE::Command2_Click() {
    QString failed;
    const bool reached = ui::withinMemory(
        [&] {
            QStringList failures;
            qsizetype unnamed = 0;
            auto fail = [&](int i, const QString &why) {
                if (failures.size() < NamedFailures)
                    failures.append(List1->text(i) + QStringLiteral("  ") + why);
                else
                    ++unnamed;
            };
            const Caller from = caller();
            if (from.files) {
                try {
                    const fs::Directory dir(from.dir, from.files->identity());
                    for (int i = 0; i < List1->count(); ++i) {
                        try {
                            fs::removeFile(dir, List1->value(i));
                        } catch (const fs::Error &e) {
                            fail(i, e.text);
                        }
                    }
                } catch (const fs::Error &e) {
                    for (int i = 0; i < List1->count(); ++i)
                        fail(i, e.text);
                }
            }
            if (unnamed > 0)
                failures.append(QStringLiteral("ほか %1 件").arg(unnamed));
            if (!failures.isEmpty())
                failed =
                    QStringLiteral("エラーが発生しました。\n") + failures.join(QLatin1Char('\n'));
        },
        Abandoned);
    if (reached && failed.isEmpty())
        ui::MsgBox(QStringLiteral("ファイルの削除が終了しました。"), ui::MsgStyle::OkOnly,
                   QStringLiteral("ファイル削除"));
    else if (reached)
        ui::Warn(failed);
    ui::unload(*this);
}

// Both lists are read again whatever happened, the main window's always.
void KILLFILE::Form_Unload() {
    ui::reread(ui::window<Form1>().File1);
    if (KILLSOURCE == 1)
        ui::reread(ui::window<COPYMODE>().OFile);
    KILLSOURCE = 3;
}
