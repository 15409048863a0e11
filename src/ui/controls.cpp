#include "ui/controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <new>
#include <utility>

#include "ui/msgbox.h"
#include "ui/pictureaccess.h"
#include "ui/twips.h"

namespace ui {

namespace {
// 0 once a listing and what is built from it are in hand, or the error code it failed with: the
// lists report, they do not throw.
template <class Reading> int read(Reading reading) {
    try {
        reading();
        return 0;
    } catch (const fs::Error &e) {
        return e.code;
    } catch (const std::bad_alloc &) {
        return fs::OutOfMemory;
    }
}

// Lists start in the current directory, or at the root when that cannot be read; an
// unreadable root leaves the list empty.
template <class List> void start(List *list) {
    if (list->setPath(fs::currentDir()) != 0)
        static_cast<void>(list->setPath(QStringLiteral("/")));
}
} // namespace

QString elidePath(const QString &path, const QFontMetrics &metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString name = path.mid(slash + 1);
    const QString dir = path.left(slash + 1);
    const QString lead = QStringLiteral("…/");
    const int nameWidth = metrics.horizontalAdvance(name);
    if (nameWidth + metrics.horizontalAdvance(lead) > width)
        return lead + metrics.elidedText(name, Qt::ElideMiddle,
                                         qMax(0, width - metrics.horizontalAdvance(lead)));
    // The directory's first part stays whole where there is room for it.
    const qsizetype first = dir.indexOf(u'/', 1) + 1;
    if (first > 0 && first < dir.size()) {
        const QString head = dir.left(first);
        const int rest = width - nameWidth - metrics.horizontalAdvance(head);
        if (rest >= metrics.horizontalAdvance(lead))
            return head + metrics.elidedText(dir.mid(first), Qt::ElideMiddle, rest) + name;
    }
    return metrics.elidedText(dir, Qt::ElideMiddle, width - nameWidth) + name;
}

Label::Label(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

// Only the width of a growing label is measured here: a run sets the captions of its progress
// window for every file, and they are elided only when painted.
void Label::setCaption(const QString &text) {
    m_caption = text;
    setText(fs::displayPath(text));
    if (m_grows && parentWidget()) {
        const int wanted = fontMetrics().horizontalAdvance(this->text()) + width() - room();
        const int widest = parentWidget()->width() - 2 * x();
        if (qMin(wanted, widest) > width())
            resize(qMin(wanted, widest), height());
    }
}

// Where the label draws its text: inside its frame and margin, and a framed label's text half an
// "x" further in at its left and top.
QRect Label::textRect() const {
    QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    if (in < 0 && frameWidth() > 0)
        in = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (in > 0)
        rect.adjust(alignment() & Qt::AlignLeft ? in : 0, alignment() & Qt::AlignTop ? in : 0,
                    alignment() & Qt::AlignRight ? -in : 0,
                    alignment() & Qt::AlignBottom ? -in : 0);
    return rect;
}

// The width the text may take: as far from the right edge as from the left, and only what the
// container shows of the label, centred text keeping its centre.
int Label::room() const {
    QRect rect = textRect();
    rect.setRight(rect.right() - (rect.left() - contentsRect().left() - margin()));
    if (!parentWidget())
        return rect.width();
    const QRect seen = rect.intersected(parentWidget()->rect().translated(-pos()));
    if (!(alignment() & Qt::AlignHCenter))
        return seen.width();
    const int twiceCentre = rect.left() + rect.right() + 1;
    return qMin(twiceCentre - 2 * seen.left(), 2 * (seen.right() + 1) - twiceCentre);
}

QString Label::shown() const {
    return elidePath(text(), fontMetrics(), room());
}

bool Label::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        if (shown() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent *event) {
    const QString drawn = shown();
    if (drawn == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(), int(alignment()), palette(), isEnabled(), drawn,
                          foregroundRole());
}

namespace {
// The text box's text becomes a name or a path, which must not hold U+0000-U+001F or U+007F.
// The line edit takes the cleaned text before it reports any change.
class SingleLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override {
        qsizetype kept = 0;
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            char16_t c = input[i].unicode();
            if (c < 0x20 || c == 0x7f) {
                if (i < pos)
                    --cursor;
                continue;
            }
            input[kept++] = input[i];
        }
        input.truncate(kept);
        pos = cursor;
        return Acceptable;
    }
};
} // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent) {
    setValidator(new SingleLine(this));
}

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
}

