// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PENDINGQUESTION_H
#define PENDINGQUESTION_H

#include <QMetaType>
#include <QString>

// What the user may answer about a parked item. A conflict takes any of them; a failure only
// Retry, Skip and Abort. Replace older and Replace smaller decide on the files as they are when
// the answer is carried out.
enum class PendingAnswer : int {
    Replace,
    Skip,
    KeepBoth,
    ReplaceOlder,
    ReplaceSmaller,
    Retry,
    Abort
};

// An item a job set aside instead of stopping for its question (see QuestionPark): a file whose
// destination exists, or one whose copy failed. Sizes are -1 and times 0 where a side could not
// be examined.
struct PendingQuestion
{
    // Unique within its job.
    int iItem = 0;
    bool bConflict = false;
    // The question or warning as it would have been asked at once.
    QString csText;
    QString csSource;
    QString csDestination;
    qint64 llSourceSize = -1;
    qint64 llDestinationSize = -1;
    // Modification times, in seconds since the epoch.
    qint64 llSourceModified = 0;
    qint64 llDestinationModified = 0;

    bool accepts(PendingAnswer answer) const
    {
        return bConflict || answer == PendingAnswer::Retry || answer == PendingAnswer::Skip
               || answer == PendingAnswer::Abort;
    }
};

Q_DECLARE_METATYPE(PendingAnswer)

#endif
