#include <QApplication>

#include "RENAME/Form1.h"
#include "ui/look.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The program ends only through the main window.
    app.setQuitOnLastWindowClosed(false);
    ui::initLook();
    ui::window<Form1>().showModeless();
    return app.exec();
}
