// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDrag>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include "aglobal.h"
#include "dndutil.h"
#include "folderview.h"
#include "jobqueue.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "testutil.h"
#include "treesnapshot.h"

// Real drags between the panels, driven through the X server with xdotool, on a private Xvfb
// that main() starts before the application exists. Without Xvfb or xdotool the tests skip.
class TestDndX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoFilesTransferred_data();
    void twoFilesTransferred();
    void pointerNudgedWhileAsking();
    void dotDotAloneDragsNothing();
    void dropIntoOwnSubtreeRefused();
    void onlyOwnDragsAccepted_data();
    void onlyOwnDragsAccepted();

private:
    void drag(const QPoint &a, const QPoint &b, bool bShift = false);
    bool dragEnded() const;
    void select(const QStringList &names);

    dndutil::Scene *scene = nullptr;
};

namespace {

// A private X server on a display number of its own choosing (-displayfd), so that parallel
// runs never collide. It outlives the application, whose connection must close first.
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
            runServer(fds);
        ::close(fds[1]);
        const QByteArray display = readDisplay(fds[0]);
        ::close(fds[0]);
        if (display.isEmpty()) {
            stop();
            return;
        }
        ::setenv("DISPLAY", (":" + display).constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No test draws with OpenGL, and Mesa's GLX library, which the integration loads with
        // the first window, leaks a buffer at exit that LeakSanitizer would report.
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    }
    ~XServer() { stop(); }

private:
    [[noreturn]] static void runServer(const int fds[2])
    {
        ::close(fds[0]);
        // The server goes with the test binary, even one that crashed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        ::_exit(127);
    }

    // The server writes its display number once it accepts connections.
    static QByteArray readDisplay(int fd)
    {
        QByteArray number;
        pollfd p{fd, POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&p, 1, 10000) > 0) {
            char c;
            if (::read(fd, &c, 1) != 1)
                return QByteArray();
            number.append(c);
        }
        return number.endsWith('\n') ? number.trimmed() : QByteArray();
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
};

// A widget of the program that is not one of its views: it starts a drag with a chosen source
// object and text.
class DragSource : public QLabel
{
public:
    DragSource(QWidget *parent, QObject *source, const QString &text)
        : QLabel(QStringLiteral("drag me"), parent)
        , pSource(source)
        , csText(text)
    {
    }

    QObject *pSource;
    QString csText;
    QList<QByteArray> slSources;
    bool bDone = false;
    Qt::DropAction result = Qt::IgnoreAction;

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || bDone)
            return;
        auto *d = new QDrag(pSource);
        QMimeData *mime = xs_dragMimeData(slSources);
        mime->setText(csText);
        d->setMimeData(mime);
        result = d->exec(Qt::CopyAction | Qt::MoveAction);
        bDone = true;
    }
};

QPoint onScreen(MPanel *panel, const QString &row)
{
    return panel->currentView()->list()->viewport()->mapToGlobal(
        FolderViewDriver(panel).rowPoint(row));
}

QStringList paths(const dndutil::Scene *scene, const QStringList &relative)
{
    QStringList full;
    for (const QString &r : relative)
        full << scene->path(r);
    return full;
}

} // namespace

void TestDndX11::initTestCase()
{
    testutil::installQuietHandler();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Xvfb could not be started");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
}

void TestDndX11::init()
{
    scene = new dndutil::Scene;
    QVERIFY(scene->tmp.isValid());
    QVERIFY(scene->ready());
    scene->host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(scene->host));
}

void TestDndX11::cleanup()
{
    delete scene;
    scene = nullptr;
}

