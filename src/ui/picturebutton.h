#pragma once

#include <QObject>
#include <functional>

#include "ui/controls.h"

namespace ui {

// What a picture button's release does, in this order. Restoring shows the released picture
// again; yielding processes pending window events, so that the picture is painted before the
// command starts.
enum class Release {
    RestoreYieldRun, // restore, yield, run the command
    RestoreRun,      // restore, run the command; no yield
    YieldRunRestore, // yield, run the command, restore: pressed while the command lasts
    YieldRun,        // yield, run the command; never restored (it ends the program)
};

// One picture button of a window's toolbar, as the window's table of them lists it.
struct PictureButtonRow {
    Picture *released;
    Picture *pressed;
    QString hint;
    Release order;
    std::function<void()> command;
};

// A picture button: the released picture (name ending in 1) takes the mouse; a press shows the
// pressed picture (name ending in 2) in its place until restore().
class PictureButton : public QObject {
    Q_OBJECT
public:
    PictureButton(Picture *released, Picture *pressed, Label *hintLine, const QString &hint);
    // The button of a row: each release runs the row's command, in the row's order.
    PictureButton(const PictureButtonRow &row, Label *hintLine);
    void restore();
signals:
    void released();

private:
    Picture *m_released;
    Picture *m_pressed;
};

} // namespace ui
