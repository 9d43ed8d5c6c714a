#include "mlist.h"

#include <QFontMetrics>
#include <QScrollBar>

#include "mpanel.h"
#include "mydelegate.h"

MList::MList(MPanel *parent)
    : QTableView(parent)
    , pDelegate(new myDelegate)
    , pPanel(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(pDelegate);
}

MList::~MList()
{
    delete pDelegate;
}

void MList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    pPanel->listSelectionChanged();
}

// Focus switches the panel's left status field between selection and volume summary.
void MList::focusInEvent(QFocusEvent *)
{
    pPanel->listSelectionChanged();
}

void MList::focusOutEvent(QFocusEvent *)
{
    pPanel->listSelectionChanged();
}

void MList::resizeEvent(QResizeEvent *event)
{
    // The base class brings the scroll range up to date; without it a change of height alone
    // would leave the list scrolling over rows that are no longer there.
    QTableView::resizeEvent(event);
    if (iCharWidth == 0)
        iCharWidth = fontMetrics().horizontalAdvance(QStringLiteral("01234567890123456789")) / 20;
    const int c = iCharWidth;
    const QScrollBar *bar = verticalScrollBar();
    const int rest = bar->maximum() == bar->minimum() ? width() - 52 * c - 4
                                                      : width() - bar->width() - 52 * c - 8;
    setColumnWidth(0, rest);
    setColumnWidth(1, 18 * c);
    setColumnWidth(2, 14 * c);
    setColumnWidth(3, 20 * c);
}
