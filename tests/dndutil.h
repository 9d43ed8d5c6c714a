// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DNDUTIL_H
#define DNDUTIL_H

// Two panels side by side in one window over a scratch tree, for the drag and drop tests:
//   left/{f1.txt, f2.txt, sub/inner}   right/{dir, dir2, file.txt}
// Panel 1 shows left, panel 2 shows right, below it: at full width the list's name column is
// wide whatever the font.

#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "jobcenter.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "testutil.h"
#include "uiglobal.h"

namespace dndutil {

const QByteArray baF1("first file\n");
const QByteArray baF2(5000, 'x');

class Scene
{
public:
    Scene()
    {
        root = QFileInfo(tmp.path()).canonicalFilePath();
        for (const char *dir : {"left/sub/inner", "right/dir", "right/dir2"})
            QDir().mkpath(path(QLatin1String(dir)));
        testutil::writeFile(path("left/f1.txt"), baF1);
        testutil::writeFile(path("left/f2.txt"), baF2);
        testutil::writeFile(path("right/file.txt"), "other\n");
        gstDrives = {{path("left"), QStringLiteral("Left")}};
        host = new QWidget;
        host->setGeometry(0, 0, 1260, 1010);
        p2 = new MPanel(host);
        p1 = new MPanel(host);
        jobs = new JobCenter(host);
        p1->setJobs(jobs);
        p2->setJobs(jobs);
        gwPanel1 = p1;
        gwPanel2 = p2;
        p1->setGeometry(0, 0, 1260, 470);
        p2->setGeometry(0, 480, 1260, 470);
        p2->setTreeRoot(path("right"));
        host->show();
    }

    ~Scene()
    {
        delete host;
        gwPanel1 = nullptr;
        gwPanel2 = nullptr;
        gstDrives.clear();
        gslDragList.clear();
        gsDropBase.clear();
    }

    // Every job of the drops has ended.
    bool jobsEnded() const
    {
        return QTest::qWaitFor([this] { return jobs->queue().activeCount() == 0; }, 30000);
    }

    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    }

    // Both lists and the second tree loaded, the window shown.
    bool ready() const
    {
        return QTest::qWaitForWindowExposed(host) && listShows(p1, path("left"))
               && listShows(p2, path("right")) && QTest::qWaitFor([this] {
                      return p2->pTreeModel->rowCount(p2->pTreeModel->index(path("right"))) == 2;
                  });
    }

    // Loaded and sorted: the model sorts a moment after loading, and rows found before that
    // move.
    static bool listShows(MPanel *panel, const QString &dir)
    {
        return QTest::qWaitFor([=] {
            return panel->pStatusRight->text().section(QStringLiteral(" has "), 0, 0) == dir
                   && listRow(panel, QStringLiteral("..")).row() == 0;
        });
    }

    static QModelIndex listRow(MPanel *panel, const QString &name)
    {
        const QModelIndex parent = panel->pList->rootIndex();
        for (int row = 0; row < panel->pListModel->rowCount(parent); ++row) {
            const QModelIndex index = panel->pListModel->index(row, 0, parent);
            if (panel->pListModel->fileName(index) == name)
                return index;
        }
        return QModelIndex();
    }

    // Viewport position of a list row, or of the empty space below the rows for "".
    static QPoint listPoint(MPanel *panel, const QString &name)
    {
        if (name.isEmpty())
            return QPoint(40, panel->pList->viewport()->height() - 5);
        return panel->pList->visualRect(listRow(panel, name)).center();
    }

    // Viewport position of a tree item, or of the empty space below the items for "".
    QPoint treePoint(MPanel *panel, const QString &relative) const
    {
        if (relative.isEmpty())
            return QPoint(20, panel->pTree->viewport()->height() - 5);
        const QModelIndex index = panel->pTreeModel->index(path(relative));
        return panel->pTree->visualRect(index).center();
    }

    QTemporaryDir tmp;
    QString root;
    QWidget *host = nullptr;
    MPanel *p1 = nullptr;
    JobCenter *jobs = nullptr;
    MPanel *p2 = nullptr;
};

// Answers every message box that comes up while it exists, and only then: a drop runs its
// boxes inside the drop handler, so one that is not expected must not be left to a poller that
// outlives the test. The progress dialog is left to run; a box that the handler leaves open is
// closed, so that a failed check cannot block the drop.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(std::function<void(QMessageBox *)> f)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, f] {
            auto *box = qobject_cast<QMessageBox *>(testutil::findModal());
            if (!box)
                return;
            ++iBoxes;
            timer.stop();
            QPointer<QMessageBox> guard(box);
            f(box);
            if (guard && guard->isVisible())
                guard->reject();
            timer.start();
        });
        timer.start();
    }

    int iBoxes = 0;

private:
    QTimer timer;
};

// Every path below dir with its size (-1 for a directory): a picture of the disk to compare.
inline QStringList snapshot(const QString &dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << info.filePath() + QLatin1Char(' ')
                       + QString::number(info.isDir() ? -1 : info.size());
    }
    entries.sort();
    return entries;
}

} // namespace dndutil

#endif
