// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as an archive: listed through ArchiveReader (by a path, as a tab would open it)
// and then read whole by ArchiveTester. Neither may crash, hang or leak, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QVector>

#include "archiveentry.h"
#include "archivereader.h"
#include "archivetester.h"
#include "uniquefd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UniqueFd fd(::memfd_create("fuzz_archive", MFD_CLOEXEC));
    if (!fd.isValid())
        return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t written = ::write(fd.get(), data + done, size - done);
        if (written <= 0)
            return 0;
        done += size_t(written);
    }
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd.get());
    QVector<ArchiveEntry> entries;
    QString error;
    ArchiveReader::list(path, entries, error);
    // Every name the reader hands on goes through the extractor's checks too.
    QList<QByteArray> parts;
    for (const ArchiveEntry &entry : entries) {
        ArchiveEntry::splitName(entry.name, parts);
        ArchiveEntry::linkStaysInside(entry.linkTarget, parts.size());
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        return 0;
    ArchiveTester tester;
    // One password (the seed's), then none: a user who gives up.
    int iAsked = 0;
    tester.setPasswordAsk([&iAsked](const QString &, QByteArray &password) {
        password = "password";
        return iAsked++ == 0;
    });
    tester.testFd(fd.get());
    return 0;
}
