// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DNDUTIL_H
#define DNDUTIL_H

// Two panels side by side in one window over a scratch tree, for the drag and drop tests:
//   left/{f1.txt, f2.txt, sub/inner}   right/{dir, dir2, file.txt}
// Panel 1 shows left, panel 2 shows right, below it: at full width the list's name column is
// wide whatever the font.

#include <functional>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "folderview.h"
#include "folderviewdriver.h"
#include "jobcenter.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "scratchtree.h"
#include "testutil.h"
#include "uiglobal.h"

namespace dndutil {

const QByteArray baF1("first file\n");
const QByteArray baF2(5000, 'x');

// The sources of every drag that a list or a tree below host started while this lives.
class DragWatch : public QObject
{
public:
    explicit DragWatch(QWidget *host)
    {
        const auto take = [this](const QList<QByteArray> &sources) {
            drags << sources;
        };
        const auto lists = host->findChildren<MList *>();
        for (MList *list : lists)
            connect(list, &MList::dragStarted, this, take);
        const auto trees = host->findChildren<MTree *>();
        for (MTree *tree : trees)
            connect(tree, &MTree::dragStarted, this, take);
    }

    // The sources of the only drag started, or "none" when not exactly one started.
    QStringList only() const
    {
        return drags.size() == 1 ? NameBytes::display(drags.first())
                                 : QStringList{QStringLiteral("none")};
    }

    QList<QList<QByteArray>> drags;
};

// Makes mime carry what the program's own drag of sources carries: offscreen no real drag runs,
// so the tests' drag events bring it to the target.
inline void carry(QMimeData &mime, const QList<QByteArray> &sources)
{
    const std::unique_ptr<QMimeData> made(xs_dragMimeData(sources));
    mime.clear();
    const QStringList formats = made->formats();
    for (const QString &format : formats)
        mime.setData(format, made->data(format));
}

class Scene
{
public:
    Scene()
    {
        root = tmp.root();
        tmp.make({"d|left", "d|left/sub", "d|left/sub/inner", "d|right", "d|right/dir",
                  "d|right/dir2", "f|left/f1.txt|" + QString::fromUtf8(baF1),
                  "f|left/f2.txt|" + QString::fromUtf8(baF2), "f|right/file.txt|other\n"});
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
        p2->currentView()->setTreeRoot(path("right"));
        host->show();
    }

    ~Scene()
    {
        delete host;
        gwPanel1 = nullptr;
        gwPanel2 = nullptr;
        gstDrives.clear();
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
                      return p2->currentView()->treeModel()->rowCount(
                                 p2->currentView()->treeModel()->index(path("right")))
                             == 2;
                  });
    }

    // Loaded and sorted: the model sorts a moment after loading, and rows found before that
    // move.
    static bool listShows(MPanel *panel, const QString &dir)
    {
        const FolderViewDriver view(panel);
        return view.waitForFolder(dir)
               && QTest::qWaitFor([&view] { return view.row(QStringLiteral("..")).row() == 0; });
    }

    // Viewport position of a tree item, or of the empty space below the items for "".
    QPoint treePoint(MPanel *panel, const QString &relative) const
    {
        return FolderViewDriver(panel).treePoint(relative.isEmpty() ? QString() : path(relative));
    }

    ScratchTree tmp;
    QString root;
    QWidget *host = nullptr;
    MPanel *p1 = nullptr;
    JobCenter *jobs = nullptr;
    MPanel *p2 = nullptr;
};

} // namespace dndutil

#endif
