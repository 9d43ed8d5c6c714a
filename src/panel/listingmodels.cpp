// SPDX-License-Identifier: GPL-2.0-or-later
#include "listingmodels.h"

#include <algorithm>

#include "localsource.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"

ListingModels::ListingModels(QObject *parent)
    : QObject(parent)
{
}

ListingModels::~ListingModels() = default;

ListingModels::Share ListingModels::shared(const QByteArray &folder, int column,
                                           Qt::SortOrder order, bool dotFiles, bool fresh,
                                           const myFileSystemModel *mine) const
{
    const QByteArray path = NameBytes::cleanPath(folder);
    // The newest first: after a fresh read of a folder, later views get that one.
    for (auto it = vKnown.rbegin(); it != vKnown.rend(); ++it) {
        Share model = it->share.lock();
        if (!model || model.get() == mine || model->localRootPath() != path)
            continue;
        if (model->sortColumn() != column || model->sortOrder() != order
            || model->showsDotFiles() != dotFiles || !model->filterText().isEmpty())
            continue;
        if (fresh && (!model->isLoading() || model->holdsReads()))
            continue;
        return model;
    }
    return nullptr;
}

ListingModels::Share ListingModels::adopt(myFileSystemModel *model, bool shareable, bool waiting)
{
    Share share(model);
    know(model, shareable ? share : Share());
    if (waiting)
        wait(model);
    return share;
}

void ListingModels::know(myFileSystemModel *model, const Share &share)
{
    vKnown.erase(std::remove_if(vKnown.begin(), vKnown.end(),
                                [](const Known &known) { return !known.model; }),
                 vKnown.end());
    for (const Known &known : vKnown) {
        if (known.model == model)
            return;
    }
    vKnown.push_back({model, share});
    connect(model, &myFileSystemModel::directoryLoaded, this, &ListingModels::startNextWaiting);
}

void ListingModels::wait(myFileSystemModel *model)
{
    know(model, Share());
    model->holdReads(true);
    // Nothing on screen may be loading at all.
    QMetaObject::invokeMethod(this, &ListingModels::startNextWaiting, Qt::QueuedConnection);
}

void ListingModels::start(myFileSystemModel *model)
{
    if (model && model->holdsReads())
        model->holdReads(false);
}

bool ListingModels::shownLoading() const
{
    // A search or a large archive may load for minutes: only the disk's folders hold the
    // background back.
    for (const Known &known : vKnown) {
        const myFileSystemModel *model = known.model;
        if (model && !model->holdsReads() && model->isLoading()
            && qobject_cast<const LocalSource *>(model->source()))
            return true;
    }
    return false;
}

// One waiting model at a time, the one that began waiting first: its rows cost the GUI thread as
// much as a shown one's. A model let go with nothing to read lets the next one go at once.
void ListingModels::startNextWaiting()
{
    while (!shownLoading()) {
        const auto next = std::find_if(vKnown.begin(), vKnown.end(), [](const Known &known) {
            return known.model && known.model->holdsReads();
        });
        if (next == vKnown.end())
            return;
        next->model->holdReads(false);
    }
}
