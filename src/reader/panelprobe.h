// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PANELPROBE_H
#define PANELPROBE_H

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QStorageInfo>
#include <QString>
#include <QStringList>

// What a panel asks of the system away from the GUI thread, where a slow or hung file system
// cannot freeze the window: the fill level of the file system that holds its folder, and
// whether each drive's folder can be opened. One read runs at a time; requests made meanwhile
// are merged into one more read, of the newest.
class PanelProbe : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        QString csPath;
        QString csDevice;
        qint64 iTotal = 0;
        qint64 iFree = 0;
        // One per drive asked about, in order: empty where its folder opens, else the reason.
        QStringList slDriveProblems;
    };

    explicit PanelProbe(QObject *parent = nullptr);
    ~PanelProbe() override;

    void request(const QString &path, const QStringList &driveRoots);
    // Why the folder cannot be opened as a drive's root, in the system's words; empty when it can.
    static QString driveProblem(const QString &root);
    // The mounted file system that holds path, found by its bytes: a folder whose name is not
    // UTF-8 has no text that would lead there.
    static QStorageInfo storageOf(const QByteArray &path);

signals:
    void ready(const PanelProbe::Result &result);

private:
    struct Shared;

    void start(const QString &path, const QStringList &driveRoots);
    void finished(const Result &result);

    std::shared_ptr<Shared> shared;
    bool bBusy = false;
    bool bPending = false;
    QString csPendingPath;
    QStringList slPendingRoots;
};

#endif
