#include "mtree.h"

#include "mpanel.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"

MTree::MTree(MPanel *parent)
    : QTreeView(parent)
    , pDelegate(new myDelegate)
    , pPanel(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(false);
    setIndentation(15);
    setItemDelegate(pDelegate);
}

MTree::~MTree()
{
    delete pDelegate;
}

// A new model brings a new selection model, so this is needed after every setModel.
void MTree::startChangeWatcher()
{
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MTree::currentRowChanged);
}

void MTree::currentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    pPanel->indexTree = current;
    pPanel->csCurrent = pPanel->pTreeModel->filePath(current);
    pPanel->treeRowChanged(pPanel->csCurrent);
}

void MTree::resizeEvent(QResizeEvent *event)
{
    // The base class brings the scroll range up to date, which a change of height alone needs.
    QTreeView::resizeEvent(event);
    resizeColumnToContents(0);
}

// No branch lines and no expand or collapse indicators.
void MTree::drawBranches(QPainter *, const QRect &, const QModelIndex &) const {}
