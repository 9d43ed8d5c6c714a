// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIRLOAD_H
#define DIRLOAD_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>

#include "direntry.h"
#include "listingload.h"
#include "listingsource.h"
#include "readoptions.h"

class QObject;

// One directory read on a pool thread. The result is handed to done on receiver's thread,
// through its event loop, unless cancel() came first; after cancel() returns nothing more is
// posted, so the receiver may go away at once.
class DirLoad : public ListingLoad
{
public:
    using Entries = ListingSource::Entries;
    using Done = ListingSource::Done;
    using Prepare = ListingSource::Prepare;
    using BeforeExamine = ListingSource::BeforeExamine;

    static std::shared_ptr<DirLoad> start(const QByteArray &path, const ReadOptions &options,
                                          QObject *receiver, Done done, Prepare prepare = {},
                                          BeforeExamine beforeExamine = {});
    // Sorts entries by order on a pool thread; done gets them sorted, each with its origin.
    static std::shared_ptr<DirLoad> sort(Entries entries, const EntryOrder &order,
                                         QObject *receiver, Done done);
    void cancel() override;
    // Lets go of garbage on a pool thread: freeing a million rows takes longer than the GUI
    // thread may stall. Without an application object it goes at once.
    static void discard(std::shared_ptr<void> garbage);

private:
    void run(const QByteArray &path, const ReadOptions &options, const Prepare &prepare,
             const BeforeExamine &beforeExamine);
    void deliver(int error, const Entries &entries);

    std::mutex mutex;
    std::atomic<bool> bCancelled{false};
    QObject *pReceiver = nullptr;
    Done fnDone;
};

#endif
