// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FILEWINDOW_H
#define FILEWINDOW_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include "uniquefd.h"

// A read-only window onto one regular file of any size: the viewer asks for the bytes it shows
// and gets them through pread into a few small cached blocks, so what it holds stays the same
// whether the file has a kilobyte or terabytes. The file is opened without following a link and
// without blocking, so that a FIFO or a device is refused before anything waits on it.
class FileWindow
{
public:
    static constexpr int kBlockBytes = 64 * 1024;
    static constexpr int kBlocks = 16;

    bool open(const QByteArray &path);
    void close();
    bool isOpen() const { return fd.isValid(); }
    int handle() const { return fd.get(); }
    QByteArray path() const { return sPath; }
    QString errorString() const { return sError; }
    qint64 size() const { return iSize; }

    // Reads the file's size and time again (it may have grown, shrunk or been rewritten); true
    // when either changed.
    bool refresh();
    // The bytes at [offset, offset + length), fewer at the end of the file or on a read error.
    QByteArray read(qint64 offset, int length) const;

private:
    struct Block
    {
        qint64 offset = -1;
        QByteArray bytes;
        quint64 used = 0;
    };
    const Block &block(qint64 offset) const;
    void dropBlocks();

    UniqueFd fd;
    QByteArray sPath;
    QString sError;
    qint64 iSize = 0;
    qint64 iModifiedNs = 0;
    mutable QVector<Block> blocks;
    mutable quint64 iClock = 0;
};

#endif
