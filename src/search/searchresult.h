// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SEARCHRESULT_H
#define SEARCHRESULT_H

#include <QByteArray>
#include <QMetaType>
#include <QVector>

// One entry a search found: its path as the bytes the system gave, and its kind as the folder
// listing or a stat told it (links are never followed, so a link is a Link).
struct SearchResult
{
    enum Kind { File, Folder, Link, Other };
    QByteArray path;
    Kind kind = File;
};

Q_DECLARE_METATYPE(SearchResult)
Q_DECLARE_METATYPE(QVector<SearchResult>)

#endif
