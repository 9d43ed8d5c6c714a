// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBSVIEW_H
#define JOBSVIEW_H

#include <QWidget>

#include "jobstatus.h"

class JobQueue;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Every job of this run, one row each in queue order: its state, what it does, from where to
// where, how far it is, its speed and remaining time, and a finished job's summary. The buttons
// act on the selected job; the check box lets jobs on the same disks run side by side.
class JobsView : public QWidget
{
    Q_OBJECT

public:
    enum Column { State, Operation, Source, Destination, Done, Speed, Remaining, Columns };

    explicit JobsView(JobQueue &queue, QWidget *parent = nullptr);

    // The selected job's id, 0 for none.
    int currentJob() const;
    void setCurrentJob(int iId);

    static QString stateText(JobState state);
    static QString operationName(const JobStatus &status);
    // "Done: 12, skipped: 0, failed: 1" and what else the engine's own summary says.
    static QString summaryText(const JobStatus &status);
    static QString doneText(const JobStatus &status);

signals:
    void progressWanted(int iId);
    // The job has pending questions: whoever holds them shows them.
    void answerQuestions(int iId);

private:
    void setupButtons();
    void rebuild();
    void refresh(int iId);
    void fill(QTreeWidgetItem *item, const JobStatus &status);
    void updateButtons();
    QTreeWidgetItem *itemOf(int iId) const;

    JobQueue &queue;
    QTreeWidget *pList;
    QPushButton *pPause;
    QPushButton *pAbort;
    QPushButton *pProgress;
    QPushButton *pUp;
    QPushButton *pDown;
    QPushButton *pAnswer;
    QCheckBox *pParallel;
};

#endif
