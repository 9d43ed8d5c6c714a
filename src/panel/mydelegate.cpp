#include "mydelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTableView>

namespace {

// The rightmost column the view shows: columns may be hidden.
int lastShownColumn(const QAbstractItemView *view, const QModelIndex &index)
{
    int column = index.model()->columnCount(index.parent()) - 1;
    if (const auto *table = qobject_cast<const QTableView *>(view)) {
        while (column > 0 && table->isColumnHidden(column))
            --column;
    }
    return column;
}

} // namespace

myDelegate::myDelegate()
    : QStyledItemDelegate(nullptr)
{
}

QColor myDelegate::markedBackground()
{
    return QColor(0xff, 0xec, 0x99);
}

QColor myDelegate::markedText()
{
    return QColor(0xb0, 0x00, 0x00);
}

QColor myDelegate::markedTextOnCursor()
{
    return QColor(0xff, 0xe0, 0x40);
}

void myDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    if (pCursorView)
        paintListCell(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
    if (!indexDrop.isValid() || !index.isValid() || indexDrop != index)
        return;
    painter->save();
    painter->setPen(QPen(Qt::blue, 1));
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

// The style's own selection and focus drawing is left out: the selection is the marks, and the
// cursor is a whole row, whichever column the view's current cell is in.
void myDelegate::paintListCell(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    const bool bMarked = cell.state & QStyle::State_Selected;
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const bool bCursor = index.row() == pCursorView->currentIndex().row()
                         && index.parent() == pCursorView->currentIndex().parent();
    const QPalette &colours = option.palette;
    QColor text = colours.color(QPalette::Active, QPalette::Text);
    if (bCursor && bActivePanel) {
        painter->fillRect(cell.rect, colours.color(QPalette::Active, QPalette::Highlight));
        text = bMarked ? markedTextOnCursor()
                       : colours.color(QPalette::Active, QPalette::HighlightedText);
    } else if (bMarked) {
        painter->fillRect(cell.rect, markedBackground());
        text = markedText();
    }
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        cell.palette.setColor(group, QPalette::Text, text);
    QStyledItemDelegate::paint(painter, cell, index);
    if (!bCursor || bActivePanel)
        return;
    // The frame runs along the whole row: top and bottom in every cell, the ends in the first
    // and last column.
    painter->save();
    painter->setPen(QPen(colours.color(QPalette::Active, QPalette::Highlight), 1));
    const QRect r = cell.rect.adjusted(0, 0, -1, -1);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.column() == lastShownColumn(pCursorView, index))
        painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

QString myDelegate::shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QWidget *widget = cell.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    return cell.fontMetrics.elidedText(cell.text, cell.textElideMode, text.width() - 2 * margin);
}
