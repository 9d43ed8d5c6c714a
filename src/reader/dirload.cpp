// SPDX-License-Identifier: GPL-2.0-or-later
#include "dirload.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include "dirreader.h"

namespace {

// A pool of its own: its idle threads end soon, so a window that has finished listing keeps
// no reader threads around.
QThreadPool *readerPool()
{
    // Built once, on first use; the application object owns the pool.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setExpiryTimeout(1000);
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

} // namespace

std::shared_ptr<DirLoad> DirLoad::start(const QByteArray &path, const ReadOptions &options,
                                        QObject *receiver, Done done, Prepare prepare,
                                        BeforeExamine beforeExamine)
{
    auto load = std::make_shared<DirLoad>();
    // Both fields are set before the task is queued, because the pool thread reads them without
    // further synchronisation.
    load->pReceiver = receiver;
    load->fnDone = std::move(done);
    // The task holds its own reference, so the load lives until run() returns even if the caller
    // drops the pointer; dropping it does not cancel.
    readerPool()->start([load, path, options, prepare, beforeExamine] {
        load->run(path, options, prepare, beforeExamine);
    });
    return load;
}

void DirLoad::discard(std::shared_ptr<void> garbage)
{
    if (!QCoreApplication::instance())
        return;
    readerPool()->start([garbage]() mutable { garbage.reset(); });
}

void DirLoad::cancel()
{
    // Waits for a beforeExamine or a post in progress, so neither can happen once this returns.
    // prepare runs outside the lock and may still be going.
    const std::lock_guard<std::mutex> lock(mutex);
    bCancelled = true;
}

std::shared_ptr<DirLoad> DirLoad::sort(Entries entries, const EntryOrder &order, QObject *receiver,
                                       Done done)
{
    auto load = std::make_shared<DirLoad>();
    load->pReceiver = receiver;
    load->fnDone = std::move(done);
    readerPool()->start([load, entries, order] {
        // An entry that moves from row 5 to row 0 keeps origin 5. cancel() does not interrupt the
        // sort, it only stops the delivery.
        for (size_t i = 0; i < entries->size(); ++i)
            (*entries)[i].origin = quint32(i);
        DirReader::sort(*entries, order);
        load->deliver(0, entries);
    });
    return load;
}

void DirLoad::run(const QByteArray &path, const ReadOptions &options, const Prepare &prepare,
                  const BeforeExamine &beforeExamine)
{
    DirReader::Step step;
    if (beforeExamine)
        step = [this, &beforeExamine] {
            // The mutex is not recursive: beforeExamine must not call cancel() on this load.
            const std::lock_guard<std::mutex> lock(mutex);
            if (!bCancelled)
                beforeExamine();
        };
    auto entries = std::make_shared<std::vector<DirEntry>>();
    const int error = DirReader::read(path, options, bCancelled, *entries, step);
    // Runs on the pool thread, for a failed read too, and finishes before done is posted.
    if (prepare && !bCancelled)
        prepare(error, entries);
    deliver(error, entries);
}

void DirLoad::deliver(int error, const Entries &entries)
{
    // Held over both the check and the post, so that cancel() cannot slip in between them.
    const std::lock_guard<std::mutex> lock(mutex);
    if (bCancelled)
        return;
    // The queued call carries its own copy, as this load may be gone by the time the receiver's
    // event loop runs it.
    Done done = fnDone;
    QMetaObject::invokeMethod(
        pReceiver, [done, error, entries] { done(error, entries); }, Qt::QueuedConnection);
}
