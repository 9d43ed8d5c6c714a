// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MCOPY_H
#define MCOPY_H

#include <QDialog>
#include <QString>

class Ui_MCopy;

// Asks where the selected items are to be copied or moved, completing folder names from the disk
// as they are typed. The caller runs it with exec() and reads csCopyTo: the text as typed after
// Start or Queue (F2), empty after Cancel, null after Escape or the close button; bQueue says
// Queue was chosen: the job is to wait for the queued jobs before it.
class MCopy : public QDialog
{
    Q_OBJECT

public:
    explicit MCopy(QWidget *parent);
    ~MCopy() override;

    // The dialog's question, the first names of the items it is about (none for one item, which
    // the question names), the destination it starts with, and the folder a relative
    // destination is taken from.
    void preset(const QString &csPrompt, const QString &csNames, const QString &csDestination,
                const QString &csFrom);

    // "Ask at the end": the job parks what needs an answer and goes on (TransferJob::bAskAtEnd).
    bool askAtEnd() const;

    QString csCopyTo;
    bool bQueue = false;

private slots:
    void on_pushButton_OK_clicked();
    void on_pushButton_Queue_clicked();
    void on_pushButton_Cancel_clicked();

private:
    Ui_MCopy *ui;
    QString csRelativeTo;
};

#endif
