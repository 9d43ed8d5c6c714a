// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SEARCHERROR_H
#define SEARCHERROR_H

#include <QByteArray>
#include <QString>

// A folder or file a search could not read, with the reason the system gave at the failing
// call. Collected over the whole search and handed over once it ends.
struct SearchError
{
    QByteArray path;
    int errorCode = 0;
    // "Cannot read PATH: REASON", the path shown as NameBytes::display shows names.
    QString message() const;
};

#endif
