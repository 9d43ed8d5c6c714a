// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef AQUORVEL_H
#define AQUORVEL_H

#include <QMainWindow>

class ArchiveCommands;
class JobCenter;
class MKeyBar;
class QCloseEvent;
class QPushButton;
class QResizeEvent;
class Ui_aQuorvel;

// The one top-level window: a menu bar and the two file panels, placed by hand, the jobs they
// start (the Jobs view, and a button in the status line while jobs run), and the copies out of
// archives their viewers and editors are opened on.
class aQuorvel : public QMainWindow
{
    Q_OBJECT

public:
    explicit aQuorvel(QWidget *parent);
    ~aQuorvel() override;

    JobCenter *jobs() const { return pJobs; }
    ArchiveCommands *archiveCommands() const { return pArchives; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // With jobs running, or programs open on copies out of archives, asks first whether to end
    // them.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_actionExit_triggered();
    void on_actionFind_Files_triggered();
    void on_actionTile_Vertically_triggered();
    void on_actionSingle_Panel_triggered();
    void on_actionTile_Horizontally_triggered();
    void on_actionAbout_triggered();
    void on_actionKey_Bar_toggled(bool bShown);
    void showDirectory(const QString &path);
    void runKey(int iKey, Qt::KeyboardModifiers modifiers);

private:
    void arrange(int arrangement);
    void setupJobs();
    void showJobsButton();

    Ui_aQuorvel *ui;
    MKeyBar *pKeyBar = nullptr;
    JobCenter *pJobs = nullptr;
    ArchiveCommands *pArchives = nullptr;
    QPushButton *pJobsButton = nullptr;
};

#endif
