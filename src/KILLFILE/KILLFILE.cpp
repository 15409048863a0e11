#include "KILLFILE/KILLFILE.h"

#include "COPYMODE/COPYMODE.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "ui/msgbox.h"

void KILLFILE::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, [this] { ui::unload(*this); });
    connect(Command2, &QPushButton::clicked, this, &KILLFILE::Command2_Click);
}

// The selected files of the caller's list, by full path; the real path is each row's value.
void KILLFILE::Form_Load() {
    ui::FileList *files = nullptr;
    QString dir;
    if (KILLSOURCE == 0) {
        Form1 &form = ui::window<Form1>();
        files = form.File1;
        dir = form.Dir1->path();
    } else if (KILLSOURCE == 1) {
        COPYMODE &copymode = ui::window<COPYMODE>();
        files = copymode.OFile;
        dir = copymode.ODir->path();
    }
    if (!files)
        return;
    std::vector<ui::RowModel::Row> rows;
    for (int i : files->selectedRows()) {
        QString path = fs::joinPath(dir, files->name(i));
        rows.push_back({fs::displayPath(path), path});
    }
    List1->addItems(rows);
}

// A file that cannot be deleted does not keep the others; each one is named afterwards.
void KILLFILE::Command2_Click() {
    QStringList failures;
    for (int i = 0; i < List1->count(); ++i) {
        try {
            fs::removeFile(List1->value(i));
        } catch (const fs::Error &e) {
            failures.append(List1->text(i) + QStringLiteral("  ") + e.text);
        }
    }
    if (failures.isEmpty())
        ui::MsgBox(QStringLiteral("ファイルの削除が終了しました。"), ui::MsgStyle::OkOnly,
                   QStringLiteral("ファイル削除"));
    else
        ui::Warn(QStringLiteral("エラーが発生しました。\n") + failures.join(QLatin1Char('\n')));
    ui::unload(*this);
}

// Both lists are read again whatever happened, the main window's always.
void KILLFILE::Form_Unload() {
    ui::reread(ui::window<Form1>().File1);
    if (KILLSOURCE == 1)
        ui::reread(ui::window<COPYMODE>().OFile);
    KILLSOURCE = 3;
}
