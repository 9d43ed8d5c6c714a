// SPDX-License-Identifier: GPL-2.0-or-later
#include "mpanel.h"

#include <sys/stat.h>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTimer>

#include "archivecommands.h"
#include "folderview.h"
#include "listingmodels.h"
#include "mdrivebar.h"
#include "mtabbar.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "searchsource.h"
#include "uiglobal.h"

namespace {

// The most closed tabs kept for reopening; the oldest go first.
const int kMaxClosed = 50;

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A padlock drawn in the palette's text colour: the icon themes are not there everywhere.
QIcon lockIcon(const QPalette &palette)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = palette.color(QPalette::WindowText);
    painter.setPen(QPen(colour, 1.6));
    painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    painter.fillRect(QRectF(3, 7.5, 10, 7.5), colour);
    return QIcon(pixmap);
}

// The theme's magnifier, or one drawn here where the theme has none.
QIcon searchIcon()
{
    static QIcon icon;
    if (!icon.isNull())
        return icon;
    icon = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QApplication::palette().windowText(), 2));
        painter.drawEllipse(QRectF(2, 2, 8, 8));
        painter.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        painter.end();
        icon = QIcon(pixmap);
    }
    return icon;
}

} // namespace

MPanel::MPanel(QWidget *parent, std::shared_ptr<ListingModels> models)
    : QFrame(parent)
    , pModels(models ? std::move(models) : std::make_shared<ListingModels>())
{
    pDriveBar = new MDriveBar(this);
    pDriveBar->setGeometry(0, 0, width(), giDriveBarHeight);
    pDriveBar->show();
    connect(pDriveBar, &MDriveBar::driveChosen, this,
            [this](const QString &root) { currentView()->showDrive(root); });
    setupTabBar();
    pStack = new QStackedWidget(this);
    pStack->show();
    setupProbe();
    Location start(NameBytes::fromShown(firstRoot()));
    start.setRootLimit(start.folder());
    openTab(start, false);
    layoutChildren();
}

// The views go while the panel is whole: what they send as they go finds it still there.
MPanel::~MPanel()
{
    if (gwActivePanel == this)
        gwActivePanel = nullptr;
    // A progress dialog still open is a child of a view and goes with it; what its end calls back
    // is tied to the views' own guards, which go first.
    delete pProbe;
    pShown = nullptr;
    delete pStack;
}

void MPanel::setupTabBar()
{
    pTabBar = new MTabBar(this);
    pTabBar->hide();
    connect(pTabBar, &QTabBar::currentChanged, this, &MPanel::currentTabChanged);
    connect(pTabBar, &MTabBar::closeRequested, this, &MPanel::closeTab);
    connect(pTabBar, &MTabBar::newTabRequested, this, [this] { openCopy(currentView()); });
    connect(pTabBar, &MTabBar::menuRequested, this, &MPanel::showTabMenu);
    connect(pTabBar, &MTabBar::dropped, this, &MPanel::tabDropped);
}

// On a tab: lock or unlock it, close it; anywhere: a new tab, the last closed one back.
void MPanel::showTabMenu(int index, const QPoint &global)
{
    QMenu menu;
    menu.setObjectName(QStringLiteral("Popup"));
    FolderView *view = viewAt(index);
    QAction *lock = nullptr;
    QAction *close = nullptr;
    if (view) {
        lock = menu.addAction(QStringLiteral("Lock"));
        lock->setCheckable(true);
        lock->setChecked(view->isLocked());
        close = menu.addAction(QStringLiteral("Close tab"));
        close->setEnabled(tabCount() > 1);
        menu.addSeparator();
    }
    QAction *add = menu.addAction(QStringLiteral("New tab"));
    QAction *reopen = menu.addAction(QStringLiteral("Reopen closed tab"));
    reopen->setEnabled(!vClosed.isEmpty());
    const QAction *chosen = menu.exec(global);
    if (!chosen)
        return;
    if (chosen == lock)
        setTabLocked(indexOf(view), !view->isLocked());
    else if (chosen == close)
        closeTab(indexOf(view));
    else if (chosen == add)
        openCopy(currentView());
    else if (chosen == reopen)
        reopenTab();
}

// On a tab the items go into its folder, with the question a drop on a list asks; beside the
// tabs every folder among them opens in a tab of its own.
void MPanel::tabDropped(int index, Qt::DropAction action, const QList<QByteArray> &sources)
{
    FolderView *view = viewAt(index);
    if (view) {
        view->gotDrop(action, view->listModel()->localRootPath(), sources);
        return;
    }
    for (const QByteArray &item : sources) {
        if (isFolder(item))
            openTab(currentView()->locationAt(NameBytes::display(item)), false);
    }
}

