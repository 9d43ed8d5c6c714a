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
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include "aglobal.h"
#include "mpanel.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"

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
    setTextElideMode(Qt::ElideMiddle);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &MList::columnResized);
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
    pPanel->activate();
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
    // Forty letters of ordinary text read in full; a narrow panel scrolls sideways instead.
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 4;
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    iNameMinimum = fm.horizontalAdvance(letters) * 40 / letters.size() + icon + margin;
}

void MList::fitColumns()
{
    if (vWidths.isEmpty())
        measureColumns();
    bFitting = true;
    int rest = viewport()->width();
    for (int column = 1; column <= 3; ++column) {
        setColumnWidth(column, vWidths.at(column - 1));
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
void MList::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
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
        if (pPanel->pListModel->localName(row) != "..")
            gslDragList.append(pPanel->pListModel->localPath(row));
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
    pPanel->gotDrop(action, intoRow ? pPanel->pListModel->localPath(index)
                                    : NameBytes::fromText(pPanel->csCurrent));
}
