#pragma once

#include "common/fs.h"
#include "ui/listview.h"
#include "ui/reading.h"

namespace ui {

// The files of one directory ("*.*": every file, names without a dot too; hidden files not
// listed). Names come back losslessly, whatever is shown. Starts as a DirList does.
class FileList : public ListView {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    bool isRead() const { return m_read; }
    // The directory whose files are listed: what an operation on them must still find there.
    fs::Identity identity() const { return m_identity; }
    // 0, or the error code when the directory cannot be read; the list then stays as it was.
    [[nodiscard]] int setPath(const QString &path);
    [[nodiscard]] int refresh();
    [[nodiscard]] int take(const Reading &reading);
    QString name(int i) const;
signals:
    void pathChanged();

private:
    void moveTo(const QString &path, const fs::Identity &identity);
    QString m_path;
    fs::Identity m_identity;
    bool m_read = false;
    class FileModel *m_model;
};

} // namespace ui
