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
    for (auto it = vModels.rbegin(); it != vModels.rend(); ++it) {
        Share model = it->model.lock();
        if (!model || model.get() == mine || !it->bShareable || model->localRootPath() != path)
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
    vModels.erase(std::remove_if(vModels.begin(), vModels.end(),
                                 [](const Held &held) { return held.model.expired(); }),
                  vModels.end());
    Share share(model);
    vModels.push_back({share, shareable});
    know(model);
    if (waiting)
        wait(model);
    return share;
}

void ListingModels::know(myFileSystemModel *model)
{
    vKnown.erase(std::remove(vKnown.begin(), vKnown.end(), nullptr), vKnown.end());
    if (std::find(vKnown.begin(), vKnown.end(), model) != vKnown.end())
        return;
    vKnown.push_back(model);
    connect(model, &myFileSystemModel::directoryLoaded, this, &ListingModels::startNextWaiting);
}

void ListingModels::wait(myFileSystemModel *model)
{
    know(model);
    model->holdReads(true);
    vWaiting.push_back(model);
    // Nothing on screen may be loading at all.
    QMetaObject::invokeMethod(this, &ListingModels::startNextWaiting, Qt::QueuedConnection);
}

void ListingModels::start(myFileSystemModel *model)
{
    vWaiting.erase(std::remove(vWaiting.begin(), vWaiting.end(), model), vWaiting.end());
    if (model && model->holdsReads())
        model->holdReads(false);
}

bool ListingModels::shownLoading() const
{
    // A search or a large archive may load for minutes: only the disk's folders hold the
    // background back.
    for (const QPointer<myFileSystemModel> &model : vKnown) {
        if (model && !model->holdsReads() && model->isLoading()
            && qobject_cast<const LocalSource *>(model->source()))
            return true;
    }
    return false;
}

// One waiting model at a time: its rows cost the GUI thread as much as a shown one's.
void ListingModels::startNextWaiting()
{
    vWaiting.erase(std::remove(vWaiting.begin(), vWaiting.end(), nullptr), vWaiting.end());
    // A model let go with nothing to read lets the next one go at once.
    while (!vWaiting.empty() && !shownLoading()) {
        const QPointer<myFileSystemModel> next = vWaiting.front();
        vWaiting.erase(vWaiting.begin());
        if (next)
            next->holdReads(false);
    }
}
