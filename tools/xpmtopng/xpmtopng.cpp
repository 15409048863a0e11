// Build tool: writes an XPM picture as PNG, for the desktop's icon theme.

#include <QImage>
#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xpmtopng IN.xpm OUT.png\n");
        return 2;
    }
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "xpmtopng: cannot convert %s\n", argv[1]);
        return 1;
    }
    return 0;
}
