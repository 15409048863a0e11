#pragma once

// Faults landed in the middle of a run, and what the run left behind. A run yields to the event
// loop twice a file, so a zero timer polled there acts between two files, at the moment the
// test names; the message boxes of the run are the real ones, read and answered with OK.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/fs.h"
#include "support/files.h"
#include "support/windows.h"

// Acts once, the first time when() holds at a yield of the run (or of any event loop).
class MidRun {
public:
    MidRun(std::function<bool()> when, std::function<void()> act)
        : m_when(std::move(when)), m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fired || !m_when())
                return;
            m_fired = true;
            m_timer.stop();
            m_act();
        });
        m_timer.start(0);
    }
    bool fired() const { return m_fired; }

private:
    std::function<bool()> m_when;
    std::function<void()> m_act;
    QTimer m_timer;
    bool m_fired = false;
};

// Every message box shown while it lives, as the user saw it, each answered with OK.
class MessageBoxes {
public:
    struct Box {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        bool progressShown; // NOWDOING still open behind it
    };

    MessageBoxes() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(0);
    }
    QList<Box> shown;

private:
    void poll() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_answered.contains(box))
            return;
        m_answered.append(box);
        shown.append(
            {box->text(), box->windowTitle(), box->icon(), visibleWindow("NOWDOING") != nullptr});
        click(box->button(QMessageBox::Ok));
    }
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
};

namespace midrun {

// Moves every entry of dir into aside (made on the same volume); the directory is left empty.
inline void moveAll(const QString &dir, const QString &aside) {
    QDir().mkpath(aside);
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        QVERIFY(QDir().rename(dir + "/" + name, aside + "/" + name));
}

// What the directories hold after a run: every original content under some name (contents is
// the set of originals), nothing under a real name that is not a whole original, no hidden
// temporary and no directory but those listed in dirsAllowed. Returns where each content is.
inline QMultiMap<QByteArray, QString> account(const QStringList &dirs,
                                              const QList<QByteArray> &contents,
                                              const QStringList &dirsAllowed = {}) {
    QMultiMap<QByteArray, QString> where;
    QStringList unique = dirs;
    unique.removeDuplicates();
    for (const QString &dir : unique) {
        if (!QFileInfo(dir).isDir())
            continue;
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &e : entries) {
            if (e.isDir()) {
                if (!dirsAllowed.contains(e.filePath()))
                    qWarning("unexpected directory %s", qPrintable(e.filePath()));
                [&] { QVERIFY(dirsAllowed.contains(e.filePath())); }();
                continue;
            }
            if (e.fileName().startsWith(".~mirufon-"))
                qWarning("temporary left: %s", qPrintable(e.filePath()));
            [&] { QVERIFY(!e.fileName().startsWith(".")); }();
            const QByteArray data = read(e.filePath());
            if (!contents.contains(data))
                qWarning("%s holds %lld bytes that are no original", qPrintable(e.filePath()),
                         qint64(data.size()));
            [&] { QVERIFY(contents.contains(data)); }();
            where.insert(data, e.filePath());
        }
    }
    for (const QByteArray &data : contents) {
        if (!where.contains(data))
            qWarning("lost: %lld bytes beginning %s", qint64(data.size()),
                     data.left(12).constData());
        [&] { QVERIFY(where.contains(data)); }();
    }
    return where;
}

} // namespace midrun
