// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIRENTRY_H
#define DIRENTRY_H

#include <QByteArray>
#include <QString>

// One directory entry as the listing shows it. For a link the attributes are those of its
// target (a link to a directory lists as a directory), or of the link itself when it dangles.
struct DirEntry
{
    // The name's bytes as the directory holds them: every command acts on these.
    QByteArray name;
    // The name as shown (and sorted and filtered), which may stand for other bytes as well.
    QString text;
    qint64 size = 0;
    qint64 mtime = 0;
    quint32 uid = 0;
    quint32 mode = 0;
    // Where the entry stood before a sort that has to report how the rows moved.
    quint32 origin = 0;
    bool dir = false;
    bool link = false;
};

#endif
