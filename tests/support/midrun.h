#pragma once

// Faults landed in the middle of a run, and what the run left behind. A run yields to the event
// loop twice a file, so a zero timer polled there acts between two files, at the moment the
// test names; the message boxes of the run are the real ones, read and answered with OK.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "NOWDOING/NOWDOING.h"
#include "common/fs.h"
#include "support/files.h"
#include "support/mounts.h"
#include "support/windows.h"
#include <optional>
#include <sys/mount.h>

// Acts once, the first time when() holds at a yield of the run (or of any event loop), or that
// many yields later: each yield lets the timer fire once.
class MidRun {
public:
    MidRun(std::function<bool()> when, std::function<void()> act, int yieldsLater = 0)
        : m_when(std::move(when)), m_act(std::move(act)), m_later(yieldsLater) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fired || !(m_armed || m_when()))
                return;
            m_armed = true;
            if (m_later-- > 0)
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
    int m_later;
    QTimer m_timer;
    bool m_armed = false;
    bool m_fired = false;
};

// Whether the progress window shows the file name in hand (its path, or the name alone): the
// rows before it are done, though their copies may still wait for their names.
inline bool inHand(const QString &name) {
    const NOWDOING *now = visibleWindow<NOWDOING>("NOWDOING");
    if (!now)
        return false;
    const QString shown = now->Label1->caption();
    return shown == name || shown.endsWith(QLatin1Char('/') + name);
}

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

// What another program does to a run's files between two of them.
enum class Fault {
    DiskFull,            // the destination volume is too small for every file
    DestinationReadOnly, // its volume remounted read-only
    SourceReadOnly,
    DestinationRemoved, // the files copied so far set aside, the directory removed
    DestinationRenamed,
    SourceRemoved, // the files left set aside, the directory removed
    SourceRenamed,
    FileRemoved,       // the third listed file
    FileRewritten,     // the third file written anew
    FileReplaced,      // another file renamed over the third
    FileReplacedByDir, // the third file set aside, a directory of its name made
    AppendedAfterCopy, // the first original written to once its copy exists
    // The same, but by another client of the volume: straight to the passthrough's backing,
    // which its own cache has not seen.
    AppendedBehindTheMount,
    TargetAppears, // a file of the third row's new name made at the destination
    // The third file written anew, behind the mount, with what a "fuse-failing-close"
    // destination refuses when its copy is closed.
    RefusedAtClose,
};

// A file's own content: its name, repeated up to size bytes.
inline QByteArray contentOf(const QString &name, int size) {
    QByteArray data = name.toUtf8() + ":";
    while (data.size() < size)
        data += name.toUtf8();
    data.truncate(size);
    return data;
}

// The source volume a (directory src holding the files) and the destination directory dst: on
// volume b, in another directory of a, or src itself. Volumes of one kind of Scratch.
class Scene {
public:
    enum Layout { OtherVolume, SameVolume, InPlace };

    Scene(const QString &kind, Layout layout, const QStringList &names, int fileSize,
          int destinationMiB = 16)
        : kind(kind), names(names), m_tmp(), a(m_tmp.filePath("a")),
          destinationVolume(layout == OtherVolume ? m_tmp.filePath("b") : a), src(a + "/src"),
          dst(layout == InPlace ? src : destinationVolume + "/dst") {
        m_volumeA.emplace(kind, a, layout == OtherVolume ? 64 : destinationMiB);
        if (!m_volumeA->ok())
            return;
        if (layout == OtherVolume) {
            m_volumeB.emplace(kind, destinationVolume, destinationMiB);
            if (!m_volumeB->ok())
                return;
        }
        m_ok = QDir().mkpath(src) && QDir().mkpath(dst);
        for (const QString &name : names) {
            rowContents << contentOf(name, fileSize);
            write(src + "/" + name, rowContents.last());
        }
        thirdTarget = names.value(2);
        dirs = {a, destinationVolume, src, dst};
        dirsAllowed = {src, dst};
    }
    // nullptr when mounted, else why not.
    const char *whyNot() const {
        if (!m_volumeA->ok())
            return m_volumeA->why();
        if (m_volumeB && !m_volumeB->ok())
            return m_volumeB->why();
        return m_ok ? nullptr : "cannot make the directories";
    }

    // Where the fault will put things, known before the run.
    void expect(Fault fault) {
        auto add = [this](const QString &dir) {
            dirs << dir;
            dirsAllowed << dir;
        };
        switch (fault) {
        case Fault::DestinationRemoved:
            add(destinationVolume + "/aside");
            break;
        case Fault::DestinationRenamed:
            add(destinationVolume + "/renamed");
            break;
        case Fault::SourceRemoved:
            add(a + "/aside");
            break;
        case Fault::FileReplacedByDir:
            add(a + "/aside");
            dirsAllowed << src + "/" + names[2];
            break;
        case Fault::SourceRenamed:
            add(a + "/renamed");
            break;
        default:
            break;
        }
    }

