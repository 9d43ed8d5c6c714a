// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MPANEL_H
#define MPANEL_H

#include <memory>
#include <optional>

#include <QFrame>
#include <QString>
#include <QVector>

#include "location.h"
#include "panelprobe.h"
#include "searchquery.h"

class ArchiveCommands;
class FolderView;
class JobCenter;
class ListingModels;
class MDriveBar;
class QKeyEvent;
class QResizeEvent;
class QStackedWidget;
class MTabBar;
class QTabBar;
class QTimer;

// One file panel: the drive bar over a bar of tabs, each tab a folder view. What the panel does
// is what its current tab does; the tab bar shows only once there are two tabs.
class MPanel : public QFrame
{
    Q_OBJECT

public:
    // Panels given the same models share the list models of the folders their tabs show.
    explicit MPanel(QWidget *parent, std::shared_ptr<ListingModels> models = nullptr);
    ~MPanel() override;

    // The tab the keys, the commands and the other panel's F5/F6 act on; never null.
    FolderView *currentView() const;
    // A new tab at the end showing where (its folder, tree root, sort, filter, history and the
    // row to put the cursor on); background leaves the current tab as it is.
    FolderView *openTab(const Location &where, bool background);
    int tabCount() const;
    FolderView *viewAt(int index) const;
    int indexOf(const FolderView *view) const;
    // Closes the tab at index, which joins the closed tabs Ctrl+Shift+T opens again; the last
    // tab of a panel stays.
    void closeTab(int index);
    // Opens the tab closed last again, as it was when it closed; false when none is left.
    bool reopenTab();
    int closedTabCount() const { return vClosed.size(); }
    void setCurrentTab(int index);
    // The lock of the tab at index, shown by a lock on the tab.
    void setTabLocked(int index, bool bLock);

    MDriveBar *driveBar() const { return pDriveBar; }
    QTabBar *tabBar() const;
    QTimer *probeTimer() const { return pProbeTimer; }

    // Reads the fill level of the current tab's folder and the drives' state again, away from
    // the GUI thread.
    void probe();
    // Makes this the active panel, the one the key bar and the window title follow.
    void activate();

    // The commands, in the current tab.
    void DoAction(int iAction, const QByteArray &item, const QString &csCommand);
    void DoAction(int iAction, const QString &csItem, const QString &csCommand);
    bool mykeyPressEvent(QKeyEvent *event);
    bool runKey(int iKey, Qt::KeyboardModifiers modifiers);
    void gotDrop(Qt::DropAction action, const QByteArray &dest, const QList<QByteArray> &sources);
    // Where the copies, moves and deletes of every tab go; they start nowhere without one.
    void setJobs(JobCenter *jobs);
    JobCenter *jobs() const { return pJobs; }
    // The window's copies out of archives for viewers and editors; a panel without a window
    // keeps its own, made at the first use.
    void setArchiveCommands(ArchiveCommands *commands);
    ArchiveCommands &archiveCommands();

signals:
    // The directory the active panel's current tab shows, whenever it, the tab or the active
    // panel changes.
    void activeDirectoryChanged(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ClosedTab
    {
        Location where;
        bool bLocked = false;
        // The search of a results tab, which its location names by its folder only.
        std::optional<SearchQuery> search;
    };

    void setupTabBar();
    FolderView *openCopy(const FolderView *view);
    void showTabMenu(int index, const QPoint &global);
    void tabDropped(int index, Qt::DropAction action, const QList<QByteArray> &sources);
    void stepTab(int step);
    void setupProbe();
    QString firstRoot() const;
    void probeDone(const PanelProbe::Result &result);
    void layoutChildren();
    void adopt(FolderView *view);
    void currentTabChanged(int index);
    void viewFolderChanged(FolderView *view, const QString &path);
    void updateTab(int index);

    MDriveBar *pDriveBar = nullptr;
    MTabBar *pTabBar = nullptr;
    QStackedWidget *pStack = nullptr;
    PanelProbe *pProbe = nullptr;
    QTimer *pProbeTimer = nullptr;
    // The tab shown before the current one, which loses the path bar's active colour.
    FolderView *pShown = nullptr;
    JobCenter *pJobs = nullptr;
    std::shared_ptr<ListingModels> pModels;
    ArchiveCommands *pArchives = nullptr;
    // This run's closed tabs, the last closed last.
    QVector<ClosedTab> vClosed;
};

#endif
