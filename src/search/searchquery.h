// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SEARCHQUERY_H
#define SEARCHQUERY_H

#include <QDateTime>
#include <QString>

// What a search looks for, as the user put it. A value: the search engine compiles it once when
// it starts and never reads it again, so the caller may change or drop it at once.
class SearchQuery
{
public:
    enum Type { Files = 0x1, Folders = 0x2, Links = 0x4, AnyType = 0 };
    enum NameSyntax { Wildcards, RegularExpression };

    // Name patterns split by ';' ("*.txt;*.md"); empty finds every name. Wildcards: '*', '?'
    // and '[...]' over the whole name. A regular expression is searched anywhere in the name.
    QString names;
    NameSyntax nameSyntax = Wildcards;
    bool namesCaseSensitive = false;
    // Names, files or folders alike, that are neither found nor entered (".git;node_modules"):
    // wildcards, in the case setting of the names.
    QString excluded;

    // Text to find in the files; empty: no content search. Only regular files can match then.
    QString text;
    bool textIsRegex = false;
    bool textCaseSensitive = false;
    bool wholeWord = false;
    // Files whose text does not hold it, among the files that were read.
    bool notContaining = false;
    // Files with a NUL byte in their first block are skipped unless asked.
    bool searchBinary = false;
    // Also UTF-16 text (a file that starts with a byte-order mark), decoded before matching.
    bool utf16 = false;

    // Sizes in bytes, both ends included; a negative end is open. A size limit finds files only.
    qint64 minSize = -1;
    qint64 maxSize = -1;
    // Modification times, both ends excluded; an invalid one is open. Within the last N days
    // (N > 0) is an "after" limit counted from the search's start.
    QDateTime modifiedAfter;
    QDateTime modifiedBefore;
    int modifiedWithinDays = 0;

    // Any combination of Type; AnyType (0) finds pipes, sockets and devices as well.
    int types = AnyType;
    // 1: the entries of the root folder alone; 0 or less: no limit.
    int maxDepth = 0;
    // Folders on another file system than the root are found but not entered.
    bool oneFileSystem = false;
    // Names that start with '.' are searched and entered.
    bool hidden = true;

    // True when a size, date or type limit needs more than the kind of entry a folder gives.
    bool needsStat() const;
    bool hasText() const { return !text.isEmpty(); }
};

#endif
