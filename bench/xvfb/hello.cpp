// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a
// window, built as the program is.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("hello"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello, world")));
    window.show();
    return app.exec();
}
