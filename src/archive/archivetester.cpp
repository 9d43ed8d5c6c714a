// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivetester.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "namebytes.h"
#include "uniquefd.h"

// Walks an archive entry by entry through an ArchiveSource, reading the data of each to its end
// and throwing it away. An entry whose data fails is put on the broken list and the walk goes on,
// while a failed header or an abort ends it with sError set.
bool ArchiveTester::test(const QByteArray &archivePath)
{
    UniqueFd fd(::open(archivePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        sError = QStringLiteral("Unable to open archive:\n") + NameBytes::display(archivePath)
                 + QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return testFd(fd.get());
}

bool ArchiveTester::testFd(int fd)
{
    ArchiveSource source;
    source.setAbortFlag(pAbort);
    source.setPasswordAsk(passwordAsk);
    if (!source.open(fd)) {
        sError = source.error();
        return false;
    }
    ArchiveEntry entry;
    for (;;) {
        const int iHeader = source.next(entry);
        // With five entries of which one is broken, the end is reached with llTested at 4, one
        // line in lstBroken and a false result, while sError is not set.
        if (iHeader == 0)
            return lstBroken.isEmpty();
        if (iHeader < 0) {
            sError = source.error();
            return false;
        }
        int iResult;
        const void *data;
        size_t size;
        qint64 offset;
        while ((iResult = source.readBlock(data, size, offset)) > 0) {
        }
        if (iResult < 0) {
            // Checked before the entry is blamed, so that an abort is not listed as a broken
            // entry.
            if (source.aborted()) {
                sError = source.error();
                return false;
            }
            lstBroken.append(QStringLiteral("Broken entry in the archive: ")
                             + NameBytes::display(source.rawName()) + QStringLiteral(" (")
                             + source.error() + QLatin1Char(')'));
            continue;
        }
        ++llTested;
    }
}
