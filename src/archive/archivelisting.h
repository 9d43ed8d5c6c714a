// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVELISTING_H
#define ARCHIVELISTING_H

#include <memory>

#include "listingsource.h"

class LocalSource;

// The folders inside archives, for a folder view: a location's folder is the archive's path, a
// slash and the folder inside ("/home/me/a.zip/docs"; the archive's path alone for its top). Each
// archive is listed once, on a pool thread, and its folders are made from the entries' paths; the
// listing is kept while a source holds it, found there by every other source (the next folder's
// list, the tree), and read again only when the archive's file changes. Paths with no archive in
// them are the local folders around it, read as the local source reads them.
class ArchiveListing : public ListingSource
{
    Q_OBJECT

public:
    explicit ArchiveListing(QObject *parent = nullptr);
    ~ArchiveListing() override;

    static QString schemeName() { return QStringLiteral("archive"); }
    QString scheme() const override { return schemeName(); }

    // Splits path at the first component that is not a folder on the disk: the archive's path,
    // and the folder inside it with no leading slash (empty for its top). False when every
    // component is a folder, or one is missing (errno in error).
    static bool split(const QByteArray &path, QByteArray &archive, QByteArray &inside,
                      int *error = nullptr);
    // ArchiveReader::isArchive(), remembered for the file as it is now.
    static bool isArchive(const QByteArray &path);

    std::shared_ptr<ListingLoad> read(const QByteArray &path, const ReadOptions &options,
                                      QObject *receiver, Done done, Prepare prepare = {},
                                      BeforeExamine beforeExamine = {}) override;
    bool examine(const QByteArray &dirPath, const QByteArray &name, const ReadOptions &options,
                 DirEntry &entry) const override;
    // A folder inside an archive has no watch: the model polls stamp(), which changes with the
    // archive's file.
    int watch(const QByteArray &path, bool contentChanges, int *error = nullptr) override;
    int watchContent(const QByteArray &path) const override;
    void unwatch(int wd) override;
    QString unwatchedReason(int error) const override;
    bool stamp(const QByteArray &path, qint64 out[3]) const override;

    // Why the last listing of archive failed, or empty.
    QString listingError(const QByteArray &archive) const;

private:
    struct Cache;

    std::shared_ptr<Cache> pCache;
    LocalSource *pLocal;
};

#endif
