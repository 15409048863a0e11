#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "ui/window.h"

// The progress window of the rename, copy and move runs.
class NOWDOING : public ui::Window {
    Q_OBJECT
public:
    NOWDOING();

    ui::Label *Label1;           // the file in hand: its old name, or the path it is copied from
    ui::Picture *Image1;         // the arrow between the two
    ui::Label *Label2;           // its new name, or the path it is copied to
    ui::CommandButton *Command1; // "中止": asks the run to stop (CANCELFLAG)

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
    void paintLabels(bool paint);
    QElapsedTimer m_painted;
    QTimer m_catchUp;
};
