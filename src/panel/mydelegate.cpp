// SPDX-License-Identifier: GPL-2.0-or-later
#include "mydelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTableView>

namespace {

// The rightmost column the view shows: columns may be hidden, and the header may show them in
// another order than the model's.
int lastShownColumn(const QAbstractItemView *view, const QModelIndex &index)
{
    const int last = index.model()->columnCount(index.parent()) - 1;
    const auto *table = qobject_cast<const QTableView *>(view);
    if (!table)
        return last;
    const QHeaderView *header = table->horizontalHeader();
    for (int visual = header->count() - 1; visual > 0; --visual) {
        const int column = header->logicalIndex(visual);
        if (!table->isColumnHidden(column))
            return column;
    }
    return header->logicalIndex(0);
}

// Text margin of the style's item drawing, on each side of the text rectangle.
int textMargin(const QStyle *style, const QWidget *widget)
{
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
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
    const int margin = textMargin(style, widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    return cell.fontMetrics.elidedText(cell.text, cell.textElideMode, text.width() - 2 * margin);
}

// A name is shortened here rather than by the style, which would take the extension with the
// middle once the column is narrow enough.
void myDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != 0 || option->text.isEmpty() || option->rect.isEmpty())
        return;
    const QWidget *widget = option->widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    option->text = elidedName(option->fontMetrics, option->text,
                              text.width() - 2 * textMargin(style, widget));
}

QString myDelegate::elidedName(const QFontMetrics &fm, const QString &name, int iWidth)
{
    if (fm.horizontalAdvance(name) <= iWidth)
        return name;
    // A leading dot begins no extension, and a "suffix" of half a name is none either.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int kLongestSuffix = 10;
    const QString suffix
        = dot > 0 && name.size() - dot <= kLongestSuffix ? name.mid(dot) : QString();
    const QString stem = name.left(dot);
    const int room = iWidth - fm.horizontalAdvance(suffix);
    // The stem keeps at least a letter at each end, or the extension gives way too.
    const QString least = stem.left(1) + QChar(0x2026) + stem.right(1);
    if (suffix.isEmpty() || room < fm.horizontalAdvance(least))
        return fm.elidedText(name, Qt::ElideMiddle, iWidth);
    return fm.elidedText(stem, Qt::ElideMiddle, room) + suffix;
}
