// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchquery.h"

bool SearchQuery::needsStat() const
{
    // A size limit of 0 counts as set; 0 days does not.
    return minSize >= 0 || maxSize >= 0 || modifiedAfter.isValid() || modifiedBefore.isValid()
           || modifiedWithinDays > 0;
}
