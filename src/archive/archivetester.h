// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVETESTER_H
#define ARCHIVETESTER_H

#include <atomic>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "archivesource.h"

// Reads every entry of an archive to its end, so that the format's checksums (the CRC of a zip
// or 7z entry, the check of a gzip, xz or zstd stream) are all verified, and names the entries
// that fail.
class ArchiveTester
{
public:
    void setAbortFlag(const std::atomic<bool> *abort) { pAbort = abort; }
    void setPasswordAsk(ArchiveSource::PasswordAsk ask) { passwordAsk = std::move(ask); }

    // True when every entry read whole. False also when the archive itself could not be read to
    // its end (error() says why; the entry being read then is named broken too).
    bool test(const QByteArray &archivePath);
    // Reads an archive already open on fd, from its start.
    bool testFd(int fd);

    // One line per broken entry: "Broken entry in the archive:", its name and the reason.
    const QStringList &broken() const { return lstBroken; }
    const QString &error() const { return sError; }
    qint64 tested() const { return llTested; }

private:
    const std::atomic<bool> *pAbort = nullptr;
    ArchiveSource::PasswordAsk passwordAsk;
    QStringList lstBroken;
    QString sError;
    qint64 llTested = 0;
};

#endif
