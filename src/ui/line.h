#pragma once

#include <QLine>
#include <QWidget>

namespace ui {

// A straight one-pixel black line between two points of its container.
class Line : public QWidget {
    Q_OBJECT
public:
    explicit Line(QWidget *parent = nullptr);
    void setPoints(int x1, int y1, int x2, int y2); // twips
    QLine line() const { return m_line; }           // pixels, in the container

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLine m_line;
};

} // namespace ui
