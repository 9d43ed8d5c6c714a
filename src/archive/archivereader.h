// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVEREADER_H
#define ARCHIVEREADER_H

#include <atomic>
#include <functional>

#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include "archiveentry.h"

class QThread;

// Lists an archive off the caller's thread and hands its entries over in batches, so that a view
// shows the first ones while a large archive is still being read. Folders that only the paths of
// other entries name are listed too, as implied folders, before the first entry inside them; an
// explicit entry of such a folder comes later with the same name and its real attributes.
class ArchiveReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchEntries = 1000;
    static constexpr qint64 kBatchMs = 50;

    explicit ArchiveReader(QObject *parent = nullptr);
    ~ArchiveReader() override;

    // True when the file's content is an archive that can be listed, whatever its name.
    static bool isArchive(const QByteArray &path);
    // Lists the whole archive on the calling thread; false with error on failure (entries then
    // hold what was read before it) or once abort is set.
    static bool list(const QByteArray &path, QVector<ArchiveEntry> &entries, QString &error,
                     const std::atomic<bool> *abort = nullptr);

    // Starts listing path; entriesRead() then finished() follow on this object's thread.
    void start(const QByteArray &path);
    // Stops a listing under way and waits for its worker.
    void stop();
    bool isRunning() const;

signals:
    void entriesRead(const QVector<ArchiveEntry> &batch);
    void finished(bool ok, const QString &error);

private:
    static bool listInto(const QByteArray &path, const std::atomic<bool> *abort,
                         const std::function<void(ArchiveEntry &&)> &take, QString &error);

    QThread *pThread = nullptr;
    std::atomic<bool> bStop{false};
};

#endif
