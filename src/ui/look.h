#pragma once

#include <QColor>
#include <QFont>

namespace ui {

// The colour table of the layouts.
namespace colour {
inline const QColor LightBlue{192, 192, 255};
inline const QColor LightGreen{192, 255, 192};
inline const QColor LightGrey{224, 224, 224};
inline const QColor Grey{192, 192, 192};
inline const QColor PaleYellow{255, 255, 224};
inline const QColor White{255, 255, 255};
inline const QColor MediumBlue{128, 128, 255};
inline const QColor Blue{0, 0, 255};
inline const QColor Green{128, 255, 128};
inline const QColor Black{0, 0, 0};
} // namespace colour

// The faces the layouts name, at their sizes and weights.
enum class Font {
    Default,       // the platform's user-interface font
    Mincho975Bold, // "ＭＳ 明朝" 9.75 pt bold
    Gothic975Bold, // "ＭＳ ゴシック" 9.75 pt bold
    System135Bold, // "System" 13.5 pt bold
    Mincho12Bold,  // "ＭＳ 明朝" 12 pt bold
    Mincho12,      // "ＭＳ 明朝" 12 pt regular
};
QFont font(Font f);

// Style, font substitutions and default font of the program; call once after QApplication.
void initLook();

} // namespace ui
