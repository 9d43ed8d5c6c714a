// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FOLDERVIEWDRIVER_H
#define FOLDERVIEWDRIVER_H

#include <QEvent>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class FolderView;
class MPanel;
class QAbstractItemView;
class QMimeData;
class QWidget;

// Drives a folder view with the keyboard and the mouse as a user does, and reads back what the
// user sees: the rows of the list, the row under the cursor, the marked rows. Made from a panel,
// it drives whichever tab is the panel's current one at each call.
class FolderViewDriver
{
public:
    explicit FolderViewDriver(FolderView *view);
    explicit FolderViewDriver(MPanel *panel);

    FolderView *view() const;

    // The list has loaded dir once its model and the status line name it.
    bool waitForFolder(const QString &dir) const;
    // The window active and the keyboard in target (the list unless told).
    bool focus(QWidget *target = nullptr) const;

    QModelIndex row(const QString &name, int column = 0) const;
    // The names in the order the list shows them.
    QStringList rowNames() const;
    // The name under the list's cursor, empty when none.
    QString currentName() const;
    // The marked names, sorted.
    QStringList markedNames() const;

    // Puts the cursor on name without marking anything, as the program points it.
    void setCursor(const QString &name) const;
    // Marks the named rows (whole rows), the cursor on the last one named; false when one is not
    // shown.
    bool selectRows(const QStringList &names) const;

    // Keys as written in a key sequence ("Shift+Down, Insert"), each sent where the keyboard is.
    // Offscreen nothing activates the window again when a dialog has closed, as a window manager
    // would: that is done first. False when the window does not become active.
    bool press(const QString &keys) const;

    // The list's viewport position of a row, or of the empty space below the rows for "".
    QPoint rowPoint(const QString &name) const;
    // The tree's viewport position of a folder, or of the empty space below the items for "".
    QPoint treePoint(const QString &path) const;
    void clickRow(const QString &name, Qt::KeyboardModifiers mods = Qt::NoModifier) const;
    // A click, then the double click, then the release: a lone double click is ignored.
    void doubleClickRow(const QString &name) const;

    // A drag of the named rows out of the list: a click on the first clears the marks, a
    // Ctrl+click marks each, then a press on the first and a move past the drag distance start
    // it. Offscreen the drag ends at once, its hand-over filled.
    void startDrag(const QStringList &names) const;
    // A drag from elsewhere arriving at pos of target (the list unless told): enter and move,
    // then the drop; mods as held (Shift for a move).
    void dragOver(const QPoint &pos, const QMimeData *mime, Qt::KeyboardModifiers mods = {},
                  QAbstractItemView *target = nullptr) const;
    void drop(const QPoint &pos, const QMimeData *mime, Qt::KeyboardModifiers mods = {},
              QAbstractItemView *target = nullptr) const;

    // Offscreen no drag enter can be accepted, so drag events go straight to the view's viewport
    // handling, the way the viewport passes them on.
    static bool deliver(QAbstractItemView *view, QEvent *event);
    // A raw mouse event with the buttons held, for moves that QTest cannot send.
    static void sendMouse(QWidget *viewport, QEvent::Type type, Qt::MouseButton button,
                          Qt::MouseButtons held, const QPoint &pos,
                          Qt::KeyboardModifiers mods = {});

private:
    QAbstractItemView *listOr(QAbstractItemView *target) const;

    QPointer<FolderView> pView;
    QPointer<MPanel> pPanel;
};

#endif
