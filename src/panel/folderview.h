// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FOLDERVIEW_H
#define FOLDERVIEW_H

#include <functional>
#include <memory>
#include <optional>

#include <QFrame>
#include <QMessageBox>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "location.h"
#include "searchquery.h"

class ListingModels;
class ListingSource;
class QAbstractItemModel;
class QAbstractItemView;
class MList;
class MPanel;
class MNavBar;
class MQuickSearch;
class MTree;
class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QResizeEvent;
class QShowEvent;
class QSplitter;
class QStatusBar;
class SearchSource;
class SearchStatus;
class myFileSystemModel;

// One folder as a tab of a panel shows it: path bar, tree beside list, filter line and a
// two-field status line, over one Location. Every change of directory ends in treeRowChanged,
// which keeps the parts in step. The children tell the view through signals and calls; nothing
// outside writes its state.
class FolderView : public QFrame
{
    Q_OBJECT

public:
    // Shows where, its folder with the tree rooted at its root limit (the folder itself when it
    // has none), in its sort, filter and dot-file setting, with its history.
    // Views given one models share the list models of a folder; a background view reads once the
    // shown ones are loaded, or once it is shown.
    FolderView(const Location &where, QWidget *parent,
               std::shared_ptr<ListingModels> models = nullptr, bool bBackground = false);
    ~FolderView() override;

    // The panel whose tab this is, or null while it is none's.
    MPanel *panel() const;
    // What the view shows now, its history, sort and filter included: what a copy of the tab
    // starts from.
    Location location() const;
    // Roots the tree at a drive's folder and hands the list the keyboard, as a press on the
    // drive's button does.
    void showDrive(const QString &root);
    // The drive bar's problems, the fill level: what the panel reads for its current tab.
    void setFillLevel(const QString &text);
    const QString &fillLevel() const { return csFillLevel; }
    // The active panel's current tab shows it in its path bar and cursor.
    void setActive(bool bActive);
    // Gives the list the keyboard.
    void focusList(Qt::FocusReason reason);

    void setTreeRoot(QString path);
    void setTreePath(QString path);
    void treeRowChanged(QString path);
    void collapseChildren(const QModelIndex &index);
    void getSelection();
    void listSelectionChanged();
    void ShowContextMenu(const QString &csName, int iDir, const QPoint &posGlobal);
    // item: the path of the one item the command is about, as bytes.
    void DoAction(int iAction, const QByteArray &item, const QString &csCommand);
    // The same with a path the user typed or the configuration holds.
    void DoAction(int iAction, const QString &csItem, const QString &csCommand);
    void Launcher(const QString &csCommand, const QByteArray &arg1, const QByteArray &arg2,
                  const QString &csWorkDir);
    bool mykeyPressEvent(QKeyEvent *event);
    // Runs the command of a key as if it was pressed in the focused view; false when the key
    // has none.
    bool runKey(int iKey, Qt::KeyboardModifiers modifiers);
    // Makes this the active panel's current tab, the one the key bar and the window title follow.
    void activate();
    // A drop of sources on dest from one of the program's own views.
    void gotDrop(Qt::DropAction action, const QByteArray &dest, const QList<QByteArray> &sources);
    // The list rows a command acts on: the marked ones in the order they were marked, or the
    // current row when none is marked; ".." is never one of them.
    QModelIndexList commandRows() const;
    // Moves the list's cursor to the row of that name, now or as soon as the row shows.
    void pointCursorAt(const QString &name);
    // The user moved the cursor: a row still awaited no longer takes it.
    void cursorMovedByUser();
    void goToExistingParent(const QString &path);
    // Shows dir in the tree and the list; a folder outside the tree's root becomes its root.
    // fresh reads it anew even when the list shows it already.
    void showFolder(const QString &dir, bool bFresh);
    // As showFolder, for a folder the user typed: outside the tree's root, the tree is rooted at
    // the drive that holds it, if one does.
    void showTypedFolder(const QString &dir);
    // The folder or item last chosen here, as bytes: what the compare command gets of this panel.
    const QByteArray &lastItem() const { return baLastItem; }
    // What the history holds; Alt+Left and Alt+Right step through it.
    const Location &history() const { return locHistory; }
    // The name under the list's cursor, empty when none.
    QString currentName() const;
    // A locked tab stays on its folder: a folder entered in it opens in a new tab instead.
    void setLocked(bool bLock);
    bool isLocked() const { return bLocked; }
    // What a new tab showing path starts from: this view's sort and dot files, and its tree's
    // root when path lies below it.
    Location locationAt(const QString &path) const;
    // The archive whose top or folder inside path names, empty for a folder of the disk.
    static QByteArray archiveOf(const QByteArray &path);
    // The folders shown in this run by any view, newest first, as Ctrl+D offers them.
    static QStringList recentFolders();
    // Asks what to find below the list's folder and shows the results in a new tab.
    void findFiles();
    // "Search: *.json in /home/alex/src" while the list shows a search's results, else empty.
    QString searchTitle() const;
    // What that search looks for, or null while the list shows none.
    const SearchQuery *searchQuery() const;

