#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "ui/window.h"

// The progress window of the rename, copy and move runs.
class NOWDOING : public ui::Window {
    Q_OBJECT
public:
    NOWDOING();

    ui::CommandButton *Command1;
    ui::Label *Label2;
    ui::Picture *Image1;
    ui::Label *Label1;

    // Shows the file in hand. Painting is held to about the screen's frame rate so that a run
    // of quick files is bound by the disk, not by repainting; a file expected to take long is
    // painted at once, so the name shown is the one in hand. What was held back is painted a
    // frame later at the latest, whenever window events are next processed.
    void showProgress(const QString &first, const QString &second, bool now);

protected:
    void createControls() override;
    void connectEvents() override;
    void Form_Load() override;
    // No control menu: only the run that opened the window ends it.
    void closeRequested() override {}

private:
    QElapsedTimer m_painted;
    QTimer m_catchUp;
};
