// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef LOCALSOURCE_H
#define LOCALSOURCE_H

#include "listingsource.h"

// Presents the local disk as a ListingSource under the scheme name "file". Folders are read
// through read(), single names through examine(), and changes are followed through watch(), whose
// int result is the handle that unwatch() takes back. The const methods leave the source's own
// members as they are.
class DirWatcher;

// The local file system: folders read by the directory reader, changes seen through inotify.
class LocalSource : public ListingSource
{
    Q_OBJECT

public:
    explicit LocalSource(QObject *parent = nullptr);

    // Static, so the name can be had without an instance; scheme() returns this same string, so
    // the two cannot differ.
    static QString schemeName() { return QStringLiteral("file"); }
    QString scheme() const override { return schemeName(); }
    std::shared_ptr<ListingLoad> read(const QByteArray &path, const ReadOptions &options,
                                      QObject *receiver, Done done, Prepare prepare = {},
                                      BeforeExamine beforeExamine = {}) override;
    bool examine(const QByteArray &dirPath, const QByteArray &name, const ReadOptions &options,
                 DirEntry &entry) const override;
    int watch(const QByteArray &path, bool contentChanges, int *error = nullptr) override;
    int watchContent(const QByteArray &path) const override;
    void unwatch(int wd) override;
    QString unwatchedReason(int error) const override;
    bool stamp(const QByteArray &path, qint64 out[3]) const override;

private:
    DirWatcher *pWatcher;
};

#endif
