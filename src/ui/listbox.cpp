/*
 * Holds rows of a shown text and a value in a RowModel, drawn by the view's standard delegate
 * until showPaths() installs one that shortens them. That delegate shortens in initStyleOption(),
 * which painting and tooltips both go through, so they agree on what is cut.
 */
#include "ui/listbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "ui/elidepath.h"

namespace ui {

namespace {
class PathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Built again from the same rect as the drawing, so a text that comes out changed is one
        // drawn shortened.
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
        // Without a rect there is no width to fit, and the text stays whole.
        if (option->rect.isEmpty())
            return;
        const QWidget *view = option->widget;
        const QStyle *style = view ? view->style() : QApplication::style();
        // The style insets an item's text by this margin on both sides: a metric of 2 makes 3, and
        // 6 pixels come off the width.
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
    // The list owns the delegate as its parent; setItemDelegate() does not take ownership.
    setItemDelegate(new PathDelegate(this));
}

void ListBox::addItem(const QString &text, const QString &value) {
    m_model->append({{text, value}});
}

void ListBox::addItems(const std::vector<RowModel::Row> &rows) {
    m_model->append(rows);
}

} // namespace ui
