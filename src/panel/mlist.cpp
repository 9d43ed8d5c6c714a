// SPDX-License-Identifier: GPL-2.0-or-later
#include "mlist.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include "folderview.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "uiglobal.h"

MList::MList(FolderView *parent)
    : QTableView(parent)
    , pDelegate(new myDelegate)
    , pView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(pDelegate);
    pDelegate->pCursorView = this;
    setTextElideMode(Qt::ElideMiddle);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &MList::columnResized);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &MList::showHeaderMenu);
}

MList::~MList()
{
    delete pDelegate;
}

void MList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    pView->listSelectionChanged();
}

// Focus switches the panel's left status field between selection and volume summary.
void MList::focusInEvent(QFocusEvent *)
{
    pView->activate();
    pView->listSelectionChanged();
}

void MList::focusOutEvent(QFocusEvent *)
{
    pView->listSelectionChanged();
}

// The panel takes its command keys first, then the cursor keys move by rows; every other key
// keeps its usual meaning.
void MList::keyPressEvent(QKeyEvent *event)
{
    if (pView->mykeyPressEvent(event) || moveKey(event))
        return;
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    if (currentIndex() != before)
        pView->cursorMovedByUser();
}

// Arrows, PgUp/PgDn and Home/End move the cursor and leave the marks; with Shift they mark the
// rows they leave, and Shift with Home, End and the page keys the row they reach as well, so
// that Shift+End marks to the last row. Ctrl changes nothing.
bool MList::moveKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers held
        = event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
    if (held != Qt::NoModifier && held != Qt::ShiftModifier)
        return false;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    const int page = qMax(1, viewport()->height() / qMax(1, rowHeight(row)) - 1);
    int target = row;
    switch (event->key()) {
    case Qt::Key_Up:
        target = row - 1;
        break;
    case Qt::Key_Down:
        target = row + 1;
        break;
    case Qt::Key_PageUp:
        target = row - page;
        break;
    case Qt::Key_PageDown:
        target = row + page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = rowCount() - 1;
        break;
    default:
        return false;
    }
    const bool bStep = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    moveCursorTo(target, held == Qt::ShiftModifier, !bStep);
    pView->cursorMovedByUser();
    return true;
}

void MList::moveCursorTo(int iRow, bool bMark, bool bMarkReached)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    const int from = currentIndex().isValid() ? currentIndex().row() : 0;
    const int to = qBound(0, iRow, rows - 1);
    if (bMark) {
        // At the end of the list there is nothing to pass over: the row itself is marked.
        if (to == from || bMarkReached)
            markRows(from, to);
        else
            markRows(from, to > from ? to - 1 : to + 1);
    }
    const QModelIndex index = model()->index(to, 0, rootIndex());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

bool MList::isDotDot(int iRow) const
{
    return model()->index(iRow, 0, rootIndex()).data(Qt::DisplayRole).toString()
           == QLatin1String("..");
}

int MList::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void MList::toggleMark(int iRow)
{
    if (iRow < 0 || iRow >= rowCount() || isDotDot(iRow))
        return;
    selectionModel()->select(model()->index(iRow, 0, rootIndex()),
                             QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

// One selection range: a mark of a hundred thousand rows is one change, not as many.
void MList::markRows(int iFrom, int iTo)
{
    int first = qMax(0, qMin(iFrom, iTo));
    const int last = qMin(rowCount() - 1, qMax(iFrom, iTo));
    if (first <= last && isDotDot(first))
        ++first;
    if (first > last)
        return;
    const QItemSelection range(model()->index(first, 0, rootIndex()),
                               model()->index(last, 0, rootIndex()));
    selectionModel()->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The marks change only by the list's own rules, never as a side effect of moving the cursor.
QItemSelectionModel::SelectionFlags MList::selectionCommand(const QModelIndex &,
                                                            const QEvent *) const
{
    return QItemSelectionModel::NoUpdate;
}

// The cursor spans the row, so both rows are drawn anew, not only the current cells.
void MList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (previous.isValid())
        updateRow(previous.row());
    if (current.isValid())
        updateRow(current.row());
}

void MList::updateRow(int iRow)
{
    viewport()->update(QRect(0, rowViewportPosition(iRow), viewport()->width(), rowHeight(iRow)));
}

void MList::setActivePanel(bool bActive)
{
    pDelegate->bActivePanel = bActive;
    viewport()->update();
}

void MList::resizeEvent(QResizeEvent *event)
{
    // The base class brings the scroll range up to date; without it a change of height alone
    // would leave the list scrolling over rows that are no longer there.
    QTableView::resizeEvent(event);
    fitColumns();
}

// Sample texts rather than the rows: a directory of a million entries must not be walked. The
// owner column holds a user name and three digits.
namespace {

// The owners a listing mostly shows: the user running the program, the owner of the home
// directory, and root.
QStringList ownerSamples()
{
    QStringList names{QStringLiteral("root"), QFileInfo(QDir::homePath()).owner()};
    if (const passwd *entry = ::getpwuid(::geteuid()))
        names << QString::fromLocal8Bit(entry->pw_name);
    return names;
}

} // namespace

void MList::measureColumns()
{
    const QFontMetrics fm(font());
    // The delegate keeps this much room beside a cell's text, and a pixel more at each side of
    // its text rectangle.
    const int margin
        = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    int owner = 0;
    for (const QString &name : ownerSamples())
        owner = qMax(owner, fm.horizontalAdvance(name));
    owner += fm.horizontalAdvance(QStringLiteral(" 777"));
    const int samples[] = {fm.horizontalAdvance(QLocale(QLocale::English).toString(999999999999LL)),
                           owner, fm.horizontalAdvance(QStringLiteral("8888-88-88 88:88"))};
    const QFontMetrics header(horizontalHeader()->font());
    // The header's label and sort arrow need room too.
    const int arrow = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this)
                      + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    vWidths.clear();
    for (int column = 1; column <= 3; ++column) {
        const QString label
            = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
        vWidths << qMax(samples[column - 1] + margin, header.horizontalAdvance(label) + arrow);
    }
    // Name gives way first, down to twenty letters of ordinary text, so that two panels on a
    // laptop screen show Size and Modified too; a narrower panel scrolls sideways.
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 4;
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    iNameMinimum = fm.horizontalAdvance(letters) * 20 / letters.size() + icon + margin;
}

void MList::fitColumns()
{
    if (vWidths.isEmpty())
        measureColumns();
    bFitting = true;
    int rest = viewport()->width();
    for (int column = 1; column <= 3; ++column) {
        setColumnWidth(column, vWidths.at(column - 1));
        if (!isColumnHidden(column))
            rest -= vWidths.at(column - 1);
    }
    setColumnWidth(0, qMax(iNameMinimum, rest));
    bFitting = false;
}

void MList::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        vWidths.clear();
        fitColumns();
    }
}