Surface::Surface(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void Surface::mouseMoveEvent(QMouseEvent *event) {
    emit mouseMoved();
    QWidget::mouseMoveEvent(event);
}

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

Line::Line(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Line::setPoints(int x1, int y1, int x2, int y2) {
    m_line = QLine(px(x1), px(y1), px(x2), px(y2));
    QRect box = QRect(m_line.p1(), m_line.p2()).normalized();
    setGeometry(box);
}

void Line::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(m_line.translated(-pos()));
}

int RowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const {
    if (role == Qt::DisplayRole && index.isValid() && index.row() < int(m_rows.size()))
        return m_shown ? m_shown(m_rows[index.row()].text) : m_rows[index.row()].text;
    return {};
}

void RowModel::append(const std::vector<Row> &rows) {
    if (rows.empty())
        return;
    // The room first: once the views are told, the rows go in without asking for memory.
    if (m_rows.capacity() - m_rows.size() < rows.size())
        m_rows.reserve(std::max(m_rows.size() + rows.size(), 2 * m_rows.size()));
    int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

void RowModel::remove(const QList<int> &rows) {
    if (rows.isEmpty())
        return;
    std::vector<Row> kept;
    kept.reserve(m_rows.size() - rows.size());
    qsizetype next = 0;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (next < rows.size() && rows[next] == i)
            ++next;
        else
            kept.push_back(std::move(m_rows[i]));
    }
    setRows(std::move(kept));
}

void RowModel::clear() {
    setRows({});
}

void RowModel::setTexts(const QStringList &texts) {
    int n = qMin(int(m_rows.size()), int(texts.size()));
    for (int i = 0; i < n; ++i)
        m_rows[i].text = texts[i];
    if (n > 0)
        emit dataChanged(index(0), index(n - 1), {Qt::DisplayRole});
}

void RowModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

ListView::ListView(QWidget *parent) : QListView(parent) {
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListView::clicked, this, [this] { emit rowClicked(); });
}

void ListView::setExtendedSelection(bool extended) {
    setSelectionMode(extended ? ExtendedSelection : SingleSelection);
}

int ListView::count() const {
    return model() ? model()->rowCount() : 0;
}

bool ListView::selected(int i) const {
    return selectionModel()->isRowSelected(i, {});
}

void ListView::setSelected(int i, bool on) {
    selectionModel()->select(model()->index(i, 0),
                             on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

QList<int> ListView::selectedRows() const {
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ListView::listIndex() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ListView::setListIndex(int i) {
    selectionModel()->setCurrentIndex(model()->index(i, 0), QItemSelectionModel::NoUpdate);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit rowDoubleClicked();
}

namespace {
class PathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QString whole = index.data(Qt::DisplayRole).toString();
        if (shown.text == whole)
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), whole, view, option.rect);
        return true;
    }

protected:
    // The text is shortened to the room the style gives it, so that the style's own elision at
    // the right never applies.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->rect.isEmpty())
            return;
        const QWidget *view = option->widget;
        const QStyle *style = view ? view->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int width =
            style->subElementRect(QStyle::SE_ItemViewItemText, option, view).width() - 2 * margin;
        option->text = elidePath(option->text, option->fontMetrics, width);
    }
};
} // namespace

ListBox::ListBox(QWidget *parent) : ListView(parent), m_model(new RowModel(this)) {
    setModel(m_model);
}

void ListBox::showPaths() {
    setItemDelegate(new PathDelegate(this));
}

void ListBox::addItem(const QString &text, const QString &value) {
    m_model->append({{text, value}});
}

void ListBox::addItems(const std::vector<RowModel::Row> &rows) {
    m_model->append(rows);
}

void ListBox::clear() {
    m_model->clear();
}

DriveList::DriveList(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    refresh();
    setDrive(fs::currentDir());
    connect(this, &QComboBox::activated, this, &DriveList::chosen);
}

