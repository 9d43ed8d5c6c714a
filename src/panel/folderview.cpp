// SPDX-License-Identifier: GPL-2.0-or-later
#include "folderview.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "archivecommands.h"
#include "archivelisting.h"
#include "checksum.h"
#include "detachedprocess.h"
#include "dialogfilesize.h"
#include "dialognewdir.h"
#include "findfiles.h"
#include "jobcenter.h"
#include "jobqueue.h"
#include "listingmodels.h"
#include "listingsource.h"
#include "localsource.h"
#include "location.h"
#include "mcopy.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "mproperties.h"
#include "mquicksearch.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "rename.h"
#include "searchsource.h"
#include "searchstatus.h"
#include "sortarrowstyle.h"
#include "transferjob.h"
#include "trashcan.h"
#include "uiglobal.h"
#include "viewerwindow.h"

namespace {

bool isWithin(const QString &path, const QString &dir);

// Following links, as the list does when it enters one.
bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A configured program for the file's suffix comes before opening it as an archive: a document
// that is a zip inside is opened as the document.
bool hasAssociation(const QByteArray &path)
{
    const QByteArray name = NameBytes::fileName(path);
    const int dot = name.lastIndexOf('.');
    return dot >= 0 && gmFileAssn.contains(QString::fromUtf8(name.mid(dot + 1)).toLower());
}

} // namespace

FolderView::FolderView(const Location &where, QWidget *parent,
                       std::shared_ptr<ListingModels> models, bool bBackground)
    : QFrame(parent)
    , pModels(models ? std::move(models) : std::make_shared<ListingModels>())
    , pJobGuard(new QObject(this))
    , csScheme(where.scheme())
    , iSortColumn(where.sortColumn())
    , order(where.sortOrder())
    , bShowDotFiles(where.showsDotFiles())
    , bWaiting(bBackground)
{
    if (csScheme == SearchSource::schemeName()) {
        baSearchRoot = where.rootLimit().isEmpty() ? where.folder() : where.rootLimit();
        search = SearchSource::definedSearch(baSearchRoot);
    }
    newTreeModel();
    newListModel();
    setupBars();
    setupFilter();
    setupStatusBar();
    setupViews();
    setupSplitter();
    const int w = pSplitter->width();
    pTree->header()->setMinimumWidth(w * 3 / 10);
    pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &FolderView::headerClicked);
    connect(pTree, &QTreeView::doubleClicked, this, &FolderView::on_TreeView_DoubleClicked);
    connect(pList, &QTableView::doubleClicked, this, &FolderView::on_ListView_DoubleClicked);
    connect(pTree, &QWidget::customContextMenuRequested, this, &FolderView::ShowContextMenuTree);
    connect(pList, &QWidget::customContextMenuRequested, this, &FolderView::ShowContextMenuList);
    start(where);
}

// The tree is rooted at the location's root limit, or at its folder when that lies elsewhere,
// and goes down to its folder; the history comes
// along as it was, with the cursor back on the row it had.
void FolderView::start(const Location &where)
{
    const QString folder = NameBytes::display(where.folder());
    const QString limit = NameBytes::display(where.rootLimit());
    const QString root
        = !limit.isEmpty() && (folder == limit || isWithin(folder, limit)) ? limit : folder;
    resumeArchive(where.rootLimit());
    bHistoryStep = true;
    setTreeRoot(root);
    pTree->resizeColumnToContents(0);
    if (folder != root) {
        if (canShow(where.folder()))
            goTo(folder, QString());
        else
            goToExistingParent(folder);
    }
    bHistoryStep = false;
    locHistory = where;
    if (NameBytes::fromShown(pListModel->rootPath()) != where.folder())
        locHistory.enter(NameBytes::fromShown(pListModel->rootPath()));
    if (!where.rowToRestore().isEmpty())
        pointCursorAt(NameBytes::display(where.rowToRestore()));
    if (!where.filter().isEmpty()) {
        pFilter->setText(where.filter());
        pFilter->show();
        layoutChildren();
    }
}

Location FolderView::location() const
{
    Location where = locHistory;
    where.setScheme(csScheme);
    // A row still awaited is the one the tab is on as soon as its folder is read.
    where.enter(where.folder(),
                NameBytes::fromShown(csWantedCursor.isEmpty() ? currentName() : csWantedCursor));
    where.setRootLimit(NameBytes::fromShown(csRootPath));
    where.setFilter(pFilter->isVisible() ? pFilter->text() : QString());
    where.setSort(iSortColumn, order);
    where.setShowDotFiles(bShowDotFiles);
    return where;
}

namespace {

// The folders the views showed in this run, newest first; never saved.
QStringList &recentList()
{
    static QStringList folders;
    return folders;
}

} // namespace

QStringList FolderView::recentFolders()
{
    return recentList();
}

void FolderView::rememberRecent(const QString &path)
{
    const int kept = 20;
    QStringList &folders = recentList();
    folders.removeAll(path);
    folders.prepend(path);
    while (folders.size() > kept)
        folders.removeLast();
}

MPanel *FolderView::panel() const
{
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *owner = qobject_cast<MPanel *>(up))
            return owner;
    }
    return nullptr;
}

void FolderView::showDrive(const QString &root)
{
    if (opensElsewhere(root))
        return;
    setTreeRoot(root);
    pList->setFocus(Qt::MouseFocusReason);
}

void FolderView::setFillLevel(const QString &text)
{
    csFillLevel = text;
    if (showsFillLevel())
        pStatusLeft->setText(csFillLevel);
}

void FolderView::setActive(bool bActive)
{
    pNavBar->setActive(bActive);
    pList->setActivePanel(bActive);
}

void FolderView::focusList(Qt::FocusReason reason)
{
    pList->setFocus(reason);
}

// The models have no parent object. The views go first so that none of them is left showing a
// model that is already gone.
FolderView::~FolderView()
{
    delete pJobGuard;
    delete pSplitter;
    disconnect(pListModel, nullptr, this, nullptr);
    shareList.reset();
    delete pTreeModel;
}

void FolderView::setupBars()
{
    pNavBar = new MNavBar(this);
    connect(pNavBar, &MNavBar::folderPressed, this, &FolderView::navFolderPressed);
    pNavBar->show();
    pNavBar->setGeometry(0, 0, width(), giNavBarHeight);
}

void FolderView::treeFolderChanged(const QModelIndex &index)
{
    indexTree = index;
    pTreeModel->setOpenFolder(index);
    if (bTreeOnly)
        return;
    const QString path = pTreeModel->filePath(index);
    if (bLocked && !bFollowing && opensElsewhere(path)) {
        // The tree's row goes back to the locked folder once the view is out of this signal.
        QTimer::singleShot(0, this, [this] { setTreePath(pListModel->rootPath()); });
        return;
    }
    csCurrent = path;
    // The row back on the locked folder: nothing to read again.
    if (bLocked && !bFollowing && path == pListModel->rootPath())
        return;
    treeRowChanged(csCurrent);
}

// A locked tab stays on its folder: another one it is asked to enter opens in a new tab, inside
// the archive it shows or out of it.
bool FolderView::opensElsewhere(const QString &path)
{
    if (!bLocked || path == pListModel->rootPath())
        return false;
    emit openTabWanted(locationAt(path), false);
    return true;
}

// A folder row of any view is a folder of the disk, also among search results, unless it lies
// in an archive; then the new tab's tree is rooted at the archive.
Location FolderView::locationAt(const QString &path) const
{
    const QByteArray archive = archiveOf(NameBytes::fromShown(path));
    Location where(NameBytes::fromShown(path),
                   archive.isEmpty() ? LocalSource::schemeName() : ArchiveListing::schemeName());
    if (!archive.isEmpty())
        where.setRootLimit(archive);
    else if (path == csRootPath || isWithin(path, csRootPath))
        where.setRootLimit(NameBytes::fromShown(csRootPath));
    else
        where.setRootLimit(NameBytes::fromShown(path));
    where.setSort(iSortColumn, order);
    where.setShowDotFiles(bShowDotFiles);
    return where;
}

void FolderView::setLocked(bool bLock)
{
    bLocked = bLock;
}

void FolderView::navFolderPressed(const QString &path)
{
    if (opensElsewhere(path))
        return;
    // Above the tree's root the tree is rooted there.
    if (path.length() < csRootPath.length()) {
        showFolder(path, false);
    } else {
        csCurrent = path;
        treeRowChanged(path);
    }
    pList->setFocus(Qt::MouseFocusReason);
}

void FolderView::setupFilter()
{
    pFilter = new QLineEdit(this);
    pFilter->setObjectName(QStringLiteral("Filter"));
    pFilter->setPlaceholderText(QStringLiteral("Filter"));
    pFilter->hide();
    pFilter->installEventFilter(this);
    connect(pFilter, &QLineEdit::textChanged, this, &FolderView::filterChanged);
}

void FolderView::setupStatusBar()
{
    pStatusBar = new QStatusBar(this);
    pStatusBar->show();
    pStatusLeft = new QLabel(pStatusBar);
    pStatusLeft->setObjectName(QStringLiteral("StatusBar"));
    pStatusRight = new QLabel(pStatusBar);
    pStatusRight->setObjectName(QStringLiteral("StatusBar"));
}

// Both panels: a job may have filled or emptied either one's file system.
void FolderView::probePanels()
{
    for (MPanel *each : {gwPanel1, gwPanel2, panel()}) {
        if (each)
            each->probe();
    }
}

bool FolderView::showsFillLevel() const
{
    return !pList->hasFocus() && !(pQuickSearch && pQuickSearch->hasFocus());
}

