#include "KILLFILE/KILLFILE.h"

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
} // namespace

// The selected files are shown by full path; each row's value is the name. A selection too
// large for the memory left closes the dialog before it is shown.
void KILLFILE::ask(const QString &dir, const ui::FileList &files,
                   std::vector<ui::FileList *> reread) {
    KILLFILE &dialog = ui::window<KILLFILE>();
    dialog.m_dir = dir;
    dialog.m_listed = files.identity();
    dialog.m_reread = std::move(reread);
    if (!ui::withinMemory(
            [&] {
                std::vector<ui::RowModel::Row> rows;
                for (int i : files.selectedRows()) {
                    const QString name = files.name(i);
                    rows.push_back({fs::displayPath(fs::joinPath(dir, name)), name});
                }
                dialog.List1->addItems(rows);
            },
            Abandoned))
        ui::unload(dialog);
    dialog.showModal();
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
            if (!m_dir.isNull()) {
                try {
                    const fs::Directory dir(m_dir, m_listed);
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

void KILLFILE::Form_Unload() {
    for (ui::FileList *list : m_reread)
        ui::reread(list);
    KILLSOURCE = 3;
}