void MPanel::setTabLocked(int index, bool bLock)
{
    FolderView *view = viewAt(index);
    if (!view)
        return;
    view->setLocked(bLock);
    updateTab(index);
}

void MPanel::stepTab(int step)
{
    const int count = tabCount();
    setCurrentTab((pTabBar->currentIndex() + step + count) % count);
}

// The fill level and the drives are read again every few seconds, besides after every change
// of folder and every job, since other programs fill and empty disks too.
void MPanel::setupProbe()
{
    pProbe = new PanelProbe(this);
    connect(pProbe, &PanelProbe::ready, this, &MPanel::probeDone);
    pProbeTimer = new QTimer(this);
    pProbeTimer->setInterval(5000);
    connect(pProbeTimer, &QTimer::timeout, this, &MPanel::probe);
    pProbeTimer->start();
}

// The first drive whose folder opens; "/" when there is none.
QString MPanel::firstRoot() const
{
    for (int i = 0; i < gstDrives.size(); ++i) {
        if (pDriveBar->isUsable(i))
            return gstDrives.at(i).csRoot;
    }
    return QStringLiteral("/");
}

QTabBar *MPanel::tabBar() const
{
    return pTabBar;
}

FolderView *MPanel::currentView() const
{
    return static_cast<FolderView *>(pStack->currentWidget());
}

int MPanel::tabCount() const
{
    return pStack->count();
}

FolderView *MPanel::viewAt(int index) const
{
    return static_cast<FolderView *>(pStack->widget(index));
}

int MPanel::indexOf(const FolderView *view) const
{
    return pStack->indexOf(const_cast<FolderView *>(view));
}

// A results tab's location names its folder only: the copy runs the search of the tab it copies,
// not the last one asked of that folder.
FolderView *MPanel::openCopy(const FolderView *view)
{
    if (const SearchQuery *search = view->searchQuery())
        SearchSource::defineSearch(view->location().folder(), *search);
    return openTab(view->location(), false);
}

FolderView *MPanel::openTab(const Location &where, bool background)
{
    auto *view = new FolderView(where, pStack, pModels, background && pStack->count() > 0);
    const int index = pStack->count();
    pStack->insertWidget(index, view);
    adopt(view);
    pTabBar->insertTab(index, QString());
    updateTab(index);
    pTabBar->setVisible(pTabBar->count() > 1);
    layoutChildren();
    if (!background || pTabBar->count() == 1)
        setCurrentTab(index);
    return view;
}

void MPanel::adopt(FolderView *view)
{
    connect(view, &FolderView::activated, this, [this, view] {
        if (view == currentView())
            activate();
    });
    connect(view, &FolderView::probeWanted, this, [this, view] {
        if (view == currentView())
            probe();
    });
    connect(view, &FolderView::folderChanged, this,
            [this, view](const QString &path) { viewFolderChanged(view, path); });
    connect(view, &FolderView::openTabWanted, this,
            [this](const Location &where, bool background) { openTab(where, background); });
    connect(view, &FolderView::newTabWanted, this, [this, view] { openCopy(view); });
    connect(view, &FolderView::closeTabWanted, this, [this, view] { closeTab(indexOf(view)); });
    connect(view, &FolderView::tabStepWanted, this, &MPanel::stepTab);
    connect(view, &FolderView::tabWanted, this, &MPanel::setCurrentTab);
    connect(view, &FolderView::reopenTabWanted, this, &MPanel::reopenTab);
}

void MPanel::viewFolderChanged(FolderView *view, const QString &path)
{
    updateTab(indexOf(view));
    if (view == currentView() && gwActivePanel == this)
        emit activeDirectoryChanged(path);
}

// The folder's name, elided by the bar when it is long; the whole path in the tooltip. The lock
// shows before a search's magnifier.
void MPanel::updateTab(int index)
{
    const FolderView *view = viewAt(index);
    if (!view || index >= pTabBar->count())
        return;
    const QString path = view->listModel()->rootPath();
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path == QLatin1String("/") || cut < 0 ? path : path.mid(cut + 1);
    const QString search = view->searchTitle();
    pTabBar->setTabText(index, search.isEmpty() ? name : search);
    pTabBar->setTabToolTip(index, search.isEmpty() ? path : search);
    pTabBar->setTabIcon(index, view->isLocked()   ? lockIcon(pTabBar->palette())
                               : search.isEmpty() ? QIcon()
                                                  : searchIcon());
}

