#include <QApplication>

#include "RENAME/Form1.h"
#include "common/leftovers.h"
#include "ui/look.h"

int main(int argc, char *argv[]) {
    // A run ended by the session or by a terminal leaves no temporary behind.
    fs::leftovers::installSignalHandlers();
    QApplication app(argc, argv);
    // The program ends only through the main window.
    app.setQuitOnLastWindowClosed(false);
    ui::initLook();
    ui::window<Form1>().showModeless();
    return app.exec();
}