void FolderView::setupViews()
{
    pTree = new MTree(this);
    connect(pTree, &MTree::folderChanged, this, &FolderView::treeFolderChanged);
    connect(pTree, &MTree::historyStep, this, &FolderView::stepHistory);
    pTree->setModel(pTreeModel);
    pTree->setAlternatingRowColors(true);
    pTree->header()->hide();
    hideTreeDetails();
    pTree->show();
    pList = new MList(this);
    connect(pList, &MList::historyStep, this, &FolderView::stepHistory);
    connect(pList, &MList::middleClicked, this, &FolderView::listMiddleClicked);
    pList->setModel(pListModel);
    pList->setAlternatingRowColors(true);
    pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pList->horizontalHeader()->setHighlightSections(false);
    pList->horizontalHeader()->setSortIndicatorShown(true);
    pList->horizontalHeader()->setStyle(new SortArrowStyle(pList->horizontalHeader()));
    pList->horizontalHeader()->setSortIndicator(iSortColumn, order);
    pList->verticalHeader()->hide();
    // The header clamps its default size to its minimum, which the style puts above 18.
    pList->verticalHeader()->setMinimumSectionSize(18);
    pList->verticalHeader()->setDefaultSectionSize(18);
    pList->setShowGrid(false);
    pList->show();
    pQuickSearch = new MQuickSearch(pList);
    connect(pQuickSearch, &MQuickSearch::openRequested, this, &FolderView::openCurrent);
}

void FolderView::setupSplitter()
{
    pSplitter = new QSplitter(this);
    pSplitter->addWidget(pTree);
    pSplitter->addWidget(pList);
    pSplitter->setHandleWidth(1);
    pSplitter->show();
    const int w = pSplitter->width();
    pSplitter->setSizes({w * 3 / 10, w * 7 / 10});
}

void FolderView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void FolderView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!bWaiting)
        return;
    bWaiting = false;
    pModels->start(pTreeModel);
    pModels->start(pListModel);
}

void FolderView::layoutChildren()
{
    const int w = width();
    const int h = height();
    const int n = giNavBarHeight;
    const int s = giStatusBarHeight;
    const int f = pFilter->isVisible() ? giNavBarHeight : 0;
    pSplitter->setGeometry(0, n, w, h - s - n - f);
    pFilter->setGeometry(2, h - s - f, w - 4, f);
    pNavBar->setGeometry(0, 0, w, n);
    pStatusBar->setGeometry(2, h - s, w - 4, s);
    const int sw = pStatusBar->width();
    pStatusLeft->setGeometry(10, 1, sw / 3, s);
    pStatusRight->setGeometry(sw / 3, 1, 2 * sw / 3, s);
}

// A scheme no source reads yet is shown as the local folder of its path.
std::unique_ptr<ListingSource> FolderView::makeSource() const
{
    if (search)
        SearchSource::defineSearch(baSearchRoot, *search);
    std::unique_ptr<ListingSource> source = ListingSource::create(csScheme);
    if (!source)
        source = std::make_unique<LocalSource>();
    return source;
}

void FolderView::newTreeModel()
{
    delete pTreeModel;
    pTreeModel = new myFileSystemModel(makeSource());
    pTreeModel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDot
                          | QDir::NoDotDot);
    pTreeModel->setColumns(1);
    pTreeModel->setShowDotFiles(bShowDotFiles);
    if (bWaiting)
        pModels->wait(pTreeModel);
    connect(pTreeModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &FolderView::treeRowsAboutToGo);
}

// A local folder shown unfiltered is shared with the window's other views of it in the same
// order; fresh wants it read anew.
void FolderView::newListModel(const QString &path, bool bFresh)
{
    if (pListModel)
        disconnect(pListModel, nullptr, this, nullptr);
    const bool filtered = pFilter && !pFilter->text().isEmpty();
    const bool shareable = csScheme == QLatin1String("file") && !filtered && !path.isEmpty();
    ListingModels::Share share;
    if (shareable)
        share = pModels->shared(NameBytes::fromShown(path), iSortColumn, order, bShowDotFiles,
                                bFresh, pListModel);
    if (!share) {
        auto *model = new myFileSystemModel(makeSource());
        model->setFilter(QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System
                         | QDir::NoDot);
        model->setColumns(4);
        model->setShowDotFiles(bShowDotFiles);
        // Before the read, which then sorts in this order once.
        model->sort(iSortColumn, order);
        share = pModels->adopt(model, shareable, bWaiting);
    } else if (!bWaiting) {
        pModels->start(share.get());
    }
    // A new shape of the folder shown comes from the rows at hand rather than a blank list.
    if (bReshaping && pListModel && !pListModel->isLoading() && shareList.use_count() > 1
        && share.use_count() == 1 && pListModel->rootPath() == path)
        shareSeed = shareList;
    shareList.swap(share);
    pListModel = shareList.get();
    connect(pListModel, &myFileSystemModel::directoryLoaded, this,
            &FolderView::listDirectoryLoaded);
    connect(pListModel, &myFileSystemModel::totalsChanged, this, &FolderView::listDirectoryLoaded);
    connect(pListModel, &myFileSystemModel::rootPathRemoved, this, &FolderView::listRootRemoved);
    if (auto *search = qobject_cast<SearchSource *>(pListModel->source()))
        connect(search, &SearchSource::progressed, this, &FolderView::followSearch);
    connect(pListModel, &QAbstractItemModel::rowsInserted, this, &FolderView::listRowsInserted);
    connect(pListModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &FolderView::listRowsAboutToGo);
    connect(pListModel, &QAbstractItemModel::rowsRemoved, this, &FolderView::listRowsGone);
    connect(pListModel, &myFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        if (loaded == pListModel->rootPath())
            setWantedMarks.clear();
    });
}

// The tree would otherwise make a sibling of a removed current directory current, and the
// list would follow it there. Where the panel goes is decided once the round of changes is
// applied: the folder may have been made again at once, and the tree gets its row back.
void FolderView::treeRowsAboutToGo(const QModelIndex &parent, int first, int last)
{
    QModelIndex current = pTree->currentIndex();
    while (current.isValid() && current.parent() != parent)
        current = current.parent();
    if (!current.isValid() || current.row() < first || current.row() > last)
        return;
    const QString gone = pTreeModel->filePath(current);
    bTreeOnly = true;
    if (parent.isValid() && parent != pTree->rootIndex())
        pTree->selectionModel()->setCurrentIndex(parent, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
    QTimer::singleShot(0, this, [this, gone] {
        bTreeOnly = false;
        const QString shown = pListModel->rootPath();
        if (shown == gone || isWithin(shown, gone))
            goToExistingParent(shown);
    });
}

// The model is still sending its signal, and a change of directory replaces it: the move
// waits for the event loop.
void FolderView::listRootRemoved(const QString &path)
{
    const QPointer<myFileSystemModel> model(pListModel);
    QTimer::singleShot(0, this, [this, model, path] {
        if (model == pListModel && pListModel->rootPath() == path)
            goToExistingParent(path);
    });
}

// The list that saw its folder go is stale even where a folder of that name is back, so it is
// always read anew. Above the tree's root the tree is rooted at the folder found.
void FolderView::goToExistingParent(const QString &path)
{
    // A folder that went takes a locked tab along too.
    const QScopedValueRollback<bool> following(bFollowing, true);
    QString dir = path;
    while (dir != QLatin1String("/") && !isFolder(NameBytes::fromShown(dir)))
        dir = xs_UpOneLevel(dir);
    showFolder(dir, true);
}

void FolderView::showTypedFolder(const QString &dir)
{
    if (opensElsewhere(dir))
        return;
    if ((baArchive.isEmpty() || !insideArchive(dir))
        && enterArchiveAt(NameBytes::fromShown(dir), QString()))
        return;
    if (dir != csRootPath && !isWithin(dir, csRootPath)) {
        QString drive;
        for (const LSDRIVE &each : qAsConst(gstDrives)) {
            const QString root = QDir::cleanPath(each.csRoot);
            if ((dir == root || isWithin(dir, root)) && root.size() > drive.size()
                && QFileInfo(root).isDir())
                drive = root;
        }
        if (!drive.isEmpty())
            setTreeRoot(drive);
    }
    showFolder(dir, false);
}

void FolderView::showFolder(const QString &dir, bool bFresh)
{
    if (!baArchive.isEmpty() && !insideArchive(dir)) {
        leaveArchive(dir, QString());
        return;
    }
    if (dir != csRootPath && !isWithin(dir, csRootPath)) {
        setTreeRoot(dir);
        return;
    }
    const QPointer<myFileSystemModel> before(pListModel);
    csCurrent = dir;
    setTreePath(dir);
    if (pListModel == before && (bFresh || pListModel->rootPath() != dir))
        treeRowChanged(dir);
}

void FolderView::setTreeRoot(QString path)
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
    pTreeModel->setOpenFolder(indexTree);
    pTree->expand(indexTree);
    csCurrent = csRootPath;
    // The tree's new current row shows the root in the list, unless a removal holds the list.
    const QPointer<myFileSystemModel> before(pListModel);
    setTreePath(csRootPath);
    if (pListModel == before)
        treeRowChanged(csRootPath);
}

// A path the tree has no row for leaves its current row as it is.
void FolderView::setTreePath(QString path)
{
    const QModelIndex index = pTreeModel->index(path);
    if (index.isValid())
        pTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Rows);
}

// The focus stays where the user put it: a change of folder never moves it, nor the active panel.
void FolderView::treeRowChanged(QString path)
{
    recordVisit(path);
    // The same folder read again keeps its cursor's name and its marks.
    QString cursor = csNextCursor;
    csNextCursor.clear();
    QSet<QString> marks;
    const bool bAgain = pListModel->rootPath() == path;
    if (bAgain) {
        if (cursor.isEmpty())
            cursor = currentName();
        marks = markedNames();
    } else {
        setFilterHidden.clear();
    }
    newListModel(path, bAgain && !bReshaping);
    giveModel(pList, pListModel);
    pList->horizontalHeader()->setSortIndicator(iSortColumn, order);
    csWantedCursor = cursor;
    setWantedMarks = marks;
    pList->setRootIndex(pListModel->setRootPath(path));
    if (shareSeed) {
        pListModel->seedFrom(*shareSeed);
        shareSeed.reset();
    }
    // Rows the model had at hand came before the list was rooted at them.
    const int rows = pListModel->rowCount(pList->rootIndex());
    if (rows > 0)
        listRowsInserted(pList->rootIndex(), 0, rows - 1);
    // Another view's model may have read the folder already.
    if (!pListModel->isLoading()) {
        setWantedMarks.clear();
        listDirectoryLoaded(pListModel->rootPath());
    }
    pTree->scrollTo(pTreeModel->index(path), QAbstractItemView::EnsureVisible);
    pNavBar->SetNavBar(path);
    setLastPath(NameBytes::fromShown(path));
    emit probeWanted();
    listSelectionChanged();
    pListModel->setFilterText(pFilter->text());
    emit folderChanged(path);
}

