#include "mydelegate.h"

#include <QPainter>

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
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}
