// Resident memory of the main window with 100,000 rows in List3, filled by "＞" from File1, in
// a process of its own so that nothing else has touched the heap. Prints one line per stage.

#include <malloc.h>

#include "benchutil.h"

namespace {

constexpr int Rows = 100000;

long hwmKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double mib(long kib) {
    return kib / 1024.0;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::quietPlatform();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ui::initLook();
    ui::setMsgBoxHook([](const QString &text, ui::MsgStyle, const QString &) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    });

    // tmpfs pages are not the process's, so where the files live does not change the figures.
    bench::Scratch scratch(::geteuid() == 0);
    if (!scratch.ok()) {
        std::fprintf(stderr, "%s\n", scratch.error().c_str());
        return 1;
    }
    QString empty = scratch.fresh(), full = scratch.fresh();
    if (!bench::makeFiles(full, bench::numberedNames(QStringLiteral("F"), Rows, 6))) {
        std::fprintf(stderr, "cannot create the files\n");
        return 1;
    }

    Form1 &f = bench::form();
    f.showModeless();
    bench::pointFormAt(empty);
    const long window = bench::residentKiB();

    bench::pointFormAt(full);
    const long fileList = bench::residentKiB();

    f.File1->selectAll();
    f.Command1_Click();
    bench::settle();
    const long rows = bench::residentKiB();
    if (f.List3->count() != Rows) {
        std::fprintf(stderr, "List3 holds %d rows\n", f.List3->count());
        return 1;
    }

    f.Text2->setText(QStringLiteral("N"));
    bench::settle();
    const long rebuilt = bench::residentKiB();
    const long peak = hwmKiB();

    // File1 elsewhere, List3 kept: the rows alone, with what the allocator gives back.
    bench::listed(f.File1->setPath(empty));
    bench::settle();
    ::malloc_trim(0);
    const long rowsOnly = bench::residentKiB();

    std::printf("VmRSS, MiB (files on %s)\n", bench::fsName(::geteuid() == 0));
    std::printf("  empty window                         %8.1f\n", mib(window));
    std::printf("  + File1 with %d files            %8.1f  (+%.1f)\n", Rows, mib(fileList),
                mib(fileList - window));
    std::printf("  + List3 with %d rows             %8.1f  (+%.1f over File1)\n", Rows, mib(rows),
                mib(rows - fileList));
    std::printf("  after one keystroke in Text2         %8.1f\n", mib(rebuilt));
    std::printf("  List3 only (File1 emptied, trimmed)  %8.1f  (+%.1f over the empty window)\n",
                mib(rowsOnly), mib(rowsOnly - window));
    std::printf("  peak (VmHWM)                         %8.1f\n", mib(peak));
    std::printf("rows_over_empty_window_MiB=%.1f per_row_bytes=%.0f\n", mib(rows - window),
                (rows - window) * 1024.0 / Rows);
    f.List3Rows->clear();
    bench::pointFormAt(scratch.path());
    return 0;
}