// Every folder shown joins the history, with the row the cursor was on in the one left, unless
// the history itself is stepping there.
void FolderView::recordVisit(const QString &path)
{
    rememberRecent(path);
    const QByteArray folder = NameBytes::fromShown(path);
    if (!locHistory.isValid())
        locHistory = Location(folder);
    else if (!bHistoryStep)
        locHistory.enter(folder, NameBytes::fromShown(currentName()));
}

// Alt+Left and Alt+Right: the folder before or after in this panel's history, with the cursor
// on the row it had there; a folder gone since is left for the nearest one that still exists.
void FolderView::stepHistory(bool bForward)
{
    goToVisit(locHistory.visitIndex() + (bForward ? 1 : -1));
}

// A locked tab keeps its place in its history and opens the visit in a new tab. A visit on the
// other side of an archive's edge leaves or enters the archive, as Backspace and Return do.
void FolderView::goToVisit(int n)
{
    if (n < 0 || n >= locHistory.history().size() || n == locHistory.visitIndex())
        return;
    if (opensElsewhere(NameBytes::display(locHistory.history().at(n).folder)))
        return;
    locHistory.goToVisit(n, NameBytes::fromShown(currentName()));
    const QByteArray target = locHistory.folder();
    const QString folder = NameBytes::display(target);
    const QString row = NameBytes::display(locHistory.rowToRestore());
    bHistoryStep = true;
    if (!baArchive.isEmpty() && !insideArchive(folder) && isFolder(target))
        leaveArchive(folder, row);
    else if (canShow(target))
        goTo(folder, row);
    else if (!enterArchiveAt(target, row))
        goToExistingParent(folder);
    bHistoryStep = false;
}

void FolderView::collapseChildren(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int rows = pTreeModel->rowCount(index);
    for (int row = 0; row < rows; ++row)
        collapseChildren(pTreeModel->index(row, 0, index));
    if (pTree->isExpanded(index))
        pTree->collapse(index);
}

// The tree's folder only while the tree has the focus; otherwise what the list shows as marked,
// or its current row. The counts are the marks'.
void FolderView::getSelection()
{
    slSelection.clear();
    iSelCount = 0;
    iSelBytes = 0;
    if (pTree->hasFocus()) {
        slSelection.append(NameBytes::fromShown(csCurrent));
        return;
    }
    const QModelIndexList marked = pList->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : marked) {
        if (pListModel->localName(row) == "..")
            continue;
        ++iSelCount;
        iSelBytes += pListModel->size(row);
    }
    const QModelIndexList rows = commandRows();
    for (const QModelIndex &row : rows)
        slSelection.append(pListModel->localPath(row));
}

QModelIndexList FolderView::commandRows() const
{
    QModelIndexList rows;
    const QModelIndexList marked = pList->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : marked) {
        if (pListModel->data(row, Qt::DisplayRole).toString() != QLatin1String(".."))
            rows << row;
    }
    const QModelIndex current = pList->currentIndex();
    if (rows.isEmpty() && current.isValid()) {
        const QModelIndex name = current.sibling(current.row(), 0);
        if (pListModel->data(name, Qt::DisplayRole).toString() != QLatin1String(".."))
            rows << name;
    }
    return rows;
}

// A new folder's rows come in batches: each batch is looked at once, for the row awaited and
// for marks to restore, and the first row is current until then.
void FolderView::listRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent != pList->rootIndex())
        return;
    if (!setWantedMarks.isEmpty())
        markNames(setWantedMarks, first, last);
    for (int row = first; row <= last && !csWantedCursor.isEmpty(); ++row) {
        if (pListModel->fileName(pListModel->index(row, 0, parent)) == csWantedCursor) {
            csWantedCursor.clear();
            pList->moveCursorTo(row, false, false);
        }
    }
    if (!pList->currentIndex().isValid())
        pList->moveCursorTo(0, false, false);
}

// When the current row goes, the row that followed the removed ones takes the cursor; the
// selection model alone would give it to the row above.
void FolderView::listRowsAboutToGo(const QModelIndex &parent, int first, int last)
{
    const QModelIndex current = pList->currentIndex();
    const bool bCurrentGoes = parent == pList->rootIndex() && current.isValid()
                              && current.row() >= first && current.row() <= last;
    iFollowRow = bCurrentGoes ? first : -1;
}

void FolderView::listRowsGone(const QModelIndex &parent)
{
    if (iFollowRow < 0 || parent != pList->rootIndex())
        return;
    const int row = iFollowRow;
    iFollowRow = -1;
    pList->moveCursorTo(row, false, false);
}

void FolderView::pointCursorAt(const QString &name)
{
    const QModelIndex root = pList->rootIndex();
    const int rows = pListModel->rowCount(root);
    for (int row = 0; row < rows; ++row) {
        if (pListModel->fileName(pListModel->index(row, 0, root)) == name) {
            csWantedCursor.clear();
            pList->moveCursorTo(row, false, false);
            return;
        }
    }
    csWantedCursor = name;
}

void FolderView::cursorMovedByUser()
{
    csWantedCursor.clear();
}

QString FolderView::currentName() const
{
    const QModelIndex current = pList->currentIndex();
    return current.isValid() ? pListModel->fileName(current.sibling(current.row(), 0)) : QString();
}

QSet<QString> FolderView::markedNames() const
{
    QSet<QString> names;
    const QModelIndexList rows = pList->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : rows)
        names.insert(pListModel->fileName(row));
    return names;
}

// Marks the rows from first to last whose names are given, as one change; returns the names it
// marked.
QSet<QString> FolderView::markNames(const QSet<QString> &names, int first, int last)
{
    QSet<QString> found;
    QItemSelection selection;
    const QModelIndex root = pList->rootIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = pListModel->index(row, 0, root);
        const QString name = pListModel->fileName(index);
        if (name == QLatin1String("..") || !names.contains(name))
            continue;
        found.insert(name);
        selection.select(index, index);
    }
    if (!selection.isEmpty())
        pList->selectionModel()->select(selection,
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return found;
}

void FolderView::listSelectionChanged()
{
    if (showsFillLevel()) {
        pStatusLeft->setText(csFillLevel);
        return;
    }
    getSelection();
    if (!slSelection.isEmpty())
        setLastPath(slSelection.first());
    pStatusLeft->setText(QStringLiteral("Selected %1 file(s), %2")
                             .arg(QString::number(iSelCount), FormatBytes(iSelBytes)));
}

void FolderView::listDirectoryLoaded(QString path)
{
    if (searchSource()) {
        followSearch();
        return;
    }
    qint64 dirs = 0;
    qint64 files = 0;
    qint64 bytes = 0;
    pListModel->getFolderStats(path, dirs, files, bytes);
    pStatusRight->setText(
        QStringLiteral("%1 has %2 dirs, %3 files, %4")
            .arg(path, QString::number(dirs), QString::number(files), FormatBytes(bytes))
        + unwatchedNote());
}

QString FolderView::unwatchedNote() const
{
    const QString reason = pListModel->unwatchedReason();
    return reason.isEmpty() ? QString()
                            : QStringLiteral(" (not watched: ") + reason + QLatin1Char(')');
}

// As Qt's own headers do: another column sorts ascending first, the same one turns round.
void FolderView::headerClicked(int iCol)
{
    const bool same = iCol == iSortColumn;
    order = same && order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    iSortColumn = iCol;
    pList->horizontalHeader()->setSortIndicator(iSortColumn, order);
    reshapeList([this] { pListModel->sort(iSortColumn, order); });
}

// Alone on the model the view changes it in place; else it takes the folder's model in the new
// shape, another view's or a new read, keeping its cursor and marks as a read anew does.
void FolderView::reshapeList(const std::function<void()> &change)
{
    if (shareList.use_count() == 1 || pListModel->rootPath().isEmpty()) {
        change();
        return;
    }
    bReshaping = true;
    treeRowChanged(pListModel->rootPath());
    bReshaping = false;
}