// The neighbour becomes current first, so that the keyboard moves to it inside the panel and
// never through the window's focus chain to the other panel.
void MPanel::closeTab(int index)
{
    if (pStack->count() < 2 || index < 0 || index >= pStack->count())
        return;
    if (index == pTabBar->currentIndex())
        setCurrentTab(index + 1 < pTabBar->count() ? index + 1 : index - 1);
    FolderView *view = viewAt(index);
    const SearchQuery *search = view->searchQuery();
    vClosed.append(ClosedTab{view->location(), view->isLocked(),
                             search ? std::make_optional(*search) : std::nullopt});
    if (vClosed.size() > kMaxClosed)
        vClosed.removeFirst();
    pStack->removeWidget(view);
    pTabBar->removeTab(index);
    delete view;
    pTabBar->setVisible(pTabBar->count() > 1);
    layoutChildren();
}

bool MPanel::reopenTab()
{
    if (vClosed.isEmpty())
        return false;
    const ClosedTab closed = vClosed.takeLast();
    if (closed.search)
        SearchSource::defineSearch(closed.where.folder(), *closed.search);
    FolderView *view = openTab(closed.where, false);
    setTabLocked(indexOf(view), closed.bLocked);
    return true;
}

void MPanel::setCurrentTab(int index)
{
    if (index < 0 || index >= pTabBar->count())
        return;
    if (pTabBar->currentIndex() != index)
        pTabBar->setCurrentIndex(index);
    else
        currentTabChanged(index);
}

// The keyboard follows the tab when it was in the panel; the active colours go with it.
void MPanel::currentTabChanged(int index)
{
    FolderView *view = viewAt(index);
    if (!view || view == pShown)
        return;
    const bool bHadFocus = pShown && pShown->isAncestorOf(QApplication::focusWidget());
    if (pShown)
        pShown->setActive(false);
    pShown = view;
    pStack->setCurrentWidget(view);
    view->setActive(gwActivePanel == this);
    // The active panel's new tab takes the keyboard also when a menu of the tab bar had it.
    if (bHadFocus || gwActivePanel == this)
        view->focusList(Qt::OtherFocusReason);
    probe();
    if (gwActivePanel == this)
        emit activeDirectoryChanged(view->listModel()->rootPath());
}

void MPanel::probe()
{
    QStringList roots;
    for (const LSDRIVE &drive : qAsConst(gstDrives))
        roots << drive.csRoot;
    pProbe->request(currentView()->listModel()->rootPath(), roots);
}

void MPanel::probeDone(const PanelProbe::Result &result)
{
    pDriveBar->setProblems(result.slDriveProblems);
    // A read for a folder the panel has left meanwhile: the one for the new folder follows.
    if (result.csPath != currentView()->listModel()->rootPath())
        return;
    // A file system without a size (or none at all) counts as empty, not as 0/0.
    const float used = result.iTotal > 0
                           ? float(result.iTotal - result.iFree) / float(result.iTotal) * 100.0f
                           : 0.0f;
    currentView()->setFillLevel(QStringLiteral("%1: %2 %3% used")
                                    .arg(result.csDevice, FormatBytes(result.iTotal),
                                         QString::number(double(used), 'f', 2)));
}

void MPanel::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void MPanel::layoutChildren()
{
    const int w = width();
    const int d = giDriveBarHeight;
    const int t = pTabBar->isVisible() ? pTabBar->sizeHint().height() : 0;
    pDriveBar->setGeometry(0, -2, w, d);
    pTabBar->setGeometry(0, d, w, t);
    pStack->setGeometry(0, d + t, w, height() - d - t);
}

void MPanel::activate()
{
    if (gwActivePanel == this)
        return;
    MPanel *previous = gwActivePanel;
    gwActivePanel = this;
    if (previous)
        previous->currentView()->setActive(false);
    currentView()->setActive(true);
    emit activeDirectoryChanged(currentView()->listModel()->rootPath());
}

void MPanel::DoAction(int iAction, const QByteArray &item, const QString &csCommand)
{
    currentView()->DoAction(iAction, item, csCommand);
}

void MPanel::DoAction(int iAction, const QString &csItem, const QString &csCommand)
{
    currentView()->DoAction(iAction, csItem, csCommand);
}

bool MPanel::mykeyPressEvent(QKeyEvent *event)
{
    return currentView()->mykeyPressEvent(event);
}

bool MPanel::runKey(int iKey, Qt::KeyboardModifiers modifiers)
{
    return currentView()->runKey(iKey, modifiers);
}

void MPanel::setJobs(JobCenter *jobs)
{
    pJobs = jobs;
}

void MPanel::setArchiveCommands(ArchiveCommands *commands)
{
    pArchives = commands;
}

ArchiveCommands &MPanel::archiveCommands()
{
    if (!pArchives)
        pArchives = new ArchiveCommands(this);
    return *pArchives;
}

void MPanel::gotDrop(Qt::DropAction action, const QByteArray &dest,
                     const QList<QByteArray> &sources)
{
    currentView()->gotDrop(action, dest, sources);
}
