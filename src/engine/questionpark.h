// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef QUESTIONPARK_H
#define QUESTIONPARK_H

#include <utility>

#include <QList>

#include "pendingquestion.h"

// Where a transfer engine that asks at the end puts its questions: each item that needs an answer
// is parked here and the job goes on with the others; once nothing else is left, the engine
// waits here for the answers and carries them out. Called on the engine's thread.
class QuestionPark
{
public:
    virtual ~QuestionPark() = default;

    virtual void parked(const PendingQuestion &question) = 0;
    // Blocks until answers for some parked items are in, as (item, answer) pairs; returns none
    // once the job is aborted.
    virtual QList<std::pair<int, PendingAnswer>> waitForAnswers() = 0;
};

#endif