void FolderView::on_TreeView_DoubleClicked(QModelIndex index)
{
    if (bLocked && pTreeModel->filePath(index) != pListModel->rootPath())
        return;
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
void FolderView::giveModel(QAbstractItemView *view, QAbstractItemModel *model)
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
void FolderView::hideTreeDetails()
{
    for (int column = 1; column <= 3; ++column)
        pTree->hideColumn(column);
}

void FolderView::setLastPath(const QByteArray &path)
{
    baLastItem = path;
}

namespace {

QByteArray lastItemOf(const MPanel *panel)
{
    return panel ? panel->currentView()->lastItem() : QByteArray();
}

} // namespace

// The checks, the question and the job's submission run while the source view's drag is still
// running.
void FolderView::gotDrop(Qt::DropAction action, const QByteArray &dest,
                         const QList<QByteArray> &sources)
{
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return;
    // Rows dragged out of an archive are extracted; a move leaves the archive as it is.
    JobCenter *jobs = panel() ? panel()->jobs() : nullptr;
    if (jobs && ArchiveCommands::extract(*jobs, sources, dest) != 0)
        return;
    const bool bCopy = action == Qt::CopyAction;
    if (!refuseInArchive(bCopy ? ActionCopyInto : ActionMoveInto))
        transferInto(bCopy, sources, dest);
}

namespace {

bool isOffered(const QString &csTypes, const QString &csKey, int iDir)
{
    if (iDir != 0)
        return csTypes.contains(QLatin1String("|.|"));
    return csTypes.contains(QLatin1String("|*|")) || csTypes.contains(csKey);
}

bool askYesNo(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, gsProduct, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes)
           == QMessageBox::Yes;
}

// Whether path lies below dir (the root "/" already ends in its separator).
bool isWithin(const QString &path, const QString &dir)
{
    return path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
}

bool isWithin(const QByteArray &path, const QByteArray &dir)
{
    return path.startsWith(dir.endsWith('/') ? dir : dir + '/');
}

// The path with ".", "..", repeated separators and links resolved. A part that does not exist
// yet cannot be resolved on disk, so it is cleaned below its deepest existing ancestor.
QByteArray canonicalPath(const QByteArray &path)
{
    if (path.isEmpty())
        return path;
    const QByteArray absolute = path.startsWith('/')
                                    ? path
                                    : NameBytes::join(QFile::encodeName(QDir::currentPath()), path);
    QList<QByteArray> parts = absolute.split('/');
    parts.removeAll(QByteArray());
    QByteArray resolved("/");
    int i = 0;
    for (; i < parts.size(); ++i) {
        char real[PATH_MAX];
        if (!::realpath(NameBytes::join(resolved, parts.at(i)).constData(), real))
            break;
        resolved = real;
    }
    if (i == parts.size())
        return resolved;
    return NameBytes::cleanPath(NameBytes::join(resolved, parts.mid(i).join('/')));
}

// A source with its folder made canonical; the item itself stays, since a link is copied as
// a link.
QByteArray canonicalItem(const QByteArray &path)
{
    const int cut = path.lastIndexOf('/');
    if (cut < 0 || path == "/")
        return path;
    return NameBytes::join(canonicalPath(NameBytes::parentOf(path)), path.mid(cut + 1));
}

// The panel's own key commands, beside the dispatcher's actions.
enum KeyCommand {
    KeyNone,
    KeyOpen,
    KeyUp,
    KeyView,
    KeyViewBuiltIn,
    KeyEdit,
    KeyCopyOther,
    KeyRefresh,
    KeyMark,
    KeySelectAll,
    KeyFilter,
    KeyPathLine,
    KeyDotFiles,
    KeyOtherPanel,
    KeyQuickSearch,
    KeyBack,
    KeyForward,
    KeyHistoryMenu,
    KeyFolderMenu,
    KeyNewTab,
    KeyCloseTab,
    KeyNextTab,
    KeyPreviousTab,
    KeyNthTab,
    KeyReopenTab,
    KeyOpenInTab,
    KeyOpenInside,
    KeyPack,
};

// How a key was held: the keypad flag says where the key is, not what it means.
enum KeyHold { HoldPlain, HoldShift, HoldCtrl, HoldOther };

KeyHold holdOf(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (m == Qt::NoModifier)
        return HoldPlain;
    if (m == Qt::ShiftModifier)
        return HoldShift;
    return m == Qt::ControlModifier ? HoldCtrl : HoldOther;
}

// The command letters act alone or with Shift only, so that Ctrl and Alt combinations keep
// their desktop meaning. Delete acts however it is held: to the trash, or for good with Shift,
// as on the desktop.
int keyAction(int iKey, Qt::KeyboardModifiers modifiers)
{
    const KeyHold hold = holdOf(modifiers);
    if (iKey == Qt::Key_Delete)
        return modifiers & Qt::ShiftModifier ? ActionDelete : ActionTrash;
    if (hold == HoldCtrl)
        return iKey == Qt::Key_C ? ActionClipboard : ActionNone;
    if (hold == HoldShift && iKey == Qt::Key_F6)
        return ActionRename;
    if (hold == HoldOther || (hold == HoldShift && iKey >= Qt::Key_F1 && iKey <= Qt::Key_F35))
        return ActionNone;
    static const QMap<int, int> actions{
        {Qt::Key_C, ActionCopy},   {Qt::Key_N, ActionNewDir},    {Qt::Key_P, ActionProperties},
        {Qt::Key_R, ActionRename}, {Qt::Key_S, ActionTotalSize}, {Qt::Key_X, ActionExecute},
        {Qt::Key_F6, ActionMove},  {Qt::Key_F7, ActionNewDir},   {Qt::Key_F8, ActionTrash},
    };
    return actions.value(iKey, ActionNone);
}

// The tabs' keys: Ctrl with T, W, Tab and Return, Ctrl+Shift with T and Tab.
KeyCommand tabKeyCommand(int iKey, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (m == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (iKey == Qt::Key_T)
            return KeyReopenTab;
        return iKey == Qt::Key_Backtab || iKey == Qt::Key_Tab ? KeyPreviousTab : KeyNone;
    }
    if (m != Qt::ControlModifier)
        return KeyNone;
    static const QMap<int, KeyCommand> ctrl{{Qt::Key_T, KeyNewTab},
                                            {Qt::Key_W, KeyCloseTab},
                                            {Qt::Key_Tab, KeyNextTab},
                                            {Qt::Key_Return, KeyOpenInTab},
                                            {Qt::Key_Enter, KeyOpenInTab}};
    return ctrl.value(iKey, KeyNone);
}

KeyCommand keyCommand(int iKey, Qt::KeyboardModifiers modifiers)
{
    const KeyHold hold = holdOf(modifiers);
    const KeyCommand tab = tabKeyCommand(iKey, modifiers);
    if (tab != KeyNone)
        return tab;
    if (hold == HoldCtrl) {
        static const QMap<int, KeyCommand> ctrl{{Qt::Key_R, KeyRefresh},
                                                {Qt::Key_A, KeySelectAll},
                                                {Qt::Key_F, KeyFilter},
                                                {Qt::Key_H, KeyDotFiles},
                                                {Qt::Key_L, KeyPathLine},
                                                {Qt::Key_S, KeyQuickSearch},
                                                {Qt::Key_PageDown, KeyOpenInside},
                                                {Qt::Key_PageUp, KeyUp},
                                                {Qt::Key_D, KeyFolderMenu}};
        return ctrl.value(iKey, KeyNone);
    }
    // Alt with 1 to 9 goes to that tab; with another digit or a letter it begins a quick search
    // with it, and the plain letters keep their commands.
    const bool bAlt = (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier;
    if (bAlt && iKey >= Qt::Key_1 && iKey <= Qt::Key_9)
        return KeyNthTab;
    const bool bAlnum
        = (iKey >= Qt::Key_A && iKey <= Qt::Key_Z) || (iKey >= Qt::Key_0 && iKey <= Qt::Key_9);
    if (bAlnum && bAlt)
        return KeyQuickSearch;
    if (bAlt && (iKey == Qt::Key_Left || iKey == Qt::Key_Right))
        return iKey == Qt::Key_Left ? KeyBack : KeyForward;
    if (bAlt && iKey == Qt::Key_Down)
        return KeyHistoryMenu;
    if (iKey == Qt::Key_Backtab && hold == HoldShift)
        return KeyOtherPanel;
    if (iKey == Qt::Key_F3 && hold == HoldShift)
        return KeyViewBuiltIn;
    if (iKey == Qt::Key_F5 && bAlt)
        return KeyPack;
    if (hold != HoldPlain)
        return KeyNone;
    static const QMap<int, KeyCommand> plain{
        {Qt::Key_Return, KeyOpen},    {Qt::Key_Enter, KeyOpen},
        {Qt::Key_Backspace, KeyUp},   {Qt::Key_F3, KeyView},
        {Qt::Key_F4, KeyEdit},        {Qt::Key_F5, KeyCopyOther},
        {Qt::Key_Insert, KeyMark},    {Qt::Key_Space, KeyMark},
        {Qt::Key_Tab, KeyOtherPanel}, {Qt::Key_Backtab, KeyOtherPanel},
    };
    return plain.value(iKey, KeyNone);
}

// The link's own target, one level down, as the user would follow it by hand.
bool isLinkToDirOrLink(const QByteArray &path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    if (n < 0 || size_t(n) >= sizeof target)
        return false;
    QByteArray resolved(target, int(n));
    if (!resolved.startsWith('/'))
        resolved = NameBytes::join(NameBytes::parentOf(path), resolved);
    struct stat st;
    if (::lstat(resolved.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return true;
    return ::stat(resolved.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString baseName(const QByteArray &path)
{
    return NameBytes::display(path == "/" ? path : NameBytes::fileName(path));
}

// The first few names of the items, for the questions about them.
QString nameList(const QList<QByteArray> &paths)
{
    const int shown = 5;
    QStringList names;
    for (const QByteArray &path : paths.mid(0, shown))
        names << baseName(path);
    const QString text = names.join(QStringLiteral(", "));
    return paths.size() > shown ? text + QStringLiteral(", ...") : text;
}

// The names of the items a delete is about, for its question: one name, or the count and the
// first few.
QString itemSummary(const QList<QByteArray> &paths)
{
    if (paths.size() == 1)
        return baseName(paths.first());
    return QStringLiteral("%1 items: ").arg(paths.size()) + nameList(paths);
}

QString transferPrompt(bool bCopy, const QList<QByteArray> &paths)
{
    const QString verb = bCopy ? QStringLiteral("Copy ") : QStringLiteral("Move ");
    if (paths.size() == 1)
        return verb + baseName(paths.first()) + QStringLiteral(" to:");
    return verb + QStringLiteral("%1 items to:").arg(paths.size());
}

} // namespace

void FolderView::ShowContextMenuTree(const QPoint &pos)
{
    const QPoint global = pTree->viewport()->mapToGlobal(pos);
    const QModelIndex index = pTree->indexAt(pos);
    // The right-clicked directory becomes the one the commands work in, while the list keeps
    // showing what it showed.
    indexTree = index;
    csCurrent = pTreeModel->filePath(index);
    baTarget = NameBytes::fromShown(csCurrent);
    const QString name = pTreeModel->data(index, Qt::DisplayRole).toString();
    ShowContextMenu(name, pTreeModel->isDir(index) ? 1 : 0, global);
}

void FolderView::ShowContextMenuList(const QPoint &pos)
{
    const QPoint global = pList->viewport()->mapToGlobal(pos);
    const QModelIndex index = pList->indexAt(pos);
    baTarget = pListModel->localPath(index);
    ShowContextMenu(NameBytes::display(baTarget), pListModel->isDir(index) ? 1 : 0, global);
}

void FolderView::ShowContextMenu(const QString &csName, int iDir, const QPoint &posGlobal)
{
    QString key;
    if (iDir == 0)
        key = csName.mid(csName.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (!key.isEmpty())
        key = QLatin1Char('|') + key + QLatin1Char('|');
    QMenu menu;
    menu.setObjectName(QStringLiteral("Popup"));
    const QList<LSMENU> entries = gstMenu;
    for (const LSMENU &entry : entries) {
        if (entry.iAction == ActionSeparator) {
            menu.addSeparator();
            continue;
        }
        if (!isOffered(entry.csTypes, key, iDir))
            continue;
        QAction *action = menu.addAction(entry.csLabel);
        action->setData(entry.iAction);
        action->setStatusTip(entry.csCommand);
    }
    addArchiveEntries(menu);
    const QAction *openInTab = nullptr;
    if (iDir != 0 && !baTarget.isEmpty() && !baTarget.endsWith("/..")
        && !isLinkToDirOrLink(baTarget))
        openInTab = menu.addAction(QStringLiteral("Open in new tab"));
    const QAction *chosen = menu.exec(posGlobal);
    if (chosen && chosen == openInTab)
        emit openTabWanted(locationAt(NameBytes::display(baTarget)), false);
    else if (chosen && chosen->data().isValid())
        DoAction(chosen->data().toInt(), baTarget, chosen->statusTip());
}

// Alt+Down: the tab's folders, oldest first, the one shown checked; a choice goes there as
// Alt+Left and Alt+Right do.
void FolderView::showHistoryMenu()
{
    QMenu menu;
    menu.setObjectName(QStringLiteral("Popup"));
    const QVector<Location::Visit> &visits = locHistory.history();
    for (int n = 0; n < visits.size(); ++n) {
        QAction *action = menu.addAction(NameBytes::display(visits.at(n).folder));
        action->setCheckable(true);
        action->setChecked(n == locHistory.visitIndex());
        action->setData(n);
    }
    const QAction *chosen = menu.exec(menuPoint());
    if (chosen)
        goToVisit(chosen->data().toInt());
}

// Ctrl+D: the drives, the bookmarks and the folders shown in this run, newest first; a choice
// goes there as a typed path does.
void FolderView::showFolderMenu()
{
    QMenu menu;
    menu.setObjectName(QStringLiteral("Popup"));
    const auto add = [&menu](const QString &text, const QString &path) {
        QAction *action = menu.addAction(text);
        action->setData(path);
        action->setToolTip(path);
    };
    for (const LSDRIVE &drive : qAsConst(gstDrives))
        add(drive.csLabel.isEmpty() ? drive.csRoot : drive.csLabel, drive.csRoot);
    if (!gstBookmarks.isEmpty())
        menu.addSeparator();
    for (const LSBOOKMARK &bookmark : qAsConst(gstBookmarks))
        add(bookmark.csName, bookmark.csPath);
    const QStringList recent = recentFolders();
    if (!recent.isEmpty())
        menu.addSeparator();
    for (const QString &path : recent)
        add(path, path);
    const QAction *chosen = menu.exec(menuPoint());
    if (!chosen)
        return;
    const QString path = chosen->data().toString();
    if (!QFileInfo(path).isDir() && archiveOf(NameBytes::fromShown(path)).isEmpty()) {
        QMessageBox::warning(this, gsProduct, QStringLiteral("No such folder:\n") + path,
                             QMessageBox::Ok);
        return;
    }
    showTypedFolder(path);
    pList->setFocus(Qt::OtherFocusReason);
}

// Below the list's cursor, where the eyes are; the list's top corner when it has none.
QPoint FolderView::menuPoint() const
{
    const QRect row = pList->visualRect(pList->currentIndex());
    const QPoint local = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    return pList->viewport()->mapToGlobal(local);
}

void FolderView::DoAction(int iAction, const QString &csItem, const QString &csCommand)
{
    DoAction(iAction, NameBytes::fromText(csItem), csCommand);
}

void FolderView::DoAction(int iAction, const QByteArray &item, const QString &csCommand)
{
    if (refuseInArchive(iAction))
        return;
    switch (iAction) {
    case ActionProperties:
        runDialog(new MProperties(this, item));
        break;
    case ActionTotalSize:
        runDialog(new DialogFileSize(this, item));
        break;
    case ActionChecksum:
        runDialog(new Checksum(this, item));
        break;
    case ActionNewDir:
        makeFolder();
        break;
    case ActionRename:
        renameItem(item);
        break;
    case ActionCopy:
        if (baArchive.isEmpty())
            transferThroughDialog(true);
        else
            extractThroughDialog();
        break;
    case ActionDelete:
        keepCursorBeside([this] { deleteSelection(); });
        break;
    case ActionSendTo:
    case ActionTerminalEx:
        Launcher(csCommand, item, QByteArray(), csCurrent);
        break;
    case ActionClipboard:
        selectionToClipboard();
        break;
    case ActionCompare:
        Launcher(csCommand, lastItemOf(gwPanel1), lastItemOf(gwPanel2), csCurrent);
        break;
    case ActionExecute:
        // The path is the program: a name with spaces must not be taken for a command line.
        startProgram(item, QList<QByteArray>(), csCurrent);
        break;
    case ActionTerminal:
        Launcher(csCommand, QByteArray(), QByteArray(), csCurrent);
        break;
    case ActionMove:
        keepCursorBeside([this] { transferThroughDialog(false); });
        break;
    case ActionTrash:
        keepCursorBeside([this] { trashSelection(); });
        probePanels();
        break;
    default:
        break;
    }
}

// The new folder takes the cursor when it is made in the folder the list shows.
void FolderView::makeFolder()
{
    DialogNewDir dialog(this, NameBytes::fromShown(csCurrent));
    dialog.exec();
    if (!dialog.createdName().isEmpty() && csCurrent == pListModel->rootPath())
        pointCursorAt(dialog.createdName());
}

void FolderView::renameItem(const QByteArray &item)
{
    Rename dialog(this, item);
    dialog.exec();
    if (!dialog.newName().isEmpty() && NameBytes::parentOf(item) == pListModel->localRootPath())
        pointCursorAt(dialog.newName());
}

// A command that takes rows away leaves the cursor on the row that followed them, at once: the
// next F8 acts there, even before the change on disk has reached the list.
void FolderView::keepCursorBeside(const std::function<void()> &command)
{
    const QModelIndex current = pList->currentIndex();
    const QByteArray path = current.isValid() && !pTree->hasFocus()
                                ? pListModel->localPath(current.sibling(current.row(), 0))
                                : QByteArray();
    const QString follow = followingName();
    MPanel *owner = panel();
    JobQueue *queue = owner && owner->jobs() ? &owner->jobs()->queue() : nullptr;
    const QList<int> before = queue ? queue->jobs() : QList<int>();
    command();
    if (path.isEmpty() || follow.isEmpty())
        return;
    const auto moveIfGone = [this, path, follow] {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0)
            pointCursorAt(follow);
    };
    // A job the command submitted takes the rows when it ends.
    const QList<int> after = queue ? queue->jobs() : QList<int>();
    if (after.size() == before.size()) {
        moveIfGone();
        return;
    }
    const int iJob = after.last();
    auto ended = std::make_shared<QMetaObject::Connection>();
    *ended = connect(queue, &JobQueue::jobFinished, pJobGuard, [iJob, ended, moveIfGone](int iId) {
        if (iId != iJob)
            return;
        disconnect(*ended);
        moveIfGone();
    });
}

// The first row after the current one that the command does not take, else the last one above.
QString FolderView::followingName() const
{
    const QModelIndex current = pList->currentIndex();
    if (!current.isValid())
        return QString();
    QSet<int> going;
    const QModelIndexList rows = commandRows();
    for (const QModelIndex &row : rows)
        going.insert(row.row());
    if (!going.contains(current.row()))
        return QString();
    const QModelIndex root = pList->rootIndex();
    const int count = pListModel->rowCount(root);
    for (int row = current.row() + 1; row < count; ++row) {
        if (!going.contains(row))
            return pListModel->fileName(pListModel->index(row, 0, root));
    }
    for (int row = current.row() - 1; row >= 0; --row) {
        if (!going.contains(row))
            return pListModel->fileName(pListModel->index(row, 0, root));
    }
    return QString();
}

void FolderView::runDialog(QDialog *dialog)
{
    const std::unique_ptr<QDialog> owner(dialog);
    owner->exec();
}

// The job goes to the panel's queue and this returns at once; its window shows how it goes.
void FolderView::runTransfer(int iOperation, const QList<QByteArray> &sources,
                             const QByteArray &dest, bool bAgreed, bool bQueued, bool bAskAtEnd)
{
    MPanel *owner = panel();
    JobCenter *jobs = owner ? owner->jobs() : nullptr;
    if (!jobs)
        return;
    TransferJob job;
    job.op = TransferOp(iOperation);
    job.sources = sources;
    job.destination = dest;
    job.bDeleteAgreed = bAgreed;
    job.bQueued = bQueued;
    job.bAskAtEnd = bAskAtEnd;
    const int iId = jobs->submit(job);
    // What the job changed shows in the fill levels once it has ended.
    auto ended = std::make_shared<QMetaObject::Connection>();
    *ended = connect(&jobs->queue(), &JobQueue::jobFinished, pJobGuard, [this, iId, ended](int id) {
        if (id != iId)
            return;
        disconnect(*ended);
        probePanels();
    });
}

// The one question before a delete or a trip to the trash: what goes, and with the tree focused
// that a whole folder does. Return answers defaultButton.
bool FolderView::askAboutSelection(const QString &csLead, QMessageBox::StandardButton defaultButton)
{
    const bool bTreeFocused = pTree->hasFocus();
    getSelection();
    if (slSelection.isEmpty())
        return false;
    QMessageBox box(QMessageBox::Question, gsProduct,
                    csLead + (bTreeFocused ? csCurrent : itemSummary(slSelection)),
                    QMessageBox::Yes | QMessageBox::No, this);
    if (bTreeFocused)
        box.setInformativeText(QStringLiteral("The folder and everything in it"));
    box.setDefaultButton(defaultButton);
    return box.exec() == QMessageBox::Yes;
}

// A slip of Return must not delete for good: No is the default here, unlike the trash.
void FolderView::deleteSelection()
{
    if (!askAboutSelection(QStringLiteral("Delete permanently:\n"), QMessageBox::No))
        return;
    runTransfer(int(TransferOp::Delete), slSelection, QByteArray(), true);
}

// Each item goes to its trash on its own; one the trash cannot take is named with the reason,
// and a permanent delete of those the user agrees to runs after the others, as one job that
// asks nothing more about them.
void FolderView::trashSelection()
{
    if (!askAboutSelection(QStringLiteral("Move to the trash:\n"), QMessageBox::Yes))
        return;
    QList<QByteArray> permanent;
    for (const QByteArray &path : qAsConst(slSelection)) {
        QString error;
        const TrashCan::Outcome outcome = TrashCan::moveToTrash(path, error);
        if (outcome == TrashCan::Moved)
            continue;
        const QString shown = NameBytes::display(path);
        if (outcome == TrashCan::Refused) {
            QMessageBox::warning(this, gsProduct,
                                 QStringLiteral("Cannot move to the trash:\n") + shown
                                     + QLatin1Char('\n') + error,
                                 QMessageBox::Ok);
            continue;
        }
        QMessageBox box(QMessageBox::Warning, gsProduct,
                        QStringLiteral("Cannot move to the trash:\n") + shown + QLatin1Char('\n')
                            + error,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort, this);
        box.setInformativeText(QStringLiteral("Delete it permanently instead?"));
        box.setDefaultButton(QMessageBox::No);
        const int answer = box.exec();
        if (answer == QMessageBox::Yes)
            permanent << path;
        else if (answer != QMessageBox::No)
            break;
    }
    if (permanent.isEmpty())
        return;
    runTransfer(int(TransferOp::Delete), permanent, QByteArray(), true);
}

void FolderView::selectionToClipboard()
{
    getSelection();
    // The text is for reading; the URLs, which percent-encode the bytes, name the same files
    // when pasted elsewhere.
    QString text;
    QList<QUrl> urls;
    for (const QByteArray &path : qAsConst(slSelection)) {
        text += NameBytes::display(path) + QLatin1Char('\n');
        urls << NameBytes::toUrl(path);
    }
    auto *mime = new QMimeData;
    mime->setText(text);
    mime->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

// The tests compare canonical paths: a destination typed as ../x or /tmp/, dropped on the ".."
// row, or reached through a link would otherwise slip past them and copy a tree into itself.
// False when the transfer must not go ahead; dest is then made canonical.
bool FolderView::mayTransferInto(const QList<QByteArray> &sources, QByteArray &dest)
{
    const QByteArray base = canonicalPath(dest);
    bool bSame = false;
    bool bInside = false;
    for (const QByteArray &source : sources) {
        const QByteArray item = canonicalItem(source);
        const QByteArray target = NameBytes::join(base, NameBytes::fileName(source));
        bSame = bSame || target == item;
        bInside = bInside || isWithin(target, item);
    }
    if (bSame)
        return false;
    if (bInside) {
        refuseSubtree();
        return false;
    }
    dest = base;
    return true;
}

void FolderView::refuseSubtree()
{
    QMessageBox::critical(this, gsProduct,
                          QStringLiteral("I'm sorry Dave, I'm afraid I can't do that.\n"
                                         "The destination is a child of the source"),
                          QMessageBox::Ok);
}

// A drop: the user has not seen where the items go until this question.
void FolderView::transferInto(bool bCopy, const QList<QByteArray> &sources, QByteArray dest)
{
    if (!mayTransferInto(sources, dest))
        return;
    const QString lead = bCopy ? QStringLiteral("Copy selected files to folder: \n\n")
                               : QStringLiteral("Move selected files to folder: \n\n");
    // Started by the user, as a copy from the F5/F6 dialog with its box left checked.
    if (askYesNo(this, lead + NameBytes::display(dest)))
        runTransfer(int(bCopy ? TransferOp::Copy : TransferOp::Move), sources, dest, false, false,
                    true);
}

// One dialog says what goes and holds where to, filled in with the other panel's folder; its OK
// starts the job.
void FolderView::transferThroughDialog(bool bCopy)
{
    getSelection();
    const QList<QByteArray> items = slSelection;
    if (items.isEmpty())
        return;
    const std::unique_ptr<MCopy> dialog(new MCopy(this));
    dialog->preset(transferPrompt(bCopy, items), items.size() == 1 ? QString() : nameList(items),
                   otherDirectory(), csCurrent);
    dialog->exec();
    const QString typed = dialog->csCopyTo;
    if (!typed.isEmpty())
        transferTo(bCopy, items, typed, dialog->bQueue, dialog->askAtEnd());
}

// A folder, a text ending in "/" and a destination of several items mean "into that folder"
// (made when missing); any other path is the one item's new name.
void FolderView::transferTo(bool bCopy, const QList<QByteArray> &items, const QString &typed,
                            bool bQueued, bool bAskAtEnd)
{
    QString text = typed;
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    QByteArray dest = NameBytes::fromShown(text);
    if (!dest.startsWith('/'))
        dest = NameBytes::join(NameBytes::fromShown(csCurrent), dest);
    struct stat st;
    const bool bIntoDir = ::stat(dest.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (items.size() > 1 || typed.endsWith(QLatin1Char('/')) || bIntoDir) {
        // A move into a missing folder would otherwise go into that folder's parent.
        if (mayTransferInto(items, dest) && (bCopy || makeFolder(dest)))
            runTransfer(int(bCopy ? TransferOp::Copy : TransferOp::Move), items, dest, false,
                        bQueued, bAskAtEnd);
        return;
    }
    const QByteArray target = canonicalPath(dest);
    const QByteArray item = canonicalItem(items.first());
    if (target == item)
        return;
    if (isWithin(target, item)) {
        refuseSubtree();
        return;
    }
    runTransfer(int(bCopy ? TransferOp::CopyFileTo : TransferOp::MoveTo), items, target, false,
                bQueued, bAskAtEnd);
}

bool FolderView::makeFolder(const QByteArray &path)
{
    // xs_mkdir makes the folders above a path's last part: the folder itself is one of them here.
    if (xs_mkdir(NameBytes::join(path, "x")) == 0)
        return true;
    const int err = errno;
    QMessageBox::warning(this, gsProduct,
                         QStringLiteral("Error creating directory:\n") + NameBytes::display(path)
                             + QLatin1Char('\n') + QString::fromLocal8Bit(::strerror(err)),
                         QMessageBox::Ok);
    return false;
}

void FolderView::Launcher(const QString &csCommand, const QByteArray &arg1, const QByteArray &arg2,
                          const QString &csWorkDir)
{
    QList<QByteArray> args = NameBytes::fromText(xs_splitCommand(csCommand));
    const QByteArray program = args.isEmpty() ? QByteArray() : args.takeFirst();
    if (!arg1.isEmpty())
        args.append(arg1);
    if (!arg2.isEmpty())
        args.append(arg2);
    startProgram(program, args, csWorkDir);
}

void FolderView::startProgram(const QByteArray &program, const QList<QByteArray> &args,
                              const QString &workDir)
{
    const QString dir = workDir.isEmpty() ? QDir::homePath() : workDir;
    if (DetachedProcess::start(program, args, NameBytes::fromShown(dir)) != 0)
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Failed to start program:\n")
                                  + NameBytes::display(program),
                              QMessageBox::Ok);
}

void FolderView::on_ListView_DoubleClicked(const QModelIndex &index)
{
    const QByteArray path = pListModel->localPath(index);
    // A link to a directory is not entered: the tree shows no links.
    if (isLinkToDirOrLink(path))
        return;
    if (pListModel->isDir(index))
        enterDirectory(pListModel->filePath(index));
    else if (!baArchive.isEmpty())
        panel()->archiveCommands().openCopy(path, gsViewer, false, this);
    else if (!hasAssociation(path) && enterArchive(path))
        return;
    else
        openFile(index, path);
}

void FolderView::openFile(const QModelIndex &index, const QByteArray &path)
{
    baTarget = path;
    const QString name
        = pListModel->data(index.sibling(index.row(), 0), Qt::DisplayRole).toString();
    const QString suffix = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    const QString command = gmFileAssn.value(suffix);
    if (!command.isEmpty()) {
        Launcher(command, path, QByteArray(), QString());
        return;
    }
    // The URL percent-encodes every byte, "#", "?" and "%" among them, which a parsed
    // "file://" text would misread.
    QDesktopServices::openUrl(NameBytes::toUrl(path));
}

// Going up, the folder just left takes the cursor.
void FolderView::enterDirectory(const QString &path)
{
    if (path.endsWith(QLatin1String("/.."))) {
        const QString left = path.left(path.size() - 3);
        const QString parent = xs_UpOneLevel(left.isEmpty() ? QStringLiteral("/") : left);
        const QString name = left.mid(left.lastIndexOf(QLatin1Char('/')) + 1);
        if (opensElsewhere(parent))
            return;
        if (!baArchive.isEmpty() && NameBytes::fromShown(left) == baArchive) {
            leaveArchive(parent, name);
            return;
        }
        // Up from the tree's root the tree is rooted one level higher, up to "/".
        if (parent != csRootPath && !isWithin(parent, csRootPath)) {
            if (parent != left) {
                csNextCursor = name;
                setTreeRoot(parent);
                csNextCursor.clear();
            }
            baTarget = NameBytes::fromShown(csCurrent);
            return;
        }
        goTo(parent, name);
    } else {
        if (opensElsewhere(path))
            return;
        pTree->expand(pTreeModel->index(path, 0));
        goTo(path, QString());
    }
    baTarget = NameBytes::fromShown(csCurrent);
}

// The tree's current row leads there; when it is there already (the path bar moved the list
// alone), the list is moved directly.
void FolderView::goTo(const QString &path, const QString &csCursor)
{
    csNextCursor = csCursor;
    setTreePath(path);
    if (pListModel->rootPath() != path) {
        csCurrent = path;
        treeRowChanged(path);
    }
    csNextCursor.clear();
}

bool FolderView::mykeyPressEvent(QKeyEvent *event)
{
    return runKey(event->key(), event->modifiers());
}

bool FolderView::runKey(int iKey, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (iKey == Qt::Key_F7 && held == Qt::AltModifier) {
        findFiles();
        return true;
    }
    if (iKey == Qt::Key_Escape && held == Qt::NoModifier && pSearchStatus
        && pSearchStatus->isSearching()) {
        pSearchStatus->stop();
        return true;
    }
    const int iAction = keyAction(iKey, modifiers);
    if (iAction != ActionNone) {
        DoAction(iAction, keyTarget(), QString());
        return true;
    }
    switch (keyCommand(iKey, modifiers)) {
    case KeyOpen:
        openCurrent();
        return true;
    case KeyUp:
        enterDirectory(pListModel->rootPath() + QStringLiteral("/.."));
        return true;
    case KeyView:
    case KeyEdit:
        viewOrEdit(iKey == Qt::Key_F4);
        return true;
    case KeyViewBuiltIn:
        if (!baArchive.isEmpty())
            panel()->archiveCommands().openCopy(keyTarget(), QString(), false, this);
        else if (!isFolder(keyTarget()))
            (new ViewerWindow(keyTarget(), window()))->show();
        return true;
    case KeyCopyOther:
        if (baArchive.isEmpty())
            transferThroughDialog(true);
        else
            extractThroughDialog();
        return true;
    case KeyRefresh:
        refreshPanels();
        return true;
    case KeyMark:
        markCurrentRow();
        return true;
    case KeySelectAll:
        selectAllRows();
        return true;
    case KeyFilter:
        showFilter();
        return true;
    case KeyPathLine:
        pNavBar->editPath();
        return true;
    case KeyDotFiles:
        toggleDotFiles();
        return true;
    case KeyOtherPanel:
        return focusOtherPanel();
    case KeyQuickSearch:
        return startQuickSearch(iKey, modifiers);
    case KeyBack:
    case KeyForward:
        stepHistory(iKey == Qt::Key_Right);
        return true;
    case KeyHistoryMenu:
        showHistoryMenu();
        return true;
    case KeyFolderMenu:
        showFolderMenu();
        return true;
    case KeyOpenInside:
        openInsideCurrent();
        return true;
    case KeyPack:
        packThroughDialog();
        return true;
    default:
        return runTabKey(keyCommand(iKey, modifiers), iKey);
    }
}

// The panel decides what the tab keys do with its tabs; the view only asks.
bool FolderView::runTabKey(int iCommand, int iKey)
{
    switch (iCommand) {
    case KeyNewTab:
        emit newTabWanted();
        return true;
    case KeyCloseTab:
        emit closeTabWanted();
        return true;
    case KeyNextTab:
    case KeyPreviousTab:
        emit tabStepWanted(iCommand == KeyNextTab ? 1 : -1);
        return true;
    case KeyNthTab:
        emit tabWanted(iKey - Qt::Key_1);
        return true;
    case KeyReopenTab:
        emit reopenTabWanted();
        return true;
    case KeyOpenInTab:
        return openCurrentInTab(false);
    default:
        return false;
    }
}

// The list's current folder row (not "..", nor a link to a folder, which is never entered), or
// with the tree focused its current folder.
bool FolderView::openCurrentInTab(bool bBackground)
{
    QString folder;
    if (pTree->hasFocus()) {
        folder = pTreeModel->filePath(pTree->currentIndex());
    } else {
        const QModelIndex current = pList->currentIndex();
        if (!current.isValid())
            return false;
        folder = folderOfRow(current.sibling(current.row(), 0));
    }
    if (folder.isEmpty())
        return false;
    emit openTabWanted(locationAt(folder), bBackground);
    return true;
}

QString FolderView::folderOfRow(const QModelIndex &index) const
{
    if (!index.isValid() || !pListModel->isDir(index) || pListModel->localName(index) == "..")
        return QString();
    if (isLinkToDirOrLink(pListModel->localPath(index)))
        return QString();
    return pListModel->filePath(index);
}

void FolderView::listMiddleClicked(const QModelIndex &index)
{
    const QString folder = folderOfRow(index.sibling(index.row(), 0));
    if (!folder.isEmpty())
        emit openTabWanted(locationAt(folder), true);
}

// One item for the commands that act on one: the current row when it is marked, else the first
// marked row as shown; with nothing marked the current row (".." too, the folder above), or the
// tree's folder while the tree has the focus. The row's own path, since after a right-click in
// the tree csCurrent may name another directory than the one the list shows.
QByteArray FolderView::keyTarget() const
{
    QModelIndexList rows = pList->selectionModel()->selectedRows(0);
    const QModelIndex cursor = pList->currentIndex();
    if (rows.isEmpty() && (pTree->hasFocus() || !cursor.isValid()))
        return NameBytes::fromShown(csCurrent);
    if (rows.isEmpty())
        return pListModel->localPath(cursor.sibling(cursor.row(), 0));
    const int current = cursor.row();
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [current](const QModelIndex &row) {
        return row.row() == current;
    });
    if (it != rows.cend())
        return pListModel->localPath(*it);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    return pListModel->localPath(rows.first());
}

void FolderView::openCurrent()
{
    if (pTree->hasFocus()) {
        openTreeRow();
        return;
    }
    const QModelIndex index = pList->currentIndex();
    if (index.isValid() && searchSource())
        showResult(pListModel->localPath(index));
    else if (index.isValid())
        on_ListView_DoubleClicked(index.sibling(index.row(), 0));
}

SearchSource *FolderView::searchSource() const
{
    auto *search = qobject_cast<SearchSource *>(pListModel->source());
    return search && search->root() == pListModel->localRootPath() ? search : nullptr;
}

QString FolderView::searchTitle() const
{
    const SearchSource *search = searchSource();
    return search ? search->title() : QString();
}

const SearchQuery *FolderView::searchQuery() const
{
    const SearchSource *search = searchSource();
    return search ? &search->searchQuery() : nullptr;
}

void FolderView::findFiles()
{
    const auto dialog = std::make_unique<FindFiles>(this, pListModel->localRootPath());
    if (dialog->exec() != QDialog::Accepted || !panel())
        return;
    SearchSource::defineSearch(dialog->root(), dialog->query());
    panel()->openTab(Location(dialog->root(), SearchSource::schemeName()), false);
}

// The status line follows the search from its first count to its last.
void FolderView::followSearch()
{
    SearchSource *search = searchSource();
    if (!search)
        return;
    if (!pSearchStatus)
        pSearchStatus = new SearchStatus(search, pStatusBar, pStatusRight);
    pSearchStatus->update();
}

// A result is shown where it is: its folder in a tab of its own, the cursor on it.
void FolderView::showResult(const QByteArray &path)
{
    if (!panel())
        return;
    FolderView *view = panel()->openTab(Location(NameBytes::parentOf(path)), false);
    view->pointCursorAt(NameBytes::display(NameBytes::fileName(path)));
    view->focusList(Qt::OtherFocusReason);
}

// As a double-click does: the panel's handling first, then the view's own toggle, which a
// rebuilt tree (the root row) no longer has a row for.
void FolderView::openTreeRow()
{
    const QPersistentModelIndex index(pTree->currentIndex());
    if (!index.isValid())
        return;
    const bool bExpanded = pTree->isExpanded(index);
    on_TreeView_DoubleClicked(index);
    if (index.isValid())
        pTree->setExpanded(index, !bExpanded);
}

void FolderView::viewOrEdit(bool bEdit)
{
    const QByteArray path = keyTarget();
    struct stat st;
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    const QString &program = bEdit ? gsEditor : gsViewer;
    if (!baArchive.isEmpty() && !(bEdit && program.isEmpty())) {
        const QModelIndex row = pListModel->index(path);
        if (row.isValid() && !pListModel->isDir(row))
            panel()->archiveCommands().openCopy(path, program, bEdit, this);
        return;
    }
    if (!program.isEmpty()) {
        Launcher(program, path, QByteArray(), csCurrent);
    } else if (bEdit) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("No editor set: add an editor= line to .Quorvel\n")
                                  + NameBytes::display(path),
                              QMessageBox::Ok);
    } else {
        (new ViewerWindow(path, window()))->show();
    }
}

MPanel *FolderView::otherPanel() const
{
    const MPanel *mine = panel();
    MPanel *other = mine == gwPanel1 ? gwPanel2 : gwPanel1;
    return other && other != mine && other->isVisible() && !other->size().isEmpty() ? other
                                                                                    : nullptr;
}

// The directory the other panel's current tab shows, or this view's own in single-panel mode.
QString FolderView::otherDirectory() const
{
    const MPanel *other = otherPanel();
    return other ? other->currentView()->pListModel->rootPath() : pListModel->rootPath();
}

// With one panel shown, Tab goes between its tree and its list instead.
bool FolderView::focusOtherPanel()
{
    MPanel *other = otherPanel();
    if (!other) {
        QWidget *view = pTree->hasFocus() ? static_cast<QWidget *>(pList) : pTree;
        view->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The panels share one window, where this changes nothing; a panel of its own needs it.
    other->activateWindow();
    other->currentView()->pList->setFocus(Qt::TabFocusReason);
    return true;
}

void FolderView::refreshPanels()
{
    QWidget *focus = QApplication::focusWidget();
    const MPanel *mine = panel();
    for (MPanel *each : {gwPanel1, gwPanel2}) {
        if (each) {
            FolderView *view = each->currentView();
            view->treeRowChanged(view->pListModel->rootPath());
        }
    }
    if (!mine || (mine != gwPanel1 && mine != gwPanel2))
        treeRowChanged(pListModel->rootPath());
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

void FolderView::markCurrentRow()
{
    const QModelIndex index = pList->currentIndex();
    if (!index.isValid() || !pList->hasFocus())
        return;
    pList->toggleMark(index.row());
    pList->moveCursorTo(index.row() + 1, false, false);
    cursorMovedByUser();
}

// Every row but "..", which stays on top in every order.
void FolderView::selectAllRows()
{
    pList->markRows(0, pListModel->rowCount(pList->rootIndex()) - 1);
}

// For the panel's two views and every folder it shows later in this run.
void FolderView::toggleDotFiles()
{
    bShowDotFiles = !bShowDotFiles;
    pTreeModel->setShowDotFiles(bShowDotFiles);
    reshapeList([this] { pListModel->setShowDotFiles(bShowDotFiles); });
}

// From the list only: the tree keeps Alt and its own type-ahead.
bool FolderView::startQuickSearch(int iKey, Qt::KeyboardModifiers modifiers)
{
    if (pTree->hasFocus())
        return false;
    const QString typed = modifiers & Qt::AltModifier ? QString(QChar(iKey).toLower()) : QString();
    pQuickSearch->start(typed);
    return true;
}

void FolderView::showFilter()
{
    pFilter->show();
    layoutChildren();
    pFilter->setFocus(Qt::ShortcutFocusReason);
    pFilter->selectAll();
}

// The list takes the keyboard before the line goes: a focused widget that is hidden hands it to
// the next one in the window, which may lie in the other panel.
void FolderView::hideFilter()
{
    pFilter->clear();
    pList->setFocus(Qt::OtherFocusReason);
    pFilter->hide();
    layoutChildren();
}

// The marks outlive the rows the filter hides and come back with them; the cursor keeps its
// name while its row shows.
void FolderView::filterChanged(const QString &text)
{
    const QSet<QString> marks = markedNames() + setFilterHidden;
    const QString cursor = currentName();
    reshapeList([this, &text] { pListModel->setFilterText(text); });
    const int rows = pListModel->rowCount(pList->rootIndex());
    setFilterHidden = marks - markNames(marks, 0, rows - 1);
    if (!cursor.isEmpty())
        pointCursorAt(cursor);
}

// Escape in the filter line clears it; Down and Return hand the narrowed list the keys.
bool FolderView::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the filter line makes its panel the active one, as one into the list does.
    if (watched == pFilter && event->type() == QEvent::FocusIn)
        activate();
    if (watched != pFilter || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Escape) {
        hideFilter();
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
        pList->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void FolderView::activate()
{
    emit activated();
}

// ---- archives as folders ----

// An archive, known by its content, opens as a folder of this tab, its tree rooted at the
// archive; a locked tab opens it in a new one. One archive at a time: one inside another has
// no file to read until extracted.
bool FolderView::enterArchive(const QByteArray &path)
{
    if (!baArchive.isEmpty() || !ArchiveListing::isArchive(path))
        return false;
    if (bLocked) {
        emit openTabWanted(locationAt(NameBytes::display(path)), false);
        return true;
    }
    csSchemeOutside = csScheme;
    csRootOutside = csRootPath;
    csScheme = ArchiveListing::schemeName();
    baArchive = path;
    setTreeRoot(NameBytes::display(path));
    return true;
}

QByteArray FolderView::archiveOf(const QByteArray &path)
{
    QByteArray archive;
    QByteArray inside;
    if (isFolder(path) || !ArchiveListing::split(path, archive, inside)
        || !ArchiveListing::isArchive(archive))
        return QByteArray();
    return archive;
}

// A folder inside an archive the tab is not in: out of the one it is in, if any, and into that
// archive, the cursor on row.
bool FolderView::enterArchiveAt(const QByteArray &folder, const QString &row)
{
    const QByteArray archive = archiveOf(folder);
    if (archive.isEmpty())
        return false;
    const bool bTop = NameBytes::cleanPath(folder) == archive;
    if (!baArchive.isEmpty())
        leaveArchive(NameBytes::display(NameBytes::parentOf(archive)), QString());
    csNextCursor = bTop ? row : QString();
    const bool bEntered = enterArchive(archive);
    csNextCursor.clear();
    if (bEntered && !bTop)
        goTo(NameBytes::display(folder), row);
    return bEntered;
}

// Back on the disk: the tree rooted where it was before the archive when dir lies under that
// root, and the list on dir.
void FolderView::leaveArchive(const QString &dir, const QString &cursor)
{
    baArchive.clear();
    csScheme = csSchemeOutside;
    const bool bUnderRoot = dir == csRootOutside || isWithin(dir, csRootOutside);
    const QString root = bUnderRoot ? csRootOutside : dir;
    csNextCursor = root == dir ? cursor : QString();
    setTreeRoot(root);
    csNextCursor.clear();
    if (root != dir)
        goTo(dir, cursor);
}

// A tab copied from one that shows an archive has its tree rooted at the archive's file; out of
// the archive it shows the disk, whatever scheme it was made with.
void FolderView::resumeArchive(const QByteArray &root)
{
    if (csScheme == ArchiveListing::schemeName())
        csScheme = LocalSource::schemeName();
    struct stat st;
    if (::stat(root.constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || !ArchiveListing::isArchive(root))
        return;
    csSchemeOutside = csScheme;
    csRootOutside = NameBytes::display(NameBytes::parentOf(root));
    csScheme = ArchiveListing::schemeName();
    baArchive = root;
}

// A folder on the disk, or one inside the archive the tab shows.
bool FolderView::canShow(const QByteArray &folder) const
{
    return isFolder(folder) || (!baArchive.isEmpty() && insideArchive(NameBytes::display(folder)));
}

bool FolderView::insideArchive(const QString &dir) const
{
    const QString top = NameBytes::display(baArchive);
    return dir == top || isWithin(dir, top);
}

// An archive is only read here: what would change it, or needs its entries as files on the
// disk, is refused with a word.
bool FolderView::refuseInArchive(int iAction)
{
    static const QSet<int> reading{ActionCopy, ActionClipboard, ActionSeparator, ActionNone};
    if (baArchive.isEmpty() || reading.contains(iAction))
        return false;
    QMessageBox::information(this, gsProduct,
                             QStringLiteral("Archives are read only here; copy (F5) extracts "
                                            "from them:\n")
                                 + NameBytes::display(baArchive),
                             QMessageBox::Ok);
    return true;
}

// Ctrl+PgDn: into the folder or the archive under the cursor.
void FolderView::openInsideCurrent()
{
    const QModelIndex index = pList->currentIndex();
    if (pTree->hasFocus() || !index.isValid())
        return;
    const QModelIndex first = index.sibling(index.row(), 0);
    if (pListModel->isDir(first)) {
        enterDirectory(pListModel->filePath(first));
        return;
    }
    if (baArchive.isEmpty())
        enterArchive(pListModel->localPath(first));
}

// F5 in an archive: the rows chosen are extracted by a job, into the other panel's folder by
// default; the job asks before it replaces anything.
void FolderView::extractThroughDialog()
{
    getSelection();
    const QList<QByteArray> items = slSelection;
    if (items.isEmpty())
        return;
    const std::unique_ptr<MCopy> dialog(new MCopy(this));
    const QString prompt
        = items.size() == 1
              ? QStringLiteral("Extract ") + baseName(items.first()) + QStringLiteral(" to:")
              : QStringLiteral("Extract %1 items to:").arg(items.size());
    dialog->preset(prompt, items.size() == 1 ? QString() : nameList(items), otherDirectory(),
                   otherDirectory());
    dialog->exec();
    QString typed = dialog->csCopyTo;
    if (typed.isEmpty())
        return;
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    const QByteArray dest = NameBytes::fromShown(typed);
    JobCenter *jobs = panel() ? panel()->jobs() : nullptr;
    if (!jobs || !dest.startsWith('/') || (!isFolder(dest) && !makeFolder(dest)))
        return;
    ArchiveCommands::extract(*jobs, items, dest);
}

// Alt+F5 and "Pack...": the chosen items into a new archive in the other panel's folder, its
// format from the name's suffix.
void FolderView::packThroughDialog()
{
    if (refuseInArchive(ActionMove))
        return;
    getSelection();
    const QList<QByteArray> items = slSelection;
    if (items.isEmpty())
        return;
    const QByteArray base = items.size() == 1
                                ? NameBytes::fileName(items.first())
                                : NameBytes::fileName(NameBytes::fromShown(csCurrent));
    QDialog dialog(this);
    dialog.setWindowTitle(gsProduct);
    auto *layout = new QFormLayout(&dialog);
    auto *name = new QLineEdit(
        NameBytes::display(NameBytes::join(NameBytes::fromShown(otherDirectory()), base))
            + QStringLiteral(".zip"),
        &dialog);
    name->setObjectName(QStringLiteral("PackName"));
    name->setMinimumWidth(400);
    auto *level = new QSpinBox(&dialog);
    level->setObjectName(QStringLiteral("PackLevel"));
    level->setRange(-1, 19);
    level->setValue(-1);
    level->setSpecialValueText(QStringLiteral("default"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(QStringLiteral("Pack %1 into (.zip, .7z, .tar.gz, .tar.xz, .tar.zst):")
                       .arg(items.size() == 1 ? baseName(items.first())
                                              : QStringLiteral("%1 items").arg(items.size())),
                   name);
    layout->addRow(QStringLiteral("Level:"), level);
    layout->addRow(buttons);
    name->selectAll();
    if (dialog.exec() != QDialog::Accepted || name->text().isEmpty())
        return;
    QByteArray archive = NameBytes::fromShown(name->text());
    if (!archive.startsWith('/'))
        archive = NameBytes::join(NameBytes::fromShown(otherDirectory()), archive);
    if (JobCenter *jobs = panel() ? panel()->jobs() : nullptr)
        ArchiveCommands::pack(*jobs, items, archive, level->value());
}

// Built in, after the configured entries: "Pack..." on the disk's items, "Test archive" on an
// archive's file or in a tab showing an archive.
void FolderView::addArchiveEntries(QMenu &menu)
{
    const QByteArray target = baTarget;
    const QByteArray archive
        = !baArchive.isEmpty() ? baArchive
          : !target.isEmpty() && !isFolder(target) && ArchiveListing::isArchive(target)
              ? target
              : QByteArray();
    menu.addSeparator();
    if (baArchive.isEmpty())
        connect(menu.addAction(QStringLiteral("Pack...")), &QAction::triggered, this,
                [this] { packThroughDialog(); });
    JobCenter *jobs = panel() ? panel()->jobs() : nullptr;
    if (!archive.isEmpty() && jobs)
        connect(menu.addAction(QStringLiteral("Test archive")), &QAction::triggered, this,
                [jobs, archive] { ArchiveCommands::test(*jobs, archive); });
}