fs::Volume DriveList::volume() const {
    return m_index >= 0 && m_index < m_volumes.size() ? m_volumes[m_index] : fs::Volume{};
}

QString DriveList::drive() const {
    return volume().root;
}

namespace {
QString shownVolume(const fs::Volume &v) {
    return v.label.isEmpty() ? fs::displayName(v.root)
                             : QStringLiteral("%1 [%2]").arg(fs::displayName(v.root), v.label);
}
} // namespace

void DriveList::refresh() {
    QString was = drive();
    m_volumes = fs::volumes();
    QSignalBlocker block(this);
    clear();
    for (const fs::Volume &v : m_volumes)
        addItem(shownVolume(v));
    // A drive that has gone is replaced by the volume that now holds its path.
    m_index = -1;
    if (!was.isEmpty())
        m_index = rowOf(fs::volumeOf(was));
    setCurrentIndex(m_index);
}

// The row of the volume that holds path; a volume mounted since the list was read is found.
int DriveList::rowFor(const QString &path) {
    fs::Volume volume = fs::volumeOf(path);
    if (!m_volumes.contains(volume))
        refresh();
    return rowOf(volume);
}

// fs::volumes() leaves out tmpfs mounts under /dev and /run, which a directory may still be
// on: such a volume gets a row of its own when it is to be shown.
int DriveList::rowOf(const fs::Volume &volume) {
    int row = int(m_volumes.indexOf(volume));
    if (row >= 0)
        return row;
    auto after =
        std::upper_bound(m_volumes.begin(), m_volumes.end(), volume,
                         [](const fs::Volume &a, const fs::Volume &b) { return a.root < b.root; });
    row = int(after - m_volumes.begin());
    m_volumes.insert(row, volume);
    QSignalBlocker block(this);
    insertItem(row, shownVolume(volume));
    if (m_index >= row)
        ++m_index;
    return row;
}

void DriveList::setDrive(const QString &path) {
    int row = rowFor(path);
    {
        QSignalBlocker block(this);
        setCurrentIndex(row);
    }
    if (row != m_index) {
        m_index = row;
        emit changed();
    }
}

void DriveList::showDriveOf(const QString &path) {
    int row = rowFor(path);
    QSignalBlocker block(this);
    setCurrentIndex(row);
    m_index = row;
}

void DriveList::chosen(int index) {
    if (index == m_index)
        return;
    m_index = index;
    emit changed();
}

// Rows of a directory list: ancestors and the directory itself open, subdirectories closed.
class DirModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    struct Entry {
        QString path;
        QString shown;
        int level;
        bool open;
    };
    std::vector<Entry> entries;
    void set(std::vector<Entry> e) {
        beginResetModel();
        entries = std::move(e);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const Entry &e = entries[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return e.shown;
        case Qt::DecorationRole:
            return icon(e.open);
        case Qt::UserRole:
            return e.level;
        }
        return {};
    }

private:
    // The program's own folders: the style would search the icon themes for its own, which
    // costs a start-up several milliseconds before the main window can show.
    const QIcon &icon(bool open) const {
        QIcon &icon = open ? m_open : m_closed;
        if (icon.isNull())
            icon = QIcon(QStringLiteral(":/pictures/") +
                         QLatin1String(open ? "diropen.xpm" : "dirclosed.xpm"));
        return icon;
    }
    mutable QIcon m_open, m_closed;
};

namespace {
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int Step = 8;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + Step * index.data(Qt::UserRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width() + Step * index.data(Qt::UserRole).toInt(), size.height()};
    }
};
} // namespace

DirList::DirList(QWidget *parent) : QListView(parent), m_model(new DirModel(this)) {
    setModel(m_model);
    setItemDelegate(new IndentDelegate(this));
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
    start(this);
}

int DirList::count() const {
    return m_model->rowCount();
}

QString DirList::entryPath(int i) const {
    return m_model->entries[i].path;
}

int DirList::setPath(const QString &path) {
    QString clean = fs::cleanPath(path);
    bool moved = clean != m_path;
    fs::Identity identity;
    if (int code = read([&] { fill(clean, fs::listDirs(clean, &identity)); }))
        return code;
    m_identity = identity;
    if (moved)
        emit changed();
    return 0;
}

