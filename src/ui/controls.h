#pragma once

// The kinds of control the windows are built from, on Qt widgets.

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "common/fs.h"

namespace ui {

// Shortens a path that is wider than width in its middle: the last part (the file's own name)
// stays whole, after the first part of its directory and as much of the rest of it, start and
// end, as fits around an ellipsis. A name too wide on its own is shortened in its own middle.
QString elidePath(const QString &path, const QFontMetrics &metrics, int width);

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

// One line of text: control characters typed, pasted or set are dropped.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);
};

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

// A closed list without typing.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget *parent = nullptr);
};

class Frame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
};

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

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

class ToolbarStrip : public Surface {
    Q_OBJECT
public:
    using Surface::Surface;
};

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

// Rows of text, each with a value of its own that is not shown.
class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    struct Row {
        QString text;
        QString value;
    };
    const Row &row(int i) const { return m_rows[i]; }
    void append(const std::vector<Row> &rows);
    // Removes the rows at the given positions, in one go.
    void remove(const QList<int> &rows);
    void clear();
    // Replaces every row's text in place, keeping count and values.
    void setTexts(const QStringList &texts);
    void setRows(std::vector<Row> rows);
    // How a row's text is shown, where it holds more than its picture (rows read back).
    void setShown(std::function<QString(const QString &)> shown) { m_shown = std::move(shown); }

private:
    std::vector<Row> m_rows;
    std::function<QString(const QString &)> m_shown;
};

// Shared by the three lists that select rows: single or extended selection.
class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr);
    void setExtendedSelection(bool extended);
    int count() const;
    bool selected(int i) const;
    void setSelected(int i, bool on);
    // The selected rows in ascending order.
    QList<int> selectedRows() const;
    int listIndex() const; // the current row, -1 when none
    void setListIndex(int i);
signals:
    void rowClicked();
    void rowDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

class ListBox : public ListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);
    // Rows that are paths: one too wide is shortened by elidePath, its tooltip the whole path.
    void showPaths();
    RowModel *rows() const { return m_model; }
    QString text(int i) const { return m_model->row(i).text; }
    QString value(int i) const { return m_model->row(i).value; }
    void addItem(const QString &text, const QString &value = {});
    void addItems(const std::vector<RowModel::Row> &rows);
    void clear();

private:
    RowModel *m_model;
};

// The drives: every readable volume, shown by its root with its label in brackets.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);
    QString drive() const; // the root of the chosen volume
    fs::Volume volume() const;
    // Chooses the volume that holds path; a change of volume raises changed().
    void setDrive(const QString &path);
    // Shows the volume that holds path and raises no changed(): the directory got there itself.
    void showDriveOf(const QString &path);
    void refresh();
signals:
    void changed();

private:
    void chosen(int index);
    int rowFor(const QString &path);
    int rowOf(const fs::Volume &volume);
    QList<fs::Volume> m_volumes;
    int m_index = -1;
};

// The directories of one path: its ancestors above, its subdirectories below, indented.
// Only opening an entry (double-click or Enter) changes the path.
class DirList : public QListView {
    Q_OBJECT
public:
    explicit DirList(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    // The directory last read at path: what an operation on it must still find there.
    fs::Identity identity() const { return m_identity; }
    // 0, or the error code when the directory cannot be read; the list then stays as it was.
    [[nodiscard]] int setPath(const QString &path);
    [[nodiscard]] int refresh();
    int count() const;
    QString entryPath(int i) const;
signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void open(const QModelIndex &index);
    void fill(const QString &path, const QStringList &subdirs);
    QString m_path;
    fs::Identity m_identity;
    class DirModel *m_model;
    // The current entry is brought to the middle once the list is seen: placing it lays out
    // every row, which a hidden list would do for nothing.
    bool m_centre = false;
};

// The files of one directory ("*.*": every file, names without a dot too; hidden files not
// listed). Names come back losslessly, whatever is shown.
class FileList : public ListView {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    // The directory whose files are listed: what an operation on them must still find there.
    fs::Identity identity() const { return m_identity; }
    // 0, or the error code when the directory cannot be read; the list then stays as it was.
    [[nodiscard]] int setPath(const QString &path);
    [[nodiscard]] int refresh();
    QString name(int i) const;
signals:
    void pathChanged();

private:
    QString m_path;
    fs::Identity m_identity;
    class FileModel *m_model;
};

// Moves dir to the chosen drive's current directory. A drive that cannot be read is reported
// and drive shows the drive of dir's path again; both lists stay where they were.
void followDrive(DriveList *drive, DirList *dir);
// After dir has moved: drive shows its volume, with no change of drive, and files (when given)
// lists its directory; a directory whose files cannot be read is reported, and dir goes back to
// the directory files still shows.
void followDir(DirList *dir, DriveList *drive, FileList *files);
// Puts dir on path, each list read once: files follows a dir that moves, and is read again when
// dir stays. A failure is reported.
void showDirectory(DirList *dir, FileList *files, const QString &path);
// Reads a list again; a failure is reported.
void reread(DirList *dir);
void reread(FileList *files);

} // namespace ui
