/*
 * Gives Surface a distinct type, so that Window::apply can grant it tab focus.
 */
#pragma once

#include "ui/surface.h"

namespace ui {

class ToolbarStrip : public Surface {
    Q_OBJECT
public:
    using Surface::Surface;
};

} // namespace ui