// A column the user drags keeps its width; Name gives or takes the difference.
void MList::columnResized(int iColumn, int, int iNew)
{
    if (bFitting || iColumn < 1 || iColumn > 3 || vWidths.isEmpty())
        return;
    vWidths[iColumn - 1] = iNew;
    fitColumns();
}

// A new model brings a header with its sections at their default widths.
// A new model also brings the header's sections back in the model's order, all shown. Owner goes
// last: of the three it is the one a narrow panel can spare.
void MList::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    QHeaderView *header = horizontalHeader();
    if (header->count() == 4)
        header->moveSection(header->visualIndex(ColumnOwner), 3);
    for (int column : qAsConst(setHiddenColumns))
        setColumnHidden(column, true);
    fitColumns();
}

// Size, Modified and Owner, in the order shown, each with a check mark while it is shown; the
// choice holds for this list until the program ends.
void MList::showHeaderMenu(const QPoint &pos)
{
    if (!model())
        return;
    QMenu menu;
    menu.setObjectName(QStringLiteral("Columns"));
    for (int column : {ColumnSize, ColumnModified, ColumnOwner}) {
        QAction *action = menu.addAction(model()->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column));
        action->setData(column);
    }
    const QAction *chosen = menu.exec(horizontalHeader()->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    const int column = chosen->data().toInt();
    const bool bHide = !isColumnHidden(column);
    if (bHide)
        setHiddenColumns.insert(column);
    else
        setHiddenColumns.remove(column);
    setColumnHidden(column, bHide);
    fitColumns();
}

QString MList::shownName(const QModelIndex &index)
{
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    return pDelegate->shownText(option, index);
}

// The viewport shrinks when the scroll bar appears; a name that had to be shortened shows whole
// in a tooltip.
bool MList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        fitColumns();
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString name = index.isValid() && index.column() == 0
                             ? model()->data(index, Qt::DisplayRole).toString()
                             : QString();
    if (!name.isEmpty() && shownName(index) != name)
        QToolTip::showText(help->globalPos(), name, viewport(), visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

void MList::nudgeMouse()
{
    xs_nudgeMouse(iNudge);
}

void MList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        emit historyStep(event->button() == Qt::ForwardButton);
        return;
    }
    bClearOnRelease = false;
    const QModelIndex index = indexAt(event->pos());
    // The cursor and the marks stay where they are.
    if (event->button() == Qt::MiddleButton) {
        if (index.isValid())
            emit middleClicked(index);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        ptDragStart = event->pos();
        if (index.isValid())
            pressMarks(index, event->modifiers());
    }
    QTableView::mousePressEvent(event);
    if (index.isValid())
        pView->cursorMovedByUser();
}

// A click makes the row current and clears the marks, Ctrl+click toggles the row's mark,
// Shift+click marks from the current row to the clicked one.
void MList::pressMarks(const QModelIndex &index, Qt::KeyboardModifiers modifiers)
{
    const int from = currentIndex().isValid() ? currentIndex().row() : index.row();
    if (modifiers & Qt::ControlModifier)
        toggleMark(index.row());
    else if (modifiers & Qt::ShiftModifier)
        markRows(from, index.row());
    else if (selectionModel()->isRowSelected(index.row(), rootIndex()))
        bClearOnRelease = true;
    else
        clearSelection();
}

void MList::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (bClearOnRelease && event->button() == Qt::LeftButton)
        clearSelection();
    bClearOnRelease = false;
}

// A left-button move starts the drag at once; the list has no drag selection and no hover.
void MList::mouseMoveEvent(QMouseEvent *event)
{
    if (!xs_isDragGesture(event, ptDragStart))
        return;
    auto *nudge = new QTimer(this);
    connect(nudge, &QTimer::timeout, this, &MList::nudgeMouse);
    indexLastDrop = QPersistentModelIndex();
    // The press on a marked row kept the marks for this drag.
    bClearOnRelease = false;
    const QList<QByteArray> sources = dragSources();
    emit dragStarted(sources);
    xs_execDrag(this, sources, nudge);
}

// The marked rows in the order they were marked, or the current row; ".." is never a source.
QList<QByteArray> MList::dragSources() const
{
    QList<QByteArray> sources;
    const QModelIndexList rows = pView->commandRows();
    for (const QModelIndex &row : rows)
        sources.append(pView->listModel()->localPath(row));
    return sources;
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
    const bool intoRow = index.isValid() && pView->listModel()->isDir(index);
    pView->gotDrop(action,
                   intoRow ? pView->listModel()->localPath(index)
                           : NameBytes::fromShown(pView->currentFolder()),
                   xs_dragSources(event->mimeData()));
}