int DirList::refresh() {
    fs::Identity identity;
    if (int code = read([&] { fill(m_path, fs::listDirs(m_path, &identity)); }))
        return code;
    m_identity = identity;
    return 0;
}

// Every row is built before the list changes: a directory too large for the memory left
// leaves it as it was.
void DirList::fill(const QString &path, const QStringList &subdirs) {
    std::vector<DirModel::Entry> entries;
    QStringList chain;
    for (QString p = path; !p.isEmpty(); p = fs::parentDir(p))
        chain.prepend(p);
    for (const QString &p : chain) {
        QString name = p == QLatin1String("/") ? p : p.section(QLatin1Char('/'), -1);
        entries.push_back({p, fs::displayName(name), int(entries.size()), true});
    }
    int level = int(entries.size());
    for (const QString &d : subdirs)
        entries.push_back({fs::joinPath(path, d), fs::displayName(d), level, false});
    m_path = path;
    m_model->set(std::move(entries));
    QModelIndex current = m_model->index(int(chain.size()) - 1);
    setCurrentIndex(current);
    m_centre = !isVisible();
    if (!m_centre)
        scrollTo(current, PositionAtCenter);
}

void DirList::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    if (std::exchange(m_centre, false))
        scrollTo(currentIndex(), PositionAtCenter);
}

// A directory that cannot be opened (gone, or unreadable) is reported and the list stays.
void DirList::open(const QModelIndex &index) {
    if (!index.isValid())
        return;
    if (int code = setPath(m_model->entries[index.row()].path))
        MsgBox(fs::errorText(code));
}

void DirList::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void DirList::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        open(indexAt(event->position().toPoint()));
}

void followDrive(DriveList *drive, DirList *dir) {
    if (int code = dir->setPath(fs::currentDirOn(drive->volume()))) {
        MsgBox(fs::errorText(code));
        drive->showDriveOf(dir->path());
    }
}

// The directory list goes back to the files' directory when they cannot follow: the files
// shown would be taken for those of the directory it shows.
void followDir(DirList *dir, DriveList *drive, FileList *files) {
    drive->showDriveOf(dir->path());
    if (!files)
        return;
    if (int code = files->setPath(dir->path())) {
        MsgBox(fs::errorText(code));
        static_cast<void>(dir->setPath(files->path()));
        drive->showDriveOf(dir->path());
    }
}

// Rows of a file list: lossless names, shown through fs::displayName.
class FileModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QStringList names;
    QStringList shown;
    // What is shown is built before the list changes: a directory too large for the memory
    // left leaves it as it was.
    void set(QStringList n) {
        QStringList s;
        s.reserve(n.size());
        for (const QString &name : n)
            s.append(fs::displayName(name));
        beginResetModel();
        names = std::move(n);
        shown = std::move(s);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(names.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(shown[index.row()]) : QVariant();
    }
};

FileList::FileList(QWidget *parent) : ListView(parent), m_model(new FileModel(this)) {
    setModel(m_model);
    start(this);
}

QString FileList::name(int i) const {
    return m_model->names[i];
}

int FileList::setPath(const QString &path) {
    QString clean = fs::cleanPath(path);
    fs::Identity identity;
    if (int code = read([&] { m_model->set(fs::listFiles(clean, false, &identity)); }))
        return code;
    bool moved = clean != m_path;
    m_path = clean;
    m_identity = identity;
    if (moved)
        emit pathChanged();
    return 0;
}

int FileList::refresh() {
    fs::Identity identity;
    if (int code = read([&] { m_model->set(fs::listFiles(m_path, false, &identity)); }))
        return code;
    m_identity = identity;
    return 0;
}

void showDirectory(DirList *dir, FileList *files, const QString &path) {
    const QString before = dir->path();
    if (int code = dir->setPath(path))
        MsgBox(fs::errorText(code));
    if (files && dir->path() == before)
        reread(files);
}

void reread(DirList *dir) {
    if (int code = dir->refresh())
        MsgBox(fs::errorText(code));
}

void reread(FileList *files) {
    if (int code = files->refresh())
        MsgBox(fs::errorText(code));
}

} // namespace ui
