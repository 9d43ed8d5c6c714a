#include "mpanel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QStorageInfo>

#include "aglobal.h"
#include "mdrivebar.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mtree.h"
#include "myfilesystemmodel.h"

MPanel::MPanel(QWidget *parent)
    : QFrame(parent)
{
    newTreeModel();
    newListModel();
    setupBars();
    setupStatusBar();
    setupViews();
    setupSplitter();
    const int w = pSplitter->width();
    setTreeRoot(gstDrives.isEmpty() ? QStringLiteral("/") : gstDrives.first().csRoot);
    pTree->header()->setMinimumWidth(w * 3 / 10);
    pTree->resizeColumnToContents(0);
    pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pList->horizontalHeader(), &QHeaderView::sectionClicked, this, &MPanel::headerClicked);
    connect(pTree, &QTreeView::doubleClicked, this, &MPanel::on_TreeView_DoubleClicked);
}

// The models have no parent object. The views go first so that none of them is left showing a
// model that is already gone.
MPanel::~MPanel()
{
    delete pSplitter;
    delete pListModel;
    delete pTreeModel;
}

void MPanel::setupBars()
{
    pDriveBar = new MDriveBar(this);
    pDriveBar->show();
    pDriveBar->setGeometry(0, 0, width(), giDriveBarHeight);
    pNavBar = new MNavBar(this);
    pNavBar->show();
    pNavBar->setGeometry(0, giDriveBarHeight, width(), giNavBarHeight);
}

void MPanel::setupStatusBar()
{
    pStatusBar = new QStatusBar(this);
    pStatusBar->show();
    pStatusLeft = new QLabel(pStatusBar);
    pStatusLeft->setObjectName(QStringLiteral("StatusBar"));
    pStatusRight = new QLabel(pStatusBar);
    pStatusRight->setObjectName(QStringLiteral("StatusBar"));
}

void MPanel::setupViews()
{
    pTree = new MTree(this);
    pTree->setModel(pTreeModel);
    pTree->setAlternatingRowColors(true);
    pTree->header()->hide();
    hideTreeDetails();
    pTree->show();
    pList = new MList(this);
    pList->setModel(pListModel);
    pList->setAlternatingRowColors(true);
    pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pList->horizontalHeader()->setHighlightSections(false);
    pList->horizontalHeader()->setSortIndicatorShown(true);
    pList->verticalHeader()->hide();
    // The header clamps its default size to its minimum, which the style puts above 18.
    pList->verticalHeader()->setMinimumSectionSize(18);
    pList->verticalHeader()->setDefaultSectionSize(18);
    pList->setShowGrid(false);
    pList->show();
}

void MPanel::setupSplitter()
{
    pSplitter = new QSplitter(this);
    pSplitter->addWidget(pTree);
    pSplitter->addWidget(pList);
    pSplitter->setHandleWidth(1);
    pSplitter->show();
    const int w = pSplitter->width();
    pSplitter->setSizes({w * 3 / 10, w * 7 / 10});
    pTree->pOtherView = pList;
    pList->pOtherView = pTree;
}

void MPanel::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    const int d = giDriveBarHeight;
    const int n = giNavBarHeight;
    const int s = giStatusBarHeight;
    pSplitter->setGeometry(0, d + n, w, h - s - d - n);
    pDriveBar->setGeometry(0, -2, w, d);
    pNavBar->setGeometry(0, d, w, n);
    pStatusBar->setGeometry(2, h - s, w - 4, s);
    const int sw = pStatusBar->width();
    pStatusLeft->setGeometry(10, 1, sw / 3, s);
    pStatusRight->setGeometry(sw / 3, 1, 2 * sw / 3, s);
}

void MPanel::newTreeModel()
{
    delete pTreeModel;
    pTreeModel = new myFileSystemModel(this);
    pTreeModel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDot
                          | QDir::NoDotDot);
    pTreeModel->setColumns(1);
}

void MPanel::newListModel()
{
    delete pListModel;
    pListModel = new myFileSystemModel(this);
    pListModel->setFilter(QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System
                          | QDir::NoDot);
    pListModel->setColumns(4);
    connect(pListModel, &QFileSystemModel::directoryLoaded, this, &MPanel::listDirectoryLoaded);
}

void MPanel::setTreeRoot(QString path)
{
    csRootPath = path;
    newTreeModel();
    pTreeModel->setRootPath(csRootPath);
    giveModel(pTree, pTreeModel);
    hideTreeDetails();
    pTree->startChangeWatcher();
    pTree->reset();
    // The root is an item of the tree's top level, so the tree is rooted one level above it.
    const QString top = csRootPath == QLatin1String("/") ? QString() : xs_UpOneLevel(csRootPath);
    pTree->setRootIndex(pTreeModel->index(top));
    indexTree = pTreeModel->index(csRootPath);
    pTree->expand(indexTree);
    csCurrent = csRootPath;
    setTreePath(csRootPath);
    treeRowChanged(csRootPath);
}

