/*
 * Makes a button out of two pictures: a press swaps the pressed one in, and the release signal
 * runs the row's command, with restore() before it, after it or not at all.
 */
#include "ui/picturebutton.h"

#include "ui/window.h"

namespace ui {

// As a child of the released picture, the button is deleted with it.
PictureButton::PictureButton(Picture *released, Picture *pressed, Label *hintLine,
                             const QString &hint)
    : QObject(released), m_released(released), m_pressed(pressed) {
    released->setButtonFace(hint.trimmed(), false);
    pressed->setButtonFace(hint.trimmed(), true);
    connect(released, &Picture::mouseDown, this, [this] {
        m_released->hide();
        m_pressed->show();
    });
    // The released picture is hidden by now, yet it emits mouseUp because it got the press.
    connect(released, &Picture::mouseUp, this, &PictureButton::released);
    connect(released, &Picture::mouseMoved, this, [hintLine, hint] { hintLine->setCaption(hint); });
}

PictureButton::PictureButton(const PictureButtonRow &row, Label *hintLine)
    : PictureButton(row.released, row.pressed, hintLine, row.hint) {
    // Order and command are copied, so the row need not outlive this constructor.
    connect(this, &PictureButton::released, this, [this, order = row.order, command = row.command] {
        if (order == Release::RestoreYieldRun || order == Release::RestoreRun)
            restore();
        if (order != Release::RestoreRun)
            doEvents();
        command();
        if (order == Release::YieldRunRestore)
            restore();
    });
}

void PictureButton::restore() {
    m_released->show();
    m_pressed->hide();
}

} // namespace ui
