#include "mlist.h"

#include <QDropEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "aglobal.h"
#include "mpanel.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"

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

// The panel takes its command keys first; every other key keeps its usual meaning.
void MList::keyPressEvent(QKeyEvent *event)
{
    if (!pPanel->mykeyPressEvent(event))
        QTableView::keyPressEvent(event);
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

void MList::nudgeMouse()
{
    xs_nudgeMouse(iNudge);
}

void MList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        ptDragStart = event->pos();
    QTableView::mousePressEvent(event);
}

// A left-button move starts the drag at once; the list has no drag selection and no hover.
void MList::mouseMoveEvent(QMouseEvent *event)
{
    if (!xs_isDragGesture(event, ptDragStart))
        return;
    auto *nudge = new QTimer(this);
    connect(nudge, &QTimer::timeout, this, &MList::nudgeMouse);
    indexLastDrop = QPersistentModelIndex();
    fillDragList();
    xs_execDrag(this, nudge);
}

// The selected rows in selection order; ".." is never a source.
void MList::fillDragList()
{
    gslDragList.clear();
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    for (const QModelIndex &row : rows) {
        if (pPanel->pListModel->data(row, Qt::DisplayRole).toString() != QLatin1String(".."))
            gslDragList.append(pPanel->pListModel->filePath(row));
    }
}

void MList::dragEnterEvent(QDragEnterEvent *event)
{
    xs_dragEnter(event);
}

void MList::dragMoveEvent(QDragMoveEvent *event)
{
    xs_dragMove(this, pDelegate, indexLastDrop, event);
}

void MList::dragLeaveEvent(QDragLeaveEvent *event)
{
    xs_dragLeave(this, pDelegate, indexLastDrop, event);
}

// A directory row receives the items; a file row or empty space means the directory shown.
void MList::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action = xs_acceptDrop(this, pDelegate, indexLastDrop, event);
    const QModelIndex index = indexAt(event->pos());
    const bool intoRow = index.isValid() && pPanel->pListModel->isDir(index);
    pPanel->gotDrop(action, intoRow ? pPanel->pListModel->filePath(index) : pPanel->csCurrent);
}
