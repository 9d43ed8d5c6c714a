// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PENDINGQUESTIONS_H
#define PENDINGQUESTIONS_H

#include <QDialog>
#include <QList>
#include <QPointer>

#include "pendingquestion.h"

class JobQueue;
class QPushButton;
class Ui_PendingQuestions;

// The files a job that asks at the end set aside, one row each (source, destination, the sizes
// and dates of both, the reason), and the answers for the rows chosen. Not modal: the job goes
// on while it shows, and the list follows it; an answer goes to the queue, which carries it out
// once the job has nothing else left.
class PendingQuestions : public QDialog
{
    Q_OBJECT

public:
    PendingQuestions(JobQueue &queue, int iJob, QWidget *parent = nullptr);
    ~PendingQuestions() override;

    int job() const { return iJobId; }
    // The reason a row gives: the question or warning without its path.
    static QString reasonOf(const PendingQuestion &question);

private:
    void setupButtons();
    void refresh();
    void showState();
    void updateButtons();
    void give(PendingAnswer answer);
    QList<int> chosenItems() const;

    QPointer<JobQueue> pQueue;
    const int iJobId;
    Ui_PendingQuestions *ui;
    QList<PendingQuestion> lstShown;
    QList<QPair<QPushButton *, PendingAnswer>> lstButtons;
};

#endif
