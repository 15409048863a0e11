#include "ui/picture.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <utility>

#include "ui/pictureaccess.h"

namespace ui {

namespace {
// Delivers the next button release anywhere in the program to the picture that got the press.
class ReleaseCapture : public QObject {
public:
    static ReleaseCapture &the() {
        static ReleaseCapture capture;
        return capture;
    }
    void start(Picture *picture) {
        m_picture = picture;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        qApp->removeEventFilter(this);
        if (QPointer<Picture> picture = std::exchange(m_picture, nullptr))
            emit picture->mouseUp();
        return true;
    }

private:
    QPointer<Picture> m_picture;
};
} // namespace

Picture::Picture(QWidget *parent) : QLabel(parent) {
    // Installed before any picture is asked what it is.
    [[maybe_unused]] static const bool described =
        (QAccessible::installFactory(&PictureAccess::create), true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Picture::setPicture(const QString &resource) {
    setPixmap(QPixmap(resource));
}

void Picture::setButtonFace(const QString &name, bool pressed) {
    m_buttonFace = true;
    m_pressedFace = pressed;
    setAccessibleName(name);
}

void Picture::click() {
    emit mouseDown();
    QMetaObject::invokeMethod(this, &Picture::mouseUp, Qt::QueuedConnection);
}

void Picture::mousePressEvent(QMouseEvent *event) {
    event->accept();
    ReleaseCapture::the().start(this);
    emit mouseDown();
}

void Picture::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    emit mouseMoved();
}

// Reached only when the release did not pass through the application, as with a click sent
// straight to the widget; the capture has then been bypassed too.
void Picture::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    emit mouseUp();
}

} // namespace ui
