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

    // The watch descriptor, or -1 when the directory cannot be watched.
    int add(const QString &path, bool contentChanges);
    void remove(int wd);

signals:
    void changed(const QVector<WatchEvent> &events);

private:
    void readEvents();

    int iFd = -1;
    QSocketNotifier *pNotifier = nullptr;
};

#endif