// Presses the left button at a, moves to b (Shift held once the drag runs) and releases, all on
// the screen; returns when xdotool is done and the drag has ended.
void TestDndX11::drag(const QPoint &a, const QPoint &b, bool bShift)
{
    auto at = [](const QPoint &p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };
    QStringList args = at(a) + QStringList{"sleep", "0.05", "mousedown", "1", "sleep", "0.05"};
    args += at(a + QPoint(5, 0)) + QStringList{"sleep", "0.02"};
    args += at(a + QPoint(30, 0)) + QStringList{"sleep", "0.05"};
    if (bShift)
        args += QStringList{"keydown", "shift", "sleep", "0.02"};
    for (int i = 1; i <= 4; ++i)
        args += at(a + QPoint(30, 0) + (b - a - QPoint(30, 0)) * i / 4)
                + QStringList{"sleep", "0.03"};
    args += at(b) + QStringList{"sleep", "0.1", "mouseup", "1"};
    if (bShift)
        args += QStringList{"keyup", "shift"};
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    QVERIFY(xdotool.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 15000);
    QCOMPARE(xdotool.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(dragEnded(), 15000);
}

bool TestDndX11::dragEnded() const
{
    const MPanel *p1 = scene->p1;
    return p1->currentView()->list()->findChildren<QDrag *>().isEmpty()
           && p1->currentView()->tree()->findChildren<QDrag *>().isEmpty()
           && !BoxAnswerer::findModal();
}

// Marks the named rows of panel 1's list, in order: a plain click clears the marks, Ctrl+click
// marks a row.
void TestDndX11::select(const QStringList &names)
{
    QWidget *vp = scene->p1->currentView()->list()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier,
                      FolderViewDriver(scene->p1).rowPoint(names.first()));
    for (const QString &name : names)
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier,
                          FolderViewDriver(scene->p1).rowPoint(name));
}

void TestDndX11::twoFilesTransferred_data()
{
    QTest::addColumn<bool>("shift");
    QTest::newRow("copy") << false;
    QTest::newRow("move with Shift") << true;
}

void TestDndX11::twoFilesTransferred()
{
    QFETCH(bool, shift);
    MPanel *p1 = scene->p1;
    MPanel *p2 = scene->p2;
    select({"f1.txt", "f2.txt"});
    dndutil::DragWatch watch(scene->host);
    QString text;
    int iDragsRunning = 0;
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        text = box->text();
        iDragsRunning = p1->currentView()->list()->findChildren<QDrag *>().size();
        BoxAnswerer::press(box, "Yes");
    });
    drag(onScreen(p1, "f1.txt"), onScreen(p2, "dir"), shift);
    if (QTest::currentTestFailed())
        return;
    const QString dest = scene->path("right/dir");
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(text, (shift ? QStringLiteral("Move selected files to folder: \n\n")
                          : QStringLiteral("Copy selected files to folder: \n\n"))
                       + dest);
    const QStringList sources = paths(scene, {"left/f1.txt", "left/f2.txt"});
    QCOMPARE(watch.only(), sources);
    // The drop took the paths from the drag's own data.
    JobQueue &queue = scene->jobs->queue();
    QCOMPARE(queue.jobs().size(), 1);
    QCOMPARE(queue.status(queue.jobs().first()).slSources, sources);
    QCOMPARE(queue.status(queue.jobs().first()).csDestination, dest);
    // The question came while the source's drag was still running.
    QCOMPARE(iDragsRunning, 1);
    QVERIFY(scene->jobsEnded());
    QCOMPARE(testutil::readFile(dest + "/f1.txt"), dndutil::baF1);
    QCOMPARE(testutil::readFile(dest + "/f2.txt"), dndutil::baF2);
    QCOMPARE(QFile::exists(scene->path("left/f1.txt")), !shift);
    QCOMPARE(QFile::exists(scene->path("left/f2.txt")), !shift);
}

// While the question is open the source's timer moves the pointer one pixel right and back.
void TestDndX11::pointerNudgedWhileAsking()
{
    MPanel *p1 = scene->p1;
    MPanel *p2 = scene->p2;
    const QPoint drop = onScreen(p2, "dir");
    QVector<QPoint> samples;
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 550) {
            samples << QCursor::pos();
            QTest::qWait(20);
        }
        BoxAnswerer::press(box, "No");
    });
    select({"f1.txt"});
    drag(onScreen(p1, "f1.txt"), drop);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answerer.seen.size(), 1);
    QVector<int> changes;
    for (const QPoint &p : qAsConst(samples)) {
        QCOMPARE(p.y(), drop.y());
        QVERIFY2(qAbs(p.x() - drop.x()) <= 1, qPrintable(QString::number(p.x() - drop.x())));
        if (changes.isEmpty() || changes.last() != p.x())
            changes << p.x();
    }
    // About five nudges in 550 ms, alternating between two neighbouring columns.
    QVERIFY2(changes.size() >= 4, qPrintable(QString::number(changes.size())));
    for (int i = 2; i < changes.size(); ++i)
        QCOMPARE(changes.at(i), changes.at(i - 2));
    QCOMPARE(qAbs(changes.at(1) - changes.at(0)), 1);
}

