#pragma once

#include <QRect>

namespace ui {

// Positions and sizes are kept in twips, 15 to a logical pixel; Qt's device-pixel ratio
// takes care of screens with more dots.
constexpr int TwipsPerPixel = 15;

constexpr int px(int twips) {
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

// Left, top, width and height in twips.
struct Twips {
    int left, top, width, height;
    QRect toPixels() const { return QRect(px(left), px(top), px(width), px(height)); }
};

} // namespace ui
