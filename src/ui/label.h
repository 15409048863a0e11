#pragma once

#include <QLabel>

namespace ui {

// Static text on one line. Transparent labels draw only their text; opaque ones fill their own
// background. The text is plain, never markup: a caption is often a file's name. A text wider
// than the label is drawn shortened by elidePath, and its tooltip is then the whole text; text()
// and the accessible name are always the whole of it.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    // A label that grows with its text keeps its height and widens to fit, up to as far from
    // its container's right edge as it stands from the left one.
    void setGrowsWithText(bool grows) { m_grows = grows; }
    // Shows text as a path is shown; caption() gives text back as it was set.
    void setCaption(const QString &text);
    QString caption() const { return m_caption; }
    // The text as it is drawn.
    QString shown() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
    int room() const;
    bool m_grows = false;
    QString m_caption;
};

} // namespace ui
