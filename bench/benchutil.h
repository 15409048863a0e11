#pragma once

// Shared by the benchmarks of the windows: the application they run in and the main window set
// up as a user would leave it, besides what benchcore.h holds.

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "RENAME/Form1.h"
#include "benchcore.h"
#include "common/fs.h"
#include "ui/look.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace bench {

// Message boxes seen since the last take(); a benchmark that meets one has gone wrong.
inline QStringList &messages() {
    static QStringList m;
    return m;
}

inline QString takeMessages() {
    QString all = messages().join(QStringLiteral(" | "));
    messages().clear();
    return all;
}

// Leaves the event queue as a user's idle program would have it, deferred deletions included.
inline void settle() {
    ui::doEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::doEvents();
}

inline Form1 &form() {
    return ui::window<Form1>();
}

// A list that cannot read a benchmark's own directory leaves nothing worth measuring.
inline void listed(int code) {
    if (code != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(fs::errorText(code)));
        std::abort();
    }
}

// The main window shown and idle, its lists emptied and pointed at dir.
inline void pointFormAt(const QString &dir) {
    Form1 &f = form();
    f.Drive1->setDrive(dir);
    listed(f.Dir1->setPath(dir));
    listed(f.File1->setPath(dir));
    f.List3Rows->clear();
    settle();
}

inline long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The offscreen platform warns of every window operation it lacks; nothing to measure there.
inline void quietPlatform() {
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, text);
        });
}

// The application every benchmark runs in: headless unless told otherwise, with the look and
// the main window of the real program, and message boxes answered in-process.
inline int run(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quietPlatform();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ui::initLook();
    ui::setMsgBoxHook([](const QString &text, ui::MsgStyle, const QString &title) {
        messages().append(title + QStringLiteral(": ") + text);
    });
    form().showModeless();
    settle();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
