#include "searchquery.h"

bool SearchQuery::needsStat() const
{
    return minSize >= 0 || maxSize >= 0 || modifiedAfter.isValid() || modifiedBefore.isValid()
           || modifiedWithinDays > 0;
}
