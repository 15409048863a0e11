#include "ui/look.h"

#include <QApplication>
#include <QStyleFactory>

// The pictures live in the static library, whose resources must be registered by hand.
static void initPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace ui {

namespace {
const QString Mincho = QStringLiteral("ＭＳ 明朝");
const QString Gothic = QStringLiteral("ＭＳ ゴシック");
const QString System = QStringLiteral("System");
const QString UiFace = QStringLiteral("ＭＳ Ｐゴシック");

QFont make(const QString &family, int pixels, bool bold) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}
} // namespace

QFont font(Font f) {
    switch (f) {
    case Font::Default:
        return QApplication::font();
    case Font::Mincho975Bold:
        return make(Mincho, 13, true);
    case Font::Gothic975Bold:
        return make(Gothic, 13, true);
    case Font::System135Bold:
        return make(System, 18, true);
    case Font::Mincho12Bold:
        return make(Mincho, 16, true);
    case Font::Mincho12:
        return make(Mincho, 16, false);
    }
    return QApplication::font();
}

void initLook() {
    initPictures();
    // The layouts were drawn for the bevelled look that this style gives.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(style);
    // The faces the layouts name are found under these installed ones.
    QFont::insertSubstitutions(Mincho, {QStringLiteral("IPAMincho"), QStringLiteral("IPAPMincho")});
    QFont::insertSubstitutions(Gothic, {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
    QFont::insertSubstitutions(System,
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("IPAPGothic")});
    QFont::insertSubstitutions(UiFace, {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QApplication::setFont(make(UiFace, 12, false));
}

} // namespace ui
