// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef WATCHEVENT_H
#define WATCHEVENT_H

#include <QByteArray>

// One inotify event; wd is -1 for a queue overflow.
struct WatchEvent
{
    int wd = -1;
    quint32 mask = 0;
    quint32 cookie = 0;
    // The name as the kernel gave it, bytes and all.
    QByteArray name;
};

#endif
