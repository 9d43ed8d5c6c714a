// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef LISTINGLOAD_H
#define LISTINGLOAD_H

// One read under way for a listing model. After cancel() returns the source posts nothing more
// for it, so the model may forget the folder at once.
class ListingLoad
{
public:
    virtual ~ListingLoad() = default;
    virtual void cancel() = 0;
};

#endif
