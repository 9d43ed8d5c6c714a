// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHJOBS_H
#define BENCHJOBS_H

#include <QJsonObject>
#include <QStringList>

// Each job runs one of the program's own code paths as a user's command runs it and returns
// its figures; "ok" is false when the job did not do what was asked.

// A transfer run by a JobQueue as the commands submit it; destination is unused for a delete.
QJsonObject benchTransfer(int op, const QStringList &sources, const QString &destination);

// The disk usage dialog's walk over path.
QJsonObject benchDiskUsage(const QString &path);

// The checksum dialog's MD5 and SHA-1 pass over file.
QJsonObject benchChecksum(const QString &file);

// A panel showing dir; with createOne, one file created in dir once the list has loaded.
QJsonObject benchList(const QString &dir, bool createOne);
// One tab per directory in one panel: the rows of each and the resident memory after each.
QJsonObject benchListTabs(const QStringList &dirs);

// The search engine below root with the options of the search command; an empty object when
// they do not fit.
QJsonObject benchSearch(const QString &root, const QStringList &options);
// A viewer window on file: the first page, End, then paging and scroll-bar jumps through it.
QJsonObject benchView(const QString &file);

// The viewer's search of file for a literal, from its start.
QJsonObject benchViewSearch(const QString &file, const QString &text);

// An archive listed as a tab lists it: on the reader's worker, in batches.
QJsonObject benchArchiveList(const QString &archive);

// An archive extracted into an empty destination folder.
QJsonObject benchArchiveExtract(const QString &archive, const QString &destination);

// items packed into a new archive, its format from its suffix.
QJsonObject benchArchivePack(const QString &archive, const QStringList &items);

#endif
