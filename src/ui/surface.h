#pragma once

#include <QWidget>

namespace ui {

// The surface of a window, a toolbar strip: reports mouse movement over its bare surface.
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QWidget *parent = nullptr);
signals:
    void mouseMoved();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

} // namespace ui
