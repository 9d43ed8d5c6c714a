// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef LISTINGSOURCE_H
#define LISTINGSOURCE_H

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QVector>

#include "direntry.h"
#include "readoptions.h"
#include "watchevent.h"

class ListingLoad;

// What fills a listing model: it reads a folder's entries away from the GUI thread, looks at one
// entry again when a change names it, and reports changes as watch events (in inotify's terms). A
// folder is named by the bytes of its path inside the source; the source itself is named by its
// scheme.
class ListingSource : public QObject
{
    Q_OBJECT

public:
    using Entries = std::shared_ptr<std::vector<DirEntry>>;
    using Done = std::function<void(int error, Entries entries)>;
    // Runs on the reading thread after the read, before done is posted, unless the load was
    // cancelled first: the model's own work on the entries that need not hold its thread.
    using Prepare = std::function<void(int error, const Entries &entries)>;
    // Runs on the reading thread once the folder is open, before any entry is examined,
    // unless the load was cancelled first; cancel() waits for it to end.
    using BeforeExamine = std::function<void()>;

    explicit ListingSource(QObject *parent = nullptr);

    // A source for the scheme of a location, or null for a scheme nothing reads yet.
    static std::unique_ptr<ListingSource> create(const QString &scheme);

    virtual QString scheme() const = 0;
    // Reads path; done gets 0 or the errno of the failure and the entries in the options' order,
    // on receiver's thread.
    virtual std::shared_ptr<ListingLoad> read(const QByteArray &path, const ReadOptions &options,
                                              QObject *receiver, Done done, Prepare prepare = {},
                                              BeforeExamine beforeExamine = {})
        = 0;
    // Fills entry for name in the folder dirPath; false when it is gone or the options leave it
    // out.
    virtual bool examine(const QByteArray &dirPath, const QByteArray &name,
                         const ReadOptions &options, DirEntry &entry) const = 0;
    // A watch number for path, or -1 with the reason's errno in error: then the model polls.
    virtual int watch(const QByteArray &path, bool contentChanges, int *error = nullptr) = 0;
    // Adds the changes of the entries' contents to path's watch; any thread may call it.
    virtual int watchContent(const QByteArray &path) const = 0;
    virtual void unwatch(int wd) = 0;
    // What the user is told about a folder that could not be watched.
    virtual QString unwatchedReason(int error) const = 0;
    // The folder's identity and change time, looked at while it has no watch; false when path
    // is no longer a folder.
    virtual bool stamp(const QByteArray &path, qint64 out[3]) const = 0;

signals:
    void changed(const QVector<WatchEvent> &events);
};

#endif