// The ".." row is never a source: the drag carries nothing, and the question still comes.
void TestDndX11::dotDotAloneDragsNothing()
{
    MPanel *p1 = scene->p1;
    MPanel *p2 = scene->p2;
    const QStringList before = TreeSnapshot(scene->root).describe();
    dndutil::DragWatch watch(scene->host);
    QString text;
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        text = box->text();
        BoxAnswerer::press(box, "No");
    });
    select({".."});
    drag(onScreen(p1, ".."), onScreen(p2, "dir"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(watch.only(), QStringList());
    QCOMPARE(text,
             QStringLiteral("Copy selected files to folder: \n\n") + scene->path("right/dir"));
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
}

// left/sub dropped on left/sub/inner (shown by panel 2) would land inside itself.
void TestDndX11::dropIntoOwnSubtreeRefused()
{
    MPanel *p1 = scene->p1;
    MPanel *p2 = scene->p2;
    p2->currentView()->setTreeRoot(scene->path("left/sub"));
    QVERIFY(dndutil::Scene::listShows(p2, scene->path("left/sub")));
    const QStringList before = TreeSnapshot(scene->root).describe();
    dndutil::DragWatch watch(scene->host);
    QString text;
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        text = box->text();
        QCOMPARE(box->windowTitle(), gsProduct);
        BoxAnswerer::press(box, "OK");
    });
    select({"sub"});
    drag(onScreen(p1, "sub"), onScreen(p2, "inner"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(text, QStringLiteral("I'm sorry Dave, I'm afraid I can't do that.\n"
                                  "The destination is a child of the source"));
    QCOMPARE(watch.only(), QStringList{scene->path("left/sub")});
    QVERIFY(scene->jobs->queue().jobs().isEmpty());
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
}

void TestDndX11::onlyOwnDragsAccepted_data()
{
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("another widget, marker text") << false << "BlahBlah" << false;
    QTest::newRow("a view, other text") << true << "BlahBlah!" << false;
    QTest::newRow("a view, marker text") << true << "BlahBlah" << true;
}

// Drags that a plain widget of the program starts, with the list or itself as source.
void TestDndX11::onlyOwnDragsAccepted()
{
    QFETCH(bool, fromList);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    auto *source = new DragSource(scene->host, nullptr, text);
    source->pSource = fromList ? static_cast<QObject *>(scene->p1->currentView()->list()) : source;
    source->setGeometry(20, 960, 200, 40);
    source->slSources = NameBytes::fromText(QStringList{scene->path("left/f1.txt")});
    source->show();
    const QStringList before = TreeSnapshot(scene->root).describe();
    QString asked;
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        asked = box->text();
        BoxAnswerer::press(box, "No");
    });
    drag(source->mapToGlobal(QPoint(30, 20)), onScreen(scene->p2, "dir"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(source->bDone);
    QCOMPARE(answerer.seen.size(), accepted ? 1 : 0);
    QCOMPARE(int(source->result), int(accepted ? Qt::CopyAction : Qt::IgnoreAction));
    if (accepted)
        QCOMPARE(asked,
                 QStringLiteral("Copy selected files to folder: \n\n") + scene->path("right/dir"));
    QCOMPARE(TreeSnapshot(scene->root).describe(), before);
    QVERIFY(!scene->p2->currentView()->list()->pDelegate->indexDrop.isValid());
}

int main(int argc, char *argv[])
{
    XServer server;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDndX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_dnd_x11.moc"
