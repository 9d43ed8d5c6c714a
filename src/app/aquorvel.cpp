// SPDX-License-Identifier: GPL-2.0-or-later
#include "aquorvel.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "archivecommands.h"
#include "folderview.h"
#include "jobcenter.h"
#include "listingmodels.h"
#include "mkeybar.h"
#include "mpanel.h"
#include "namebytes.h"
#include "uiglobal.h"

#include "ui_aquorvel.h"

namespace {

const int kKeyBarHeight = 28;

MPanel *makePanel(QWidget *window, const QRect &geometry,
                  const std::shared_ptr<ListingModels> &models)
{
    auto *panel = new MPanel(window, models);
    panel->show();
    panel->setGeometry(geometry);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFrameShape(QFrame::Panel);
    return panel;
}

// Behind the drive's folder, which stays the current tab; each tree is rooted at its folder. A
// folder that cannot be opened gets no tab, and the reason goes to the terminal.
void openStartTabs(MPanel *panel, const QStringList &folders)
{
    for (const QString &folder : folders) {
        struct stat st;
        if (::stat(NameBytes::fromShown(folder).constData(), &st) != 0) {
            const int err = errno;
            qWarning("Quorvel: no tab for %s: %s", qPrintable(folder), ::strerror(err));
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            qWarning("Quorvel: no tab for %s: %s", qPrintable(folder), ::strerror(ENOTDIR));
            continue;
        }
        Location where(NameBytes::fromShown(folder));
        where.setRootLimit(where.folder());
        panel->openTab(where, true);
    }
}

} // namespace

aQuorvel::aQuorvel(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_aQuorvel)
{
    ui->setupUi(this);
    setWindowTitle(gsProduct);
    // The second panel is made first; the globals, not the order, say which panel is which.
    // Both panels' tabs share the models of the folders they show.
    const auto models = std::make_shared<ListingModels>();
    gwPanel2 = makePanel(this, QRect(700, 100, 500, 500), models);
    gwPanel1 = makePanel(this, QRect(100, 100, 500, 500), models);
    for (MPanel *panel : {gwPanel1, gwPanel2})
        connect(panel, &MPanel::activeDirectoryChanged, this, &aQuorvel::showDirectory);
    openStartTabs(gwPanel1, gslStartTabs1);
    openStartTabs(gwPanel2, gslStartTabs2);
    pKeyBar = new MKeyBar(this);
    connect(pKeyBar, &MKeyBar::keyChosen, this, &aQuorvel::runKey);
    setupJobs();
    pArchives = new ArchiveCommands(this);
    for (MPanel *panel : {gwPanel1, gwPanel2})
        panel->setArchiveCommands(pArchives);
    gwPanel1->activate();
    // The keyboard starts in the left list, on its first row.
    gwPanel1->currentView()->focusList(Qt::OtherFocusReason);
    showMaximized();
}

aQuorvel::~aQuorvel()
{
    // The jobs end before the panels that show their results go.
    delete pJobs;
    // The panels die with the window, right after this body.
    gwPanel1 = nullptr;
    gwPanel2 = nullptr;
    delete ui;
}

// The event is not used: the menu slots call this with none to re-place the panels at once.
void aQuorvel::resizeEvent(QResizeEvent *)
{
    const int m = ui->menuBar->height();
    const int w = width();
    const int s = statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height();
    const int k = pKeyBar->isHidden() ? 0 : kKeyBarHeight;
    const int h = height() - m - k - s;
    pKeyBar->setGeometry(0, height() - k - s, w, k);
    switch (giWindowArrange) {
    case 0:
        gwPanel1->setGeometry(0, m, w / 2, h);
        gwPanel2->setGeometry(w / 2, m, w / 2, h);
        break;
    case 1:
        gwPanel1->setGeometry(0, m, w, h);
        gwPanel2->setGeometry(0, 0, 0, 0);
        break;
    case 2:
        gwPanel1->setGeometry(0, m, w, h / 2);
        gwPanel2->setGeometry(0, m + h / 2, w, h / 2);
        break;
    default:
        break;
    }
}

void aQuorvel::closeEvent(QCloseEvent *event)
{
    // The copies only ask, so a Cancel to the jobs' question leaves their programs open.
    if (pArchives->mayQuit(this) && pJobs->mayQuit(this))
        event->accept();
    else
        event->ignore();
}

// One queue for the whole window, handed to both panels; the status line holds the jobs' button
// only while jobs have not ended.
void aQuorvel::setupJobs()
{
    pJobs = new JobCenter(this);
    for (MPanel *panel : {gwPanel1, gwPanel2})
        panel->setJobs(pJobs);
    QAction *action = ui->menuWindow->addAction(QStringLiteral("Jobs"));
    action->setObjectName(QStringLiteral("actionJobs"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, pJobs, &JobCenter::showJobs);
    pJobsButton = new QPushButton(this);
    pJobsButton->setObjectName(QStringLiteral("pushButton_Jobs"));
    pJobsButton->setFlat(true);
    pJobsButton->setFocusPolicy(Qt::NoFocus);
    statusBar()->addPermanentWidget(pJobsButton);
    statusBar()->hide();
    connect(pJobsButton, &QPushButton::clicked, pJobs, &JobCenter::showJobs);
    connect(pJobs, &JobCenter::changed, this, &aQuorvel::showJobsButton);
}

void aQuorvel::showJobsButton()
{
    const QString text = pJobs->statusText();
    pJobsButton->setText(text);
    if (statusBar()->isHidden() != text.isEmpty()) {
        statusBar()->setVisible(!text.isEmpty());
        resizeEvent(nullptr);
    }
}

void aQuorvel::arrange(int arrangement)
{
    giWindowArrange = arrangement;
    resizeEvent(nullptr);
}

void aQuorvel::on_actionExit_triggered()
{
    close();
}

void aQuorvel::on_actionFind_Files_triggered()
{
    if (gwActivePanel)
        gwActivePanel->currentView()->findFiles();
}

void aQuorvel::on_actionTile_Vertically_triggered()
{
    arrange(0);
}

void aQuorvel::on_actionSingle_Panel_triggered()
{
    arrange(1);
}

void aQuorvel::on_actionTile_Horizontally_triggered()
{
    arrange(2);
}

void aQuorvel::on_actionAbout_triggered()
{
    QMessageBox::about(this, QStringLiteral("About Quorvel"),
                       QStringLiteral("\n%1 %2\n\n%3").arg(gsProduct, gsVersion, gsCopywrite));
}

void aQuorvel::on_actionKey_Bar_toggled(bool bShown)
{
    pKeyBar->setVisible(bShown);
    // Must follow setVisible(), because the layout reads the bar's hidden state to decide whether
    // to reserve its strip.
    resizeEvent(nullptr);
}

void aQuorvel::showDirectory(const QString &path)
{
    setWindowTitle(path + QStringLiteral(" - ") + gsProduct);
}

void aQuorvel::runKey(int iKey, Qt::KeyboardModifiers modifiers)
{
    // With no active panel the key is dropped.
    if (gwActivePanel)
        gwActivePanel->runKey(iKey, modifiers);
}
