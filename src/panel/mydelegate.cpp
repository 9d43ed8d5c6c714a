/*
 * Paints cells with a frame on the drop target, and works out the text a cell shows after eliding.
 */
#include "mydelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

myDelegate::myDelegate()
    : QStyledItemDelegate(nullptr)
{
}

void myDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!indexDrop.isValid() || !index.isValid() || indexDrop != index)
        return;
    painter->save();
    painter->setPen(QPen(Qt::blue, 1));
    // The outline is a pixel wider than its rectangle: in a cell 10 pixels wide it covers 1 to 9,
    // inside the cell.
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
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
    // The margin is kept free on both sides of the text.
    return cell.fontMetrics.elidedText(cell.text, cell.textElideMode, text.width() - 2 * margin);
}
