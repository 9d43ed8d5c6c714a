// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIRWATCHER_H
#define DIRWATCHER_H

#include <QObject>
#include <QVector>

#include "watchevent.h"

class QSocketNotifier;

// Watches directories through one inotify descriptor and hands each read's events over in
// the order the kernel queued them.
class DirWatcher : public QObject
{
    Q_OBJECT

public:
    explicit DirWatcher(QObject *parent = nullptr);
    ~DirWatcher() override;

    // The watch descriptor, or -1 when the directory cannot be watched; error then receives
    // the system's reason.
    int add(const QByteArray &path, bool contentChanges, int *error = nullptr);
    // What the user is told about a failed add's error: the kernel's ENOSPC here means the
    // limit of watches, not a full disk.
    static QString reason(int error);
    // Adds the changes of its entries' contents and attributes to the watch of path, or makes
    // one; the watch descriptor or -1. The kernel's work grows with the entries of the
    // directory it holds in memory (a tenth of a second for a million, with the directory's
    // own lock held, which a look up of its path waits for), so a reader's thread does this
    // while the GUI thread is at rest; any thread may, while the watcher lives.
    int addContentChanges(const QByteArray &path) const;
    void remove(int wd);

signals:
    void changed(const QVector<WatchEvent> &events);

private:
    void readEvents();

    int iFd = -1;
    int iInitError = 0;
    QSocketNotifier *pNotifier = nullptr;
};

#endif