void MPanel::setTreePath(QString path)
{
    pTree->selectionModel()->setCurrentIndex(
        pTreeModel->index(path), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MPanel::treeRowChanged(QString path)
{
    newListModel();
    giveModel(pList, pListModel);
    pList->setRootIndex(pListModel->setRootPath(path));
    pTree->setFocus(Qt::OtherFocusReason);
    pTree->scrollTo(pTreeModel->index(path), QAbstractItemView::EnsureVisible);
    pNavBar->SetNavBar(path);
    setLastPath(path);
    listSelectionChanged();
}

void MPanel::collapseChildren(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int rows = pTreeModel->rowCount(index);
    for (int row = 0; row < rows; ++row)
        collapseChildren(pTreeModel->index(row, 0, index));
    if (pTree->isExpanded(index))
        pTree->collapse(index);
}

void MPanel::getSelection()
{
    slSelection.clear();
    iSelCount = 0;
    iSelBytes = 0;
    if (pTree->hasFocus())
        slSelection.append(csCurrent);
    if (!pList->hasFocus())
        return;
    const QModelIndexList rows = pList->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : rows) {
        if (pListModel->data(row, Qt::DisplayRole).toString() == QLatin1String(".."))
            continue;
        slSelection.append(pListModel->filePath(row));
        ++iSelCount;
        iSelBytes += pListModel->size(row);
    }
}

void MPanel::listSelectionChanged()
{
    if (!pList->hasFocus()) {
        const QStorageInfo storage(csCurrent);
        const qint64 total = storage.bytesTotal();
        // A file system without a size (or none at all) counts as empty, not as 0/0.
        const float used
            = total > 0 ? float(total - storage.bytesFree()) / float(total) * 100.0f : 0.0f;
        pStatusLeft->setText(QStringLiteral("%1: %2 %3% used")
                                 .arg(QString::fromLocal8Bit(storage.device()), FormatBytes(total),
                                      QString::number(double(used), 'f', 2)));
        return;
    }
    getSelection();
    if (!slSelection.isEmpty())
        setLastPath(slSelection.first());
    pStatusLeft->setText(QStringLiteral("Selected %1 file(s), %2")
                             .arg(QString::number(iSelCount), FormatBytes(iSelBytes)));
}

void MPanel::listDirectoryLoaded(QString path)
{
    qint64 dirs = 0;
    qint64 files = 0;
    qint64 bytes = 0;
    pListModel->getFolderStats(path, dirs, files, bytes);
    pStatusRight->setText(
        QStringLiteral("%1 has %2 dirs, %3 files, %4")
            .arg(path, QString::number(dirs), QString::number(files), FormatBytes(bytes)));
}

void MPanel::headerClicked(int iCol)
{
    Qt::SortOrder order = Qt::AscendingOrder;
    if (iSortAscending == 1) {
        iSortAscending = 0;
        order = Qt::DescendingOrder;
    } else {
        iSortAscending = 1;
    }
    pList->horizontalHeader()->setSortIndicator(iCol, order);
    pListModel->sort(iCol, order);
}

void MPanel::on_TreeView_DoubleClicked(QModelIndex index)
{
    const bool expanded = pTree->isExpanded(index);
    indexTree = index;
    csCurrent = pTreeModel->filePath(index);
    if (csCurrent == csRootPath) {
        // Rebuilds the tree from scratch; index belongs to the discarded model from here on.
        setTreeRoot(csRootPath);
        const QModelIndex root = pTreeModel->index(csRootPath);
        if (expanded)
            pTree->expand(root);
        else
            pTree->collapse(root);
    } else if (expanded) {
        // The view's own double-click handling collapses the item after us, so expanding it
        // again later shows one level only.
        collapseChildren(index);
        pTree->expand(index);
    } else {
        pTree->collapse(index);
    }
    pList->clearSelection();
    treeRowChanged(csCurrent);
}

// setModel leaves the view's old selection model alive, and each header makes one of its own
// that the view's replaces at once. With a new list model at every change of directory they
// would pile up for the life of the panel.
void MPanel::giveModel(QAbstractItemView *view, QAbstractItemModel *model)
{
    QItemSelectionModel *old = view->selectionModel();
    view->setModel(model);
    delete old;
    const auto headers = view->findChildren<QHeaderView *>(QString(), Qt::FindDirectChildrenOnly);
    for (QHeaderView *header : headers) {
        const auto unused
            = header->findChildren<QItemSelectionModel *>(QString(), Qt::FindDirectChildrenOnly);
        for (QItemSelectionModel *selection : unused) {
            if (selection != header->selectionModel())
                delete selection;
        }
    }
}

// A new model resets the header's hidden sections, so this follows every setModel of the tree.
void MPanel::hideTreeDetails()
{
    for (int column = 1; column <= 3; ++column)
        pTree->hideColumn(column);
}

void MPanel::setLastPath(const QString &path)
{
    // Crossed over: the first panel's item is gsLastPath2.
    if (this == gwPanel1)
        gsLastPath2 = path;
    else
        gsLastPath1 = path;
}
