// SPDX-License-Identifier: GPL-2.0-or-later
#include "listingsource.h"

#include "archivelisting.h"
#include "localsource.h"
#include "searchsource.h"

ListingSource::ListingSource(QObject *parent)
    : QObject(parent)
{
}

// Each call makes a new source that the caller owns, without a parent. A new kind of source needs
// its scheme added here, or its locations get null.
std::unique_ptr<ListingSource> ListingSource::create(const QString &scheme)
{
    if (scheme == LocalSource::schemeName())
        return std::make_unique<LocalSource>();
    if (scheme == ArchiveListing::schemeName())
        return std::make_unique<ArchiveListing>();
    if (scheme == SearchSource::schemeName())
        return std::make_unique<SearchSource>();
    return nullptr;
}