    MTree *tree() const { return pTree; }
    MList *list() const { return pList; }
    myFileSystemModel *treeModel() const { return pTreeModel; }
    myFileSystemModel *listModel() const { return pListModel; }
    MNavBar *navBar() const { return pNavBar; }
    QSplitter *splitter() const { return pSplitter; }
    QStatusBar *statusBar() const { return pStatusBar; }
    QLabel *statusLeft() const { return pStatusLeft; }
    QLabel *statusRight() const { return pStatusRight; }
    QLineEdit *filterLine() const { return pFilter; }
    MQuickSearch *quickSearch() const { return pQuickSearch; }
    // The folder the tree may not rise above without being rooted anew.
    const QString &rootPath() const { return csRootPath; }
    // The folder the commands work in: the list's, or the one right-clicked in the tree.
    const QString &currentFolder() const { return csCurrent; }
    void setCurrentFolder(const QString &path) { csCurrent = path; }
    // The item the last command or menu was about, as bytes.
    const QByteArray &target() const { return baTarget; }
    void setTarget(const QByteArray &item) { baTarget = item; }
    // The bytes of the chosen items' paths, as getSelection left them.
    const QList<QByteArray> &selection() const { return slSelection; }
    int sortColumn() const { return iSortColumn; }
    Qt::SortOrder sortOrder() const { return order; }
    bool showsDotFiles() const { return bShowDotFiles; }
    // The archive whose folders the tab shows, empty while it shows the disk's.
    const QByteArray &archive() const { return baArchive; }

signals:
    // The folder the list shows, whenever it changes.
    void folderChanged(const QString &path);
    // The focus came into the view: it wants to be the active panel's current tab.
    void activated();
    // The fill level and the drives want reading again, for this view's folder.
    void probeWanted();
    // The tab keys and entries: the panel decides.
    void openTabWanted(const Location &where, bool background);
    void newTabWanted();
    void closeTabWanted();
    void tabStepWanted(int step);
    void tabWanted(int index);
    void reopenTabWanted();

public slots:
    void headerClicked(int iCol);
    void on_TreeView_DoubleClicked(QModelIndex index);
    void listDirectoryLoaded(QString path);
    void listRootRemoved(const QString &path);
    void treeRowsAboutToGo(const QModelIndex &parent, int first, int last);
    void ShowContextMenuTree(const QPoint &pos);
    void ShowContextMenuList(const QPoint &pos);
    void on_ListView_DoubleClicked(const QModelIndex &index);
    void listRowsInserted(const QModelIndex &parent, int first, int last);
    void listRowsAboutToGo(const QModelIndex &parent, int first, int last);
    void listRowsGone(const QModelIndex &parent);
    // A middle click on a folder row opens it in a background tab.
    void listMiddleClicked(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start(const Location &where);
    // The source of the list's results while it shows its search's root, else null.
    SearchSource *searchSource() const;
    void followSearch();
    void showResult(const QByteArray &path);
    std::unique_ptr<ListingSource> makeSource() const;
    void newTreeModel();
    void newListModel(const QString &path = QString(), bool bFresh = false);
    // The list's model changes order or dot files; one another view shares is left to it.
    void reshapeList(const std::function<void()> &change);
    void setupBars();
    void treeFolderChanged(const QModelIndex &index);
    void navFolderPressed(const QString &path);
    void recordVisit(const QString &path);
    void stepHistory(bool bForward);
    void goToVisit(int n);
    bool opensElsewhere(const QString &path);
    bool runTabKey(int iCommand, int iKey);
    bool openCurrentInTab(bool bBackground);
    QString folderOfRow(const QModelIndex &index) const;
    void showHistoryMenu();
    void showFolderMenu();
    QPoint menuPoint() const;
    static void rememberRecent(const QString &path);
    void setupFilter();
    void layoutChildren();
    void setupStatusBar();
    void setupViews();
    void probePanels();
    bool showsFillLevel() const;
    void setupSplitter();
    void giveModel(QAbstractItemView *view, QAbstractItemModel *model);
    void hideTreeDetails();
    void setLastPath(const QByteArray &path);
    void runDialog(QDialog *dialog);
    void startProgram(const QByteArray &program, const QList<QByteArray> &args,
                      const QString &workDir);
    void runTransfer(int iOperation, const QList<QByteArray> &sources, const QByteArray &dest,
                     bool bAgreed = false, bool bQueued = false, bool bAskAtEnd = false);
    bool askAboutSelection(const QString &csLead, QMessageBox::StandardButton defaultButton);
    void deleteSelection();
    void selectionToClipboard();
    bool mayTransferInto(const QList<QByteArray> &sources, QByteArray &dest);
    void refuseSubtree();
    void transferInto(bool bCopy, const QList<QByteArray> &sources, QByteArray dest);
    void transferThroughDialog(bool bCopy);
    void transferTo(bool bCopy, const QList<QByteArray> &items, const QString &typed,
                    bool bQueued = false, bool bAskAtEnd = false);
    bool makeFolder(const QByteArray &path);
    void trashSelection();
    void openCurrent();
    void openTreeRow();
    void goTo(const QString &path, const QString &csCursor);
    void keepCursorBeside(const std::function<void()> &command);
    QString followingName() const;
    void makeFolder();
    void renameItem(const QByteArray &item);
    QSet<QString> markedNames() const;
    QSet<QString> markNames(const QSet<QString> &names, int first, int last);
    void viewOrEdit(bool bEdit);
    MPanel *otherPanel() const;
    QString otherDirectory() const;
    bool focusOtherPanel();
    void refreshPanels();
    void markCurrentRow();
    void selectAllRows();
    void toggleDotFiles();
    bool startQuickSearch(int iKey, Qt::KeyboardModifiers modifiers);
    void showFilter();
    void hideFilter();
    void filterChanged(const QString &text);
    void openFile(const QModelIndex &index, const QByteArray &path);
    void enterDirectory(const QString &path);
    QByteArray keyTarget() const;
    QString unwatchedNote() const;
    bool enterArchive(const QByteArray &path);
    bool enterArchiveAt(const QByteArray &folder, const QString &row);
    void leaveArchive(const QString &dir, const QString &cursor);
    bool insideArchive(const QString &dir) const;
    void resumeArchive(const QByteArray &root);
    bool canShow(const QByteArray &folder) const;
    bool refuseInArchive(int iAction);
    void openInsideCurrent();
    void extractThroughDialog();
    void packThroughDialog();
    void addArchiveEntries(QMenu &menu);

    QSplitter *pSplitter = nullptr;
    MTree *pTree = nullptr;
    MList *pList = nullptr;
    myFileSystemModel *pTreeModel = nullptr;
    myFileSystemModel *pListModel = nullptr;
    std::shared_ptr<ListingModels> pModels;
    // pListModel, which other views may show as well.
    std::shared_ptr<myFileSystemModel> shareList;
    // The model the list had before it took another shape of the same folder.
    std::shared_ptr<myFileSystemModel> shareSeed;

    MNavBar *pNavBar = nullptr;
    QStatusBar *pStatusBar = nullptr;
    QLabel *pStatusLeft = nullptr;
    QLabel *pStatusRight = nullptr;
    QLineEdit *pFilter = nullptr;
    MQuickSearch *pQuickSearch = nullptr;
    // What a job's end calls back is tied to this, which goes first when the view does: a
    // progress dialog still open is a child of the view and outlives the destructor's body.
    QObject *pJobGuard = nullptr;
    QString csScheme;
    // In an archive: its file, and the scheme and tree root to go back to when it is left.
    QByteArray baArchive;
    QString csSchemeOutside;
    QString csRootOutside;
    QString csRootPath = QStringLiteral("/");
    QModelIndex indexTree;
    QString csCurrent;
    QByteArray baTarget;
    QList<QByteArray> slSelection;
    qint64 iSelCount = 0;
    qint64 iSelBytes = 0;
    // The list's order, kept from folder to folder.
    int iSortColumn = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool bShowDotFiles = true;
    // The last fill level read, shown while the left status field is not busy with the list.
    QString csFillLevel;
    // The tree's current row moves without the list: a removal is under way.
    bool bTreeOnly = false;
    // The row that takes the cursor once it shows, and the names to mark as their rows come
    // (the same folder read again keeps both).
    QString csWantedCursor;
    // The search a results tab was made for, by its root: its lists ask it again when they come
    // back to that folder, whatever was searched there since.
    QByteArray baSearchRoot;
    std::optional<SearchQuery> search;
    // The status line's part of a search, which goes with the list model's source.
    QPointer<SearchStatus> pSearchStatus;
    QSet<QString> setWantedMarks;
    // What the next change of folder puts the cursor on: the folder just left, going up.
    QString csNextCursor;
    // Marked names the filter line hides for now; they are marked again when they show.
    QSet<QString> setFilterHidden;
    // The first row of a removal that takes the current row with it, or -1.
    int iFollowRow = -1;
    QByteArray baLastItem;
    // The folders shown here, in the order they were, with the row each was left on.
    Location locHistory;
    bool bHistoryStep = false;
    bool bLocked = false;
    // The view follows a folder that went away: a locked tab goes along.
    bool bFollowing = false;
    // Not shown yet: its models wait with their reads.
    bool bWaiting = false;
    // The list takes a model of another shape for the folder it shows: no read anew is asked.
    bool bReshaping = false;
};

#endif
