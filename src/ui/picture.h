#pragma once

#include <QLabel>

namespace ui {

// A picture at its natural size with its mouse events. The release after a press belongs to
// the picture that got the press, wherever the pointer is then and even when it has been
// hidden meanwhile.
class Picture : public QLabel {
    Q_OBJECT
public:
    explicit Picture(QWidget *parent = nullptr);
    void setPicture(const QString &resource);
    // One of the two pictures of a picture button: assistive tools see a button of this name,
    // which they press as the mouse does; the pressed picture shows it held down.
    void setButtonFace(const QString &name, bool pressed);
    bool isButtonFace() const { return m_buttonFace; }
    bool isPressedFace() const { return m_pressedFace; }
    // A press and a release as the mouse makes them; the release comes once the events pending
    // are handled, as a real one would.
    void click();
signals:
    void mouseDown();
    void mouseMoved();
    void mouseUp();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_buttonFace = false;
    bool m_pressedFace = false;
};

} // namespace ui
