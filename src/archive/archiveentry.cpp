// SPDX-License-Identifier: GPL-2.0-or-later
#include "archiveentry.h"

#include <QList>

ArchiveEntry::NameCheck ArchiveEntry::splitName(const QByteArray &name,
                                                QList<QByteArray> &components)
{
    components.clear();
    if (name.startsWith('/'))
        return NameCheck::Unsafe;
    for (const QByteArray &part : name.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return NameCheck::Unsafe;
        components.append(part);
    }
    return components.isEmpty() ? NameCheck::Empty : NameCheck::Safe;
}

bool ArchiveEntry::linkStaysInside(const QByteArray &target, int depth)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    // ".." is let through only before the first other component: after one, that component
    // could be a link leading up (itself inside), and ".." from there would step out.
    bool bDescended = false;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..") {
            bDescended = true;
            continue;
        }
        if (bDescended || --depth < 0)
            return false;
    }
    return true;
}
