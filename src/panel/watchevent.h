#ifndef WATCHEVENT_H
#define WATCHEVENT_H

#include <QString>

// One inotify event; wd is -1 for a queue overflow.
struct WatchEvent
{
    int wd = -1;
    quint32 mask = 0;
    quint32 cookie = 0;
    QString name;
};

#endif