    void act(Fault fault) {
        const QString third = src + "/" + names.value(2);
        switch (fault) {
        case Fault::DiskFull:
            break;
        case Fault::DestinationReadOnly:
            QVERIFY(remountReadOnly(m_volumeB ? *m_volumeB : *m_volumeA));
            break;
        case Fault::SourceReadOnly:
            QVERIFY(remountReadOnly(*m_volumeA));
            break;
        case Fault::DestinationRemoved:
            moveAll(dst, destinationVolume + "/aside");
            QVERIFY(QDir().rmdir(dst));
            break;
        case Fault::DestinationRenamed:
            QVERIFY(QDir().rename(dst, destinationVolume + "/renamed"));
            break;
        case Fault::SourceRemoved:
            moveAll(src, a + "/aside");
            QVERIFY(QDir().rmdir(src));
            break;
        case Fault::SourceRenamed:
            QVERIFY(QDir().rename(src, a + "/renamed"));
            break;
        case Fault::FileRemoved:
            QVERIFY(QFile::remove(third));
            thirdRemoved = true;
            break;
        case Fault::FileRewritten:
            write(third, "written anew");
            rowContents.replace(2, "written anew");
            break;
        case Fault::FileReplaced:
            write(a + "/other", "another file");
            QVERIFY(::rename(fs::encodeName(a + "/other").constData(),
                             fs::encodeName(third).constData()) == 0);
            rowContents.replace(2, "another file");
            break;
        case Fault::FileReplacedByDir:
            QVERIFY(QDir().mkpath(a + "/aside"));
            QVERIFY(QDir().rename(third, a + "/aside/" + names[2]));
            QVERIFY(QDir().mkpath(third));
            write(third + "/inside", "inside");
            break;
        case Fault::RefusedAtClose:
            rowContents.replace(2, Scratch::RefusedAtClose + rowContents[2]);
            write(m_volumeA->backing() + "/src/" + names[2], rowContents[2]);
            break;
        case Fault::TargetAppears:
            appeared = "made by another program";
            write(dst + "/" + thirdTarget, appeared);
            break;
        case Fault::AppendedAfterCopy:
        case Fault::AppendedBehindTheMount: {
            const QString first = fault == Fault::AppendedAfterCopy
                                      ? src + "/" + names[0]
                                      : m_volumeA->backing() + "/src/" + names[0];
            QFile f(first);
            QVERIFY(f.open(QIODevice::Append));
            f.write(" and more");
            appended = rowContents[0] + " and more";
            break;
        }
        }
    }

    // Every content the files must still hold somewhere.
    QList<QByteArray> originals() const {
        QList<QByteArray> all = rowContents;
        if (thirdRemoved)
            all.removeAt(2);
        if (!appended.isEmpty())
            all << appended;
        if (!appeared.isEmpty())
            all << appeared;
        return all;
    }
    QMultiMap<QByteArray, QString> account() const {
        return midrun::account(dirs, originals(), dirsAllowed);
    }
    // The row whose content a file holds: its own, the first one's appended to, or the file
    // that took the third row's name; -1 none.
    int rowOf(const QByteArray &content) const {
        if (!appended.isEmpty() && content == appended)
            return 0;
        if (!appeared.isEmpty() && content == appeared)
            return 2;
        return int(rowContents.indexOf(content));
    }

    const QString kind;
    const QStringList names;

private:
    QTemporaryDir m_tmp;

public:
    const QString a, destinationVolume, src, dst;
    QList<QByteArray> rowContents; // what each row's file holds when its turn comes
    QByteArray appended;           // the first file after the append
    QString thirdTarget;           // the third row's name at the destination
    QByteArray appeared;           // what took that name
    bool thirdRemoved = false;
    QStringList dirs, dirsAllowed;

private:
    // The passthrough has no read-only mode; it is read-only once its backing is. The daemon
    // closes a file some time after the program has (the kernel tells it later), and until then
    // its backing refuses to turn read-only.
    bool remountReadOnly(Scratch &volume) {
        if (!kind.startsWith(QLatin1String("fuse")))
            return volume.remountReadOnly();
        const QByteArray backing = fs::encodeName(volume.backing());
        for (int tries = 0; tries < 200; ++tries) {
            if (::mount(nullptr, backing.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
                0)
                return true;
            if (errno != EBUSY)
                return false;
            QThread::msleep(10);
        }
        return false;
    }
    std::optional<Scratch> m_volumeA, m_volumeB;
    bool m_ok = false;
};

} // namespace midrun
