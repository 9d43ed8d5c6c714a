// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef READOPTIONS_H
#define READOPTIONS_H

#include "entryorder.h"

// What a directory read keeps and how it orders the result.
struct ReadOptions
{
    bool bDirsOnly = false;
    bool bNoLinks = false;
    bool bDotDot = true;
    EntryOrder order;
};

#endif
