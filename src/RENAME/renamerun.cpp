// The rename run: every row of List3 renamed, moved or copied in list order.

#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/names.h"
#include "common/shared.h"
#include "ui/msgbox.h"

namespace {
const QString Abandoned = QStringLiteral("リネームを中止します。");

// Originals of moved files whose copies are written but not yet known to be on disk. One sync
// for a group, then their deletion: never an original deleted before its copy is safe.
class PendingOriginals {
public:
    explicit PendingOriginals(const QString &destination) : m_destination(destination) {}
    void add(const QString &original) {
        m_originals.append(original);
        if (m_originals.size() >= Group)
            settle();
    }
    void settle() {
        if (m_originals.isEmpty())
            return;
        fs::syncVolume(m_destination);
        QStringList originals = std::exchange(m_originals, {});
        for (const QString &original : originals)
            fs::removeFile(original);
    }

private:
    static constexpr int Group = 64;
    QString m_destination;
    QStringList m_originals;
};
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

    int last = List3->count() - 1;
    QString source = Dir1->path();
    QString destination = RENAMEDIR.isEmpty() ? source : RENAMEDIR;
    PendingOriginals pending(destination);
    int failure = 0;
    try {
        int needCopy = NEEDCOPY(destination);
        std::vector<PlannedRow> plan;
        plan.reserve(last + 1);
        for (int i = 0; i <= last; ++i) {
            QString dir = destination, name = NEWNAMEOF(i);
            QString path = MAKEPATH(dir, name);
            plan.push_back({name, path});
        }
        switch (checkRows(plan, destination != source, needCopy == 1)) {
        case RowCheck::InvalidName:
            throw QStringLiteral("不正なファイル名があります。\n") + Abandoned;
        case RowCheck::SameName:
            throw QStringLiteral("同名のファイルがありました。\n") + Abandoned;
        case RowCheck::Ok:
            break;
        }
        bool keep = Check2->isChecked();
        for (int i = 0; i <= last; ++i) {
            QString oldDir = source, oldName = OLDNAMEOF(i);
            QString oldPath = MAKEPATH(oldDir, oldName);
            const PlannedRow &row = plan[i];
            now.showProgress(fs::displayName(oldName), fs::displayName(row.newName),
                             needCopy ? NOWDOING::Paint::EveryFile : NOWDOING::Paint::Coalesced);
            if (CANCELFLAG == 1) {
                pending.settle();
                ui::MsgBox(QStringLiteral("リネームを中止しました。"), ui::MsgStyle::OkExclamation,
                           QStringLiteral("INFOMATION"));
                break;
            }
            ui::doEvents();
            if (needCopy == 0) {
                if (oldPath != row.newPath) {
                    ui::doEvents();
                    fs::renameNoReplace(oldPath, row.newPath);
                }
            } else if (!keep) {
                fs::copyFile(oldPath, row.newPath, fs::Existing::Fail, fs::Flush::Later);
                pending.add(oldPath);
                ui::doEvents();
            } else {
                fs::copyFile(oldPath, row.newPath, fs::Existing::Fail, fs::Flush::Later);
                ui::doEvents();
            }
        }
        pending.settle();
    } catch (const QString &message) {
        ui::MsgBox(message, ui::MsgStyle::OkExclamation, QStringLiteral("警告"));
    } catch (const fs::Error &e) {
        failure = e.code;
        // The originals of rows already copied are deleted, as after any completed row.
        try {
            pending.settle();
        } catch (const fs::Error &) {
        }
        ui::MsgBox(e.text + QLatin1Char('\n') + Abandoned, ui::MsgStyle::OkExclamation,
                   QStringLiteral("警告"));
    }

    ui::unload(now);
    enable();
    if (failure == fs::PathFileAccess || failure == fs::PathNotFound)
        return;
    Drive1->setDrive(destination);
    int code = Dir1->setPath(destination);
    if (code == 0)
        code = File1->refresh();
    if (code != 0)
        ui::MsgBox(fs::errorText(code));
    List3->clear();
}
