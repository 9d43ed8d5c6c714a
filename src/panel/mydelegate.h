// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MYDELEGATE_H
#define MYDELEGATE_H

#include <QColor>
#include <QModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QFontMetrics;

// Paints cells the standard way and frames the cell under a drag in blue. In a file list it
// also draws the cursor and the marks itself, so that the two never look alike.
class myDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    myDelegate();

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The text of a cell as painted in option's rectangle: elided when it does not fit.
    QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // A name cut to iWidth pixels in the middle, keeping its extension whole where there is room
    // for it: "a-very-long-report…final.pdf".
    static QString elidedName(const QFontMetrics &fm, const QString &name, int iWidth);

    // Marked rows: their background and text, apart from the cursor bar's highlight colours.
    static QColor markedBackground();
    static QColor markedText();
    // The text of a marked row under the cursor bar.
    static QColor markedTextOnCursor();

    // The cell under the drag in progress; invalid when there is none.
    QModelIndex indexDrop;
    // The list whose current row is drawn as the cursor; null in the tree.
    const QAbstractItemView *pCursorView = nullptr;
    // The cursor is a bar in the active panel and a frame in the other.
    bool bActivePanel = false;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    void paintListCell(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const;
};

#endif
