// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QList>

#include "aglobal.h"

// Creates the missing ancestors of the last component of path, never the last component itself.
// Whatever already stands at a prefix (even a file) counts as existing; a mkdir below a file then
// fails and its errno is left for the caller's message.
int xs_mkdir(const QString &path)
{
    return xs_mkdir(QFile::encodeName(path));
}

int xs_mkdir(const QByteArray &baPath)
{
    const QList<QByteArray> parts = baPath.left(qMax(0, baPath.lastIndexOf('/'))).split('/');
    QByteArray acc;
    struct stat st;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        acc += '/';
        acc += part;
        if (::lstat(acc.constData(), &st) == 0)
            continue;
        if (::mkdir(acc.constData(), 0775) != 0)
            return -1;
    }
    return 0;
}
