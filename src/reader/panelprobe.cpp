// SPDX-License-Identifier: GPL-2.0-or-later
#include "panelprobe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include "namebytes.h"

// The pool thread posts its result only while the probe exists; the probe's destructor takes
// the same lock, so a result is either posted before it (and dropped with the probe's posted
// events) or not at all.
struct PanelProbe::Shared
{
    QMutex mutex;
    PanelProbe *owner = nullptr;
};

namespace {

// A pool of its own whose thread ends with its read: a probe every few seconds keeps no thread
// around in between, and a file system that hangs holds up no other work.
QThreadPool *probePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setExpiryTimeout(0);
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

PanelProbe::Result probe(const QString &path, const QStringList &driveRoots)
{
    PanelProbe::Result result;
    result.csPath = path;
    const QStorageInfo storage = PanelProbe::storageOf(NameBytes::fromShown(path));
    result.csDevice = NameBytes::display(storage.device());
    result.iTotal = storage.bytesTotal();
    result.iFree = storage.bytesFree();
    for (const QString &root : driveRoots)
        result.slDriveProblems << PanelProbe::driveProblem(root);
    return result;
}

} // namespace

PanelProbe::PanelProbe(QObject *parent)
    : QObject(parent)
    , shared(std::make_shared<Shared>())
{
    shared->owner = this;
}

PanelProbe::~PanelProbe()
{
    QMutexLocker lock(&shared->mutex);
    shared->owner = nullptr;
}

QStorageInfo PanelProbe::storageOf(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return QStorageInfo();
    const QByteArray canonical(real);
    std::free(real);
    const QString text = QFile::decodeName(canonical);
    if (QFile::encodeName(text) == canonical)
        return QStorageInfo(text);
    QStorageInfo best;
    int iBest = -1;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QByteArray root = QFile::encodeName(volume.rootPath());
        const bool within = root == "/" || canonical == root || canonical.startsWith(root + '/');
        // The last of several mounts on one folder is the one that shows there.
        if (within && root.size() >= iBest) {
            best = volume;
            iBest = root.size();
        }
    }
    return best;
}

QString PanelProbe::driveProblem(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return reasonOf(errno);
    if (!S_ISDIR(st.st_mode))
        return reasonOf(ENOTDIR);
    if (::access(path.constData(), R_OK | X_OK) != 0)
        return reasonOf(errno);
    return QString();
}

void PanelProbe::request(const QString &path, const QStringList &driveRoots)
{
    if (bBusy) {
        bPending = true;
        csPendingPath = path;
        slPendingRoots = driveRoots;
        return;
    }
    start(path, driveRoots);
}

void PanelProbe::start(const QString &path, const QStringList &driveRoots)
{
    bBusy = true;
    const std::shared_ptr<Shared> state = shared;
    probePool()->start([state, path, driveRoots] {
        const Result result = probe(path, driveRoots);
        QMutexLocker lock(&state->mutex);
        PanelProbe *owner = state->owner;
        if (owner)
            QMetaObject::invokeMethod(
                owner, [owner, result] { owner->finished(result); }, Qt::QueuedConnection);
    });
}

void PanelProbe::finished(const Result &result)
{
    bBusy = false;
    if (bPending) {
        bPending = false;
        start(csPendingPath, slPendingRoots);
    }
    emit ready(result);
}
