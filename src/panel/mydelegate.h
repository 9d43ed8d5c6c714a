#ifndef MYDELEGATE_H
#define MYDELEGATE_H

#include <QModelIndex>
#include <QStyledItemDelegate>

// Paints cells the standard way and frames the cell under a drag in blue.
class myDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    myDelegate();

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The text of a cell as painted in option's rectangle: elided when it does not fit.
    QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // The cell under the drag in progress; invalid when there is none.
    QModelIndex indexDrop;
};

#endif
