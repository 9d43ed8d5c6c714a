// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "commandutil.h"
#include "folderview.h"
#include "jobcenter.h"
#include "jobqueue.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "scratchtree.h"
#include "testutil.h"
#include "treesnapshot.h"
#include "uiglobal.h"

// The action dispatcher over a scratch tree (T is the scratch root, H = T/home the tree root):
//   H/{f.txt "F", g.txt "G", sub/inner.txt "I", victim/v.txt, my script.sh, my (recorders)}
//   T/{dest/, bin/rec.sh (recorder), a/{f, b/c/d/, bc/}, L -> a/b/c, La -> a}
// Texts in the tables use @T and @H for those two directories and @R for the recorder.
class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogs_data();
    void dialogs();
    void ignoredCodes_data();
    void ignoredCodes();
    void launcher_data();
    void launcher();
    void copyTo_data();
    void copyTo();
    void copyToClosed_data();
    void copyToClosed();
    void intoFolderChecks_data();
    void intoFolderChecks();
    void intoFolderYes_data();
    void intoFolderYes();
    void deleteSelection_data();
    void deleteSelection();
    void clipboard_data();
    void clipboard();
    void deleteQuestionNames_data();
    void deleteQuestionNames();

private:
    // Turns table text into real paths: "@H/f.txt" becomes root + "/home/f.txt", and "@R.out"
    // becomes root + "/bin/rec.sh.out". It depends on root, which init() sets per row. Table
    // functions run before that, so they must store the placeholders and leave the expansion to
    // the test body.
    QString t(const QString &text) const
    {
        QString out = text;
        out.replace(QLatin1String("@R"), root + QStringLiteral("/bin/rec.sh"));
        out.replace(QLatin1String("@H"), root + QStringLiteral("/home"));
        return out.replace(QLatin1String("@T"), root);
    }
    QStringList t(const QStringList &texts) const
    {
        QStringList out;
        for (const QString &text : texts)
            out << t(text);
        return out;
    }
    // Returns false when the selection or the focus could not be set, so callers wrap it in
    // QVERIFY.
    bool prepare(const QString &focus, const QStringList &rows);

    // Created in init() and deleted in cleanup(), like panel; both are null between tests. Every
    // row therefore works on a fresh tree, which matters because rows copy, move and delete real
    // files.
    ScratchTree *tmp = nullptr;
    MPanel *panel = nullptr;
    QString root;
    QString home;
};

void TestDispatch::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestDispatch::init()
{
    tmp = new ScratchTree;
    QVERIFY(tmp->isValid());
    // Canonical, so that the texts the dispatcher shows can be written down in the tables.
    root = tmp->root();
    home = root + QStringLiteral("/home");
    // A directory is listed before what goes into it. The last two entries are links whose
    // absolute targets are expanded with t(), so root must already be assigned at this point. The
    // one-letter contents let a test tell which file ended up at a destination.
    QVERIFY(tmp->make({"d|home", "d|home/sub", "d|home/victim", "d|dest", "d|bin", "d|a", "d|a/b",
                       "d|a/b/c", "d|a/b/c/d", "d|a/bc", "f|home/f.txt|F", "f|home/g.txt|G",
                       "f|home/sub/inner.txt|I", "f|home/victim/v.txt|V", "f|a/f|A",
                       "l|L|" + t("@T/a/b/c"), "l|La|" + t("@T/a")}));
    QVERIFY(cmdutil::writeRecorder(t("@R")));
    QVERIFY(cmdutil::writeRecorder(t("@H/my script.sh")));
    // "my" is the first word of "my script.sh". If a path were split at its space, this recorder
    // would run and leave "my.out", which launcher() checks for.
    QVERIFY(cmdutil::writeRecorder(t("@H/my")));
    // Filled in before the panel is made; the wait below then expects the panel to come up on this
    // folder.
    gstDrives = {{home, QStringLiteral("Home")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
}

void TestDispatch::cleanup()
{
    // The panel goes before the tree it displays, and the globals are reset so that nothing keeps
    // a pointer to the deleted panel.
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
    delete tmp;
    tmp = nullptr;
}

// Focuses the named view ("list", "tree" or "none") after selecting the named list rows.
bool TestDispatch::prepare(const QString &focus, const QStringList &rows)
{
    // Rows are selected first and the focus is set last, so the focus is the requested one when
    // the command runs. Any focus text other than "list" or "tree" leaves the focus as it is and
    // counts as success.
    if (!FolderViewDriver(panel).selectRows(rows))
        return false;
    if (focus == QLatin1String("list"))
        return FolderViewDriver(panel).focus(panel->currentView()->list());
    if (focus == QLatin1String("tree"))
        return FolderViewDriver(panel).focus(panel->currentView()->tree());
    return true;
}

void TestDispatch::dialogs_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("title");
    // Text that must appear somewhere in the dialog's widgets, which shows that the dialog was
    // given the right path.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ownWindow");
    QTest::newRow("101 properties") << 101 << "MProperties"
                                    << "Properties"
                                    << "@H/f.txt" << false;
    // The disk usage dialog is a window of its own, whatever parent it is given.
    QTest::newRow("102 totalsize") << 102 << "DialogFileSize"
                                   << "Disk Usage"
                                   << "@H/f.txt" << true;
    QTest::newRow("103 checksum") << 103 << "Checksum"
                                  << "Checksums"
                                  << "@H/f.txt" << false;
    QTest::newRow("105 newdir is for the current directory") << 105 << "DialogNewDir"
                                                             << "Create New Directory"
                                                             << "@H/sub" << false;
    QTest::newRow("106 rename") << 106 << "Rename"
                                << "Rename"
                                << "f.txt" << false;
}

// Each dialog comes up modally with the panel as parent and the right path, and is gone once
// the command returns.
void TestDispatch::dialogs()
{
    QFETCH(int, code);
    QFETCH(QString, className);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(bool, ownWindow);
    // The current folder is made different from the folder of the item passed in, so the test can
    // tell which of the two a dialog received. For 105 the expected path is "@H/sub" although the
    // item is "@H/f.txt".
    panel->currentView()->setCurrentFolder(t("@H/sub"));
    // A QPointer turns null when its widget is destroyed, which is how the last check sees that
    // the dialog did not outlive the command.
    QPointer<QWidget> dialog;
    bool bShown = false;
    bool bItemShown = false;
    BoxAnswerer answerer([&](QWidget *w) {
        dialog = w;
        // Polls because a dialog may fill in its texts after it is shown. The result is kept in a
        // variable, since the dialog no longer exists when the checks below run.
        bShown = QTest::qWaitFor([&] { return cmdutil::widgetTexts(w).contains(t(shown)); });
        bItemShown = cmdutil::widgetTexts(w).contains(QLatin1String("f.txt"));
    });
    panel->DoAction(code, t("@H/f.txt"), QString());
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, className);
    QCOMPARE(answerer.seen.first().title, title);
    QCOMPARE(answerer.seen.first().parent,
             ownWindow ? nullptr : static_cast<QWidget *>(panel->currentView()));
    QVERIFY2(bShown, qPrintable(t(shown)));
    // 105 is the one code that must not show the item: a new directory is made in the current
    // folder, whatever is selected.
    QCOMPARE(bItemShown, code != 105);
    QVERIFY(!dialog);
}

void TestDispatch::ignoredCodes_data()
{
    QTest::addColumn<int>("code");
    // 100 and 104 lie directly beside codes that the dialogs table uses, so a range test that is
    // off by one would be noticed.
    for (int code : {0, -1, 100, 104, 119, 1000})
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

void TestDispatch::ignoredCodes()
{
    QFETCH(int, code);
    BoxAnswerer answerer;
    // The recorder is passed both as the item and as the command, so whichever of them a code
    // tried to start, the output file would be the same.
    panel->DoAction(code, t("@R"), t("@R"));
    QCOMPARE(answerer.seen.size(), 0);
    QVERIFY(!QFile::exists(t("@R.out")));
}

void TestDispatch::launcher_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("item");
    // The folder chosen in the second panel, none when empty; the first panel's is "@H/sub".
    QTest::addColumn<QString>("otherFolder");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("109 sendto: command, then the item") << 109 << "@R -x"
                                                        << "@H/f.txt"
                                                        << ""
                                                        << "@R" << QStringList{"-x", "@H/f.txt"};
    QTest::newRow("116 terminalex: the same call") << 116 << "@R -x"
                                                   << "@H/f.txt"
                                                   << ""
                                                   << "@R" << QStringList{"-x", "@H/f.txt"};
    // The command has doubled and tripled spaces, yet exactly "-a" and "-b" arrive, with no empty
    // arguments between them. The item is not appended either, unlike for 109 and 116.
    QTest::newRow("115 terminal: no extra argument, runs of spaces split once")
        << 115 << "@R  -a   -b"
        << "@H/f.txt"
        << ""
        << "@R" << QStringList{"-a", "-b"};
    // The arguments are the folders of the two panels; the item "@H/f.txt" plays no part.
    QTest::newRow("113 compare: first panel's path first")
        << 113 << "@R -u"
        << "@H/f.txt"
        << "@H/victim"
        << "@R" << QStringList{"-u", "@H/sub", "@H/victim"};
    QTest::newRow("113 compare: an empty path is dropped") << 113 << "@R -u"
                                                           << "@H/f.txt"
                                                           << ""
                                                           << "@R" << QStringList{"-u", "@H/sub"};
    QTest::newRow("109 item with spaces stays one argument")
        << 109 << "@R"
        << "@H/my script.sh"
        << ""
        << "@R" << QStringList{"@H/my script.sh"};
    // Item and command are swapped compared with the other rows: the item "@R" must run and the
    // command "@H/my -x" must be ignored. Running the command would create "my.out", which fails
    // the last check.
    QTest::newRow("114 execute: the item itself, no arguments") << 114 << "@H/my -x"
                                                                << "@R"
                                                                << ""
                                                                << "@R" << QStringList{};
    QTest::newRow("114 execute: a name with a space is not split")
        << 114 << ""
        << "@H/my script.sh"
        << ""
        << "@H/my script.sh" << QStringList{};
}

// Programs start for real: the recorder writes its working directory (the panel's current
// directory) and arguments.
void TestDispatch::launcher()
{
    QFETCH(int, code);
    QFETCH(QString, command);
    QFETCH(QString, item);
    QFETCH(QString, otherFolder);
    QFETCH(QString, script);
    QFETCH(QStringList, args);
    panel->currentView()->setTreePath(t("@H/sub"));
    QCOMPARE(panel->currentView()->currentFolder(), t("@H/sub"));
    QScopedPointer<MPanel> second;
    // A second panel exists only for rows that name a folder, so the 113 row without one also
    // covers the case where gwPanel2 is null.
    if (!otherFolder.isEmpty()) {
        second.reset(cmdutil::makePanel());
        gwPanel2 = second.data();
        second->currentView()->setTreePath(t(otherFolder));
        QCOMPARE(second->currentView()->lastItem(), NameBytes::fromText(t(otherFolder)));
    }
    // Declared after "second" and so destroyed before it: the global is cleared while the panel
    // still exists, also when one of the checks below returns early.
    const auto forgetSecond = qScopeGuard([] { gwPanel2 = nullptr; });
    BoxAnswerer answerer;
    panel->DoAction(code, t(item), t(command));
    // The program runs as a separate process and may finish after DoAction() has returned, hence
    // the wait for its output file.
    QTRY_VERIFY(QFile::exists(t(script) + QStringLiteral(".out")));
    // The recorder's first entry is its working directory, followed by the arguments. For the
    // first row that makes "@H/sub", "-x", "@H/f.txt".
    QCOMPARE(cmdutil::recorded(t(script)), QStringList{t("@H/sub")} + t(args));
    QCOMPARE(answerer.seen.size(), 0);
    // Only one program started: the one word "my" of a split path never ran.
    QVERIFY(!QFile::exists(t("@H/my.out")));
}

void TestDispatch::copyTo_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prompt");
    // Texts of the questions expected after the copy dialog, in order; each of them is answered
    // Yes.
    QTest::addColumn<QStringList>("boxes");
    // In these rows 2 goes with copying into a folder and 4 with copying to a new name. The
    // destination in the next column is the folder for 2 and the full new path for 4.
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("dropBase");
    // Entries have the form "path=content", with the path relative to the scratch root.
    QTest::addColumn<QStringList>("files");
    // "Ask at the end" as the dialog is left, and the answers the job then waits for.
    QTest::addColumn<bool>("askAtEnd");
    QTest::addColumn<int>("waiting");
    const QStringList none;
    // The text is taken relative to the current folder, so "backup/" means "@H/backup". The
    // trailing slash marks a folder even though none exists yet; the next row has no slash and
    // gets a file of that name.
    QTest::newRow("one file, a relative text ending in / is a folder made for it")
        << "list" << QStringList{"f.txt"} << "backup/"
        << "Copy f.txt to:" << none << 2 << "@H/backup" << QStringList{"home/backup/f.txt=F"}
        << true << 0;
    QTest::newRow("one file, a path that does not exist is its new name")
        << "list" << QStringList{"f.txt"} << "@T/copy.txt"
        << "Copy f.txt to:" << none << 4 << "@T/copy.txt" << QStringList{"copy.txt=F"} << true << 0;
    QTest::newRow("one file, an existing file is replaced after its question")
        << "list" << QStringList{"f.txt"} << "@T/a/f"
        << "Copy f.txt to:" << QStringList{"Replace file:\n@T/a/f"} << 4 << "@T/a/f"
        << QStringList{"a/f=F"} << false << 0;
    // The same copy as in the row above with the checkbox left on: the question is put off, so
    // "a/f" keeps its "A" and the job waits with one open answer.
    QTest::newRow("one file, an existing file asked about at the end: no box, the job waits")
        << "list" << QStringList{"f.txt"} << "@T/a/f"
        << "Copy f.txt to:" << none << 4 << "@T/a/f" << QStringList{"a/f=A"} << true << 1;
    QTest::newRow("one file, an existing folder: into it")
        << "list" << QStringList{"f.txt"} << "../dest"
        << "Copy f.txt to:" << none << 2 << "@T/dest" << QStringList{"dest/f.txt=F"} << true << 0;
    // The prompt still names a single file, so ".." is dropped before the items are counted.
    QTest::newRow("the .. row does not count")
        << "list" << QStringList{"..", "f.txt"} << "@T/dest"
        << "Copy f.txt to:" << none << 2 << "@T/dest" << QStringList{"dest/f.txt=F"} << true << 0;
    QTest::newRow("two files go into the folder")
        << "list" << QStringList{"f.txt", "g.txt"} << "@T/dest"
        << "Copy 2 items to:" << none << 2 << "@T/dest"
        << QStringList{"dest/f.txt=F", "dest/g.txt=G"} << true << 0;
    QTest::newRow("one folder goes into an existing folder")
        << "list" << QStringList{"sub"} << "@T/dest"
        << "Copy sub to:" << none << 2 << "@T/dest" << QStringList{"dest/sub/inner.txt=I"} << true
        << 0;
    // Compare the row above: an existing "dest" receives "dest/sub/inner.txt", while the missing
    // "dest/sub2" becomes the copy itself and holds "inner.txt" directly, with no "sub" level.
    QTest::newRow("one folder, a path that does not exist is its new name")
        << "list" << QStringList{"sub"} << "@T/dest/sub2"
        << "Copy sub to:" << none << 4 << "@T/dest/sub2" << QStringList{"dest/sub2/inner.txt=I"}
        << true << 0;
    QTest::newRow("typed folder with .. and a trailing slash, made canonical")
        << "list" << QStringList{"f.txt", "g.txt"} << "../dest/"
        << "Copy 2 items to:" << none << 2 << "@T/dest"
        << QStringList{"dest/f.txt=F", "dest/g.txt=G"} << true << 0;
    // "f.txt" is selected as well but does not count, because with the focus in the tree the
    // source is the whole current directory.
    QTest::newRow("tree focused copies the current directory")
        << "tree" << QStringList{"f.txt"} << "@T/dest"
        << "Copy home to:" << none << 2 << "@T/dest"
        << QStringList{"dest/home/f.txt=F", "dest/home/sub/inner.txt=I"} << true << 0;
}

// The copy command end to end: the dialog's question, the destination typed, the operation and
// the copies; no box of its own follows the dialog.
void TestDispatch::copyTo()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, rows);
    QFETCH(QString, typed);
    QFETCH(QString, prompt);
    QFETCH(QStringList, boxes);
    QFETCH(int, op);
    QFETCH(QString, dropBase);
    QFETCH(QStringList, files);
    QFETCH(bool, askAtEnd);
    QFETCH(int, waiting);
    QVERIFY(prepare(focus, rows));
    cmdutil::ProgressSpy spy;
    QString shownPrompt;
    BoxAnswerer answerer([&](QWidget *w) {
        // The callback runs for the copy dialog and for the questions after it. Only the copy
        // dialog is expected to have a line edit, and that tells the two apart.
        if (auto *edit = w->findChild<QLineEdit *>()) {
            shownPrompt = w->findChild<QLabel *>(QStringLiteral("label"))->text();
            edit->setText(t(typed));
            auto *box = w->findChild<QCheckBox *>(QStringLiteral("checkBox_AskAtEnd"));
            // Asking at the end must be preselected, whatever the row goes on to choose. A failure
            // here leaves only the callback, not the test function.
            QVERIFY(box && box->isChecked());
            box->setChecked(askAtEnd);
            BoxAnswerer::press(w, QStringLiteral("Start"));
        } else {
            BoxAnswerer::press(w, QStringLiteral("Yes"));
        }
    });
    // The path passed in names nothing in the tree: the sources have to come from the selection or
    // the tree, not from this argument.
    panel->DoAction(ActionCopy, t("@H/ignored"), QString());
    QCOMPARE(shownPrompt, prompt);
    QTRY_COMPARE(spy.ops, QList<int>{op});
    // The one extra window is the copy dialog itself, which is always the first one seen.
    QTRY_COMPARE(answerer.seen.size(), 1 + boxes.size());
    QCOMPARE(answerer.seen.at(0).className, QStringLiteral("MCopy"));
    QVERIFY2(answerer.seen.at(0).text.isEmpty(), "no message box");
    for (int i = 0; i < boxes.size(); ++i)
        QCOMPARE(answerer.seen.at(i + 1).text, t(boxes.at(i)));
    JobQueue &queue = panel->jobs()->queue();
    QCOMPARE(queue.jobs().size(), 1);
    QCOMPARE(queue.status(queue.jobs().last()).csDestination, t(dropBase));
    if (focus == QLatin1String("tree"))
        QCOMPARE(queue.status(queue.jobs().last()).slSources, QStringList{home});
    // The entry is split at its first "=": section 0 is the path and everything from section 1 on
    // is the content, so a content could itself contain "=".
    for (const QString &entry : files) {
        const QString path = t("@T/") + entry.section(QLatin1Char('='), 0, 0);
        // The job copies in the background, so the content is polled until it matches.
        QTRY_COMPARE(testutil::readFile(path), entry.section(QLatin1Char('='), 1).toUtf8());
    }
    // Needed for the row that waits: its "a/f=A" is already true before the job starts, so the
    // file alone could not show that the job got as far as its question.
    if (waiting > 0) {
        const int iId = queue.jobs().last();
        QTRY_COMPARE(queue.status(iId).state, JobState::Waiting);
        QCOMPARE(queue.status(iId).iPending, waiting);
    }
}

void TestDispatch::copyToClosed_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("closed with Escape") << false;
}

void TestDispatch::copyToClosed()
{
    QFETCH(bool, cancel);
    QVERIFY(prepare("list", {"f.txt"}));
    const QStringList before = TreeSnapshot(t("@T")).describe();
    BoxAnswerer answerer([&](QWidget *w) {
        // A usable destination is typed in first, so that a dialog which treated closing as
        // agreement would really start a copy and be caught.
        w->findChild<QLineEdit *>()->setText(t("@T/dest"));
        if (cancel)
            BoxAnswerer::press(w, QStringLiteral("Cancel"));
        else
            QTest::keyClick(w, Qt::Key_Escape);
    });
    panel->DoAction(ActionCopy, QString(), QString());
    QCOMPARE(answerer.seen.size(), 1);
    // With no job queued, nothing can still be writing, and the tree can be compared at once
    // without waiting.
    QVERIFY(panel->jobs()->queue().jobs().isEmpty());
    QCOMPARE(TreeSnapshot(t("@T")).describe(), before);
}

void TestDispatch::intoFolderChecks_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("base");
    // Holds "refused", "silent", or else the complete text of the question that must be asked.
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("refused");
    const QString silent = QStringLiteral("silent");
    const QString copyTo = QStringLiteral("Copy selected files to folder: \n\n");
    const QString moveTo = QStringLiteral("Move selected files to folder: \n\n");
    const QStringList f{"@T/a/f"};
    const QStringList b{"@T/a/b"};
    QTest::newRow("own folder") << 111 << f << "@T/a" << silent;
    QTest::newRow("own folder, trailing slash") << 111 << f << "@T/a/" << silent;
    QTest::newRow("own folder, doubled slashes") << 111 << f << "@T//a" << silent;
    QTest::newRow("own folder, x/../x") << 111 << f << "@T/a/../a" << silent;
    // "@T/a/b/.." is "@T/a", the folder that already holds the source, so nothing happens.
    QTest::newRow("own folder, drop on the .. row") << 111 << f << "@T/a/b/.." << silent;
    QTest::newRow("own folder, . component") << 112 << f << "@T/./a" << silent;
    QTest::newRow("own folder through a link to it") << 111 << f << "@T/La" << silent;
    QTest::newRow("source's folder reached through a link")
        << 111 << QStringList{"@T/La/f"} << "@T/a" << silent;
    // "@H/f.txt" could be copied to this folder, but "@T/a/f" is already in it, and one such
    // source stops the whole drop.
    QTest::newRow("any source on its own folder stops")
        << 111 << QStringList{"@H/f.txt", "@T/a/f"} << "@T/a" << silent;
    QTest::newRow("into own subtree") << 111 << b << "@T/a/b/c" << refused;
    QTest::newRow("move into own subtree") << 112 << b << "@T/a/b/c/d" << refused;
    QTest::newRow("subtree through ..") << 111 << b << "@T/a/b/c/d/.." << refused;
    // L points to a/b/c, which lies below the source a/b although the text of the path does not
    // show it.
    QTest::newRow("subtree through a link") << 111 << b << "@T/L" << refused;
    // "new" does not exist, yet the link before it must still be resolved: the path stands for
    // a/b/c/new, inside the source.
    QTest::newRow("subtree below a link, not yet existing") << 111 << b << "@T/L/new/" << refused;
    QTest::newRow("subtree behind a missing part and ..")
        << 111 << b << "@T/a/new/../b/c/more" << refused;
    QTest::newRow("source's parent is a link, destination below the source")
        << 111 << QStringList{"@T/La/b"} << "@T/a/b/c" << refused;
    QTest::newRow("the root directory") << 111 << QStringList{"/"} << "@T/dest" << refused;
    // "a/bc" starts with the characters of "a/b" but is its sibling. Comparing plain text
    // prefixes, without regard to the separator, would refuse it wrongly.
    QTest::newRow("sibling sharing a prefix asks") << 111 << b << "@T/a/bc" << copyTo + "@T/a/bc";
    QTest::newRow("move asks") << 112 << f << "@T/a/bc" << moveTo + "@T/a/bc";
    // The link has to be followed before ".." is applied: L is a/b/c, two levels up is a, and "bc"
    // gives a/bc. Removing ".." from the text first would lead out of the scratch tree.
    QTest::newRow("question shows the canonical folder")
        << 111 << b << "@T/L/../../bc/" << copyTo + "@T/a/bc";
    QTest::newRow("missing folder asks, made canonical")
        << 111 << f << "@T/dest//new/./x/.." << copyTo + "@T/dest/new";
    // The item here is the link itself, which lies in the scratch root. If it were resolved to
    // a/b/c, source and destination would be the same folder and no question would come.
    QTest::newRow("a link item is not resolved")
        << 111 << QStringList{"@T/L"} << "@T/a/b/c" << copyTo + "@T/a/b/c";
    QTest::newRow("empty list asks") << 111 << QStringList{} << "@T/a" << copyTo + "@T/a";
}

// Refusal, silent stop or the question (answered No), on canonical paths.
void TestDispatch::intoFolderChecks()
{
    QFETCH(int, code);
    QFETCH(QStringList, sources);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    cmdutil::ProgressSpy spy;
    // One list serves both kinds of box: "No" answers the question and "OK" closes the refusal.
    BoxAnswerer answerer({QStringLiteral("No"), QStringLiteral("OK")});
    // The table's code is turned into the matching drop action, so these checks go through the
    // drop handler and not through DoAction().
    panel->gotDrop(code == ActionCopyInto ? Qt::CopyAction : Qt::MoveAction,
                   NameBytes::fromText(t(base)), NameBytes::fromText(t(sources)));
    QCOMPARE(spy.ops, QList<int>{});
    if (expected == QLatin1String("silent")) {
        QCOMPARE(answerer.seen.size(), 0);
        // Has to return here, because the checks below read the first box seen and a silent stop
        // has none.
        return;
    }
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, gsProduct);
    QCOMPARE(answerer.seen.first().parent, static_cast<QWidget *>(panel->currentView()));
    if (expected == QLatin1String("refused")) {
        QCOMPARE(answerer.seen.first().text,
                 QStringLiteral("I'm sorry Dave, I'm afraid I can't do that.\n"
                                "The destination is a child of the source"));
        return;
    }
    QCOMPARE(answerer.seen.first().text, t(expected));
    QVERIFY(panel->jobs()->queue().jobs().isEmpty());
}

void TestDispatch::intoFolderYes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("op");
    QTest::newRow("111 copies") << 111 << 2;
    QTest::newRow("112 moves") << 112 << 3;
}

void TestDispatch::intoFolderYes()
{
    QFETCH(int, code);
    QFETCH(int, op);
    // One file and one folder together, so a single job has to handle both kinds.
    const QStringList sources = t(QStringList{"@T/a/f", "@T/a/b"});
    cmdutil::ProgressSpy spy;
    BoxAnswerer answerer({QStringLiteral("Yes")});
    panel->gotDrop(code == ActionCopyInto ? Qt::CopyAction : Qt::MoveAction,
                   NameBytes::fromText(t("@T/a/bc/")), NameBytes::fromText(sources));
    QVERIFY(cmdutil::waitForJobs(panel));
    QCOMPARE(spy.ops, QList<int>{op});
    // The job goes to the canonical folder.
    JobQueue &queue = panel->jobs()->queue();
    // The drop was made on "@T/a/bc/" with a trailing slash; the job must hold the path without
    // it.
    QCOMPARE(queue.status(queue.jobs().last()).csDestination, t("@T/a/bc"));
    QCOMPARE(queue.status(queue.jobs().last()).slSources, sources);
    QCOMPARE(testutil::readFile(t("@T/a/bc/f")), QByteArray("A"));
    // "d" is an empty directory at the bottom of the source, so this also shows that folders
    // without files are carried over.
    QVERIFY(QFileInfo(t("@T/a/bc/b/c/d")).isDir());
    // A copy (111) leaves the sources in place, and a move (112) must have removed them.
    QCOMPARE(QFile::exists(t("@T/a/f")), code == 111);
    QCOMPARE(QFile::exists(t("@T/a/b")), code == 111);
}

void TestDispatch::deleteSelection_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("tree focused, Yes deletes the current directory")
        << "tree"
        << "Yes"
        << "@H/victim" << QStringList{"@H/victim"} << QStringList{"@H/f.txt"};
    QTest::newRow("tree focused, No keeps it")
        << "tree"
        << "No"
        << "@H/victim" << QStringList{} << QStringList{"@H/victim/v.txt"};
    QTest::newRow("list focused, Yes deletes the selected rows")
        << "list"
        << "Yes"
        << "@H" << QStringList{"@H/f.txt", "@H/g.txt"}
        << QStringList{"@H/sub/inner.txt", "@H/victim/v.txt"};
    QTest::newRow("list focused, No keeps them")
        << "list"
        << "No"
        << "@H" << QStringList{} << QStringList{"@H/f.txt", "@H/g.txt"};
}

void TestDispatch::deleteSelection()
{
    QFETCH(QString, focus);
    QFETCH(QString, answer);
    QFETCH(QString, folder);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    panel->currentView()->setTreePath(t(folder));
    // The list has to show the new folder before rows can be selected in it.
    QVERIFY(FolderViewDriver(panel).waitForFolder(t(folder)));
    QVERIFY(prepare(focus, focus == QLatin1String("list") ? QStringList{"f.txt", "g.txt"}
                                                          : QStringList{}));
    BoxAnswerer answerer({answer});
    panel->DoAction(ActionDelete, QString(), QString());
    // Deleting is done by a job, so the files can be checked only after the queue has finished.
    QVERIFY(cmdutil::waitForJobs(panel));
    // Agreed to once: the files of the folder are not asked about again.
    QCOMPARE(answerer.seen.size(), 1);
    // A folder deleted from the tree is named by its full path, while selected rows are given as a
    // count followed by bare names.
    QCOMPARE(answerer.seen.first().text,
             QStringLiteral("Delete permanently:\n")
                 + (focus == QLatin1String("tree") ? t(folder) : "2 items: f.txt, g.txt"));
    QCOMPARE(answerer.seen.first().title, gsProduct);
    QCOMPARE(answerer.seen.first().parent, static_cast<QWidget *>(panel->currentView()));
    for (const QString &path : t(gone))
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString &path : t(kept))
        QVERIFY2(QFile::exists(path), qPrintable(path));
}

void TestDispatch::deleteQuestionNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");
    QTest::addColumn<QString>("defaultButton");
    // Local row type, so that the same selections can be combined with both actions below instead
    // of being written out twice.
    struct Row
    {
        const char *name;
        const char *focus;
        QStringList rows;
        const char *named;
        const char *informative;
    };
    const Row rows[] = {
        {"one item: its name", "list", {"g.txt"}, "g.txt", ""},
        {"two items: the count and both names",
         "list",
         {"g.txt", "sub"},
         "2 items: g.txt, sub",
         ""},
        {"six items: the count and the first five",
         "list",
         {"f.txt", "g.txt", "sub", "victim", "my", "my script.sh"},
         "6 items: f.txt, g.txt, sub, victim, my, ...",
         ""},
        {"the .. row is not counted", "list", {"..", "f.txt"}, "f.txt", ""},
        {"tree focused: the folder", "tree", {}, "@H", "The folder and everything in it"},
    };
    // Return must never delete for good; the trash can give back what it took.
    const struct
    {
        int code;
        const char *lead;
        const char *defaultButton;
    } actions[] = {{ActionDelete, "Delete permanently:\n", "No"},
                   {ActionTrash, "Move to the trash:\n", "Yes"}};
    // Two actions times five selections give ten rows. The expected text is the action's lead
    // followed by the selection's wording, for example "Move to the trash:\n" and "g.txt".
    for (const auto &action : actions) {
        for (const Row &row : rows)
            QTest::addRow("%s, %s", action.lead, row.name)
                << action.code << row.focus << row.rows
                << QLatin1String(action.lead) + QLatin1String(row.named) << row.informative
                << action.defaultButton;
    }
}

// The question says what it deletes or trashes; Return answers its default. Answered No, it
// leaves everything where it was.
void TestDispatch::deleteQuestionNames()
{
    QFETCH(int, code);
    QFETCH(QString, focus);
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    QFETCH(QString, informative);
    QFETCH(QString, defaultButton);
    QVERIFY(prepare(focus, rows));
    QString shownInformative;
    QString shownDefault;
    BoxAnswerer answerer([&](QWidget *w) {
        // A window that is not a message box is left unanswered, and the texts stay empty, so the
        // comparisons below do not pass by accident.
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        shownInformative = box->informativeText();
        // The button's text may contain "&" as its shortcut mark, which is removed so that it
        // compares equal to "No" or "Yes".
        if (box->defaultButton())
            shownDefault = box->defaultButton()->text().remove(QLatin1Char('&'));
        // "No" is pressed whatever the default is, so the trash rows, whose default is "Yes", also
        // leave the files alone.
        BoxAnswerer::press(w, QStringLiteral("No"));
    });
    panel->DoAction(code, QString(), QString());
    QCOMPARE(answerer.seen.size(), 1);
    // The expected text is expanded here because the tree row contains "@H", which is unknown
    // while the table is built.
    QCOMPARE(answerer.seen.first().text, t(text));
    QCOMPARE(answerer.seen.first().title, gsProduct);
    QCOMPARE(shownInformative, informative);
    QCOMPARE(shownDefault, defaultButton);
    QVERIFY(QFile::exists(t("@H/f.txt")));
    QVERIFY(QFile::exists(t("@H/sub/inner.txt")));
}

void TestDispatch::clipboard_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    // The line feed ends each path and does not merely separate them, so the last one has it too.
    QTest::newRow("list: each selected path and a line feed")
        << "list" << QStringList{"f.txt", "g.txt"} << "@H/f.txt\n@H/g.txt\n";
    QTest::newRow("list: the .. row is left out")
        << "list" << QStringList{"..", "g.txt"} << "@H/g.txt\n";
    // "f.txt" is selected here as well, but the focus in the tree takes precedence over the list's
    // selection.
    QTest::newRow("tree: the current directory") << "tree" << QStringList{"f.txt"} << "@H\n";
    // The tree's folder only while the tree has the focus: with the window in the background
    // the list's marks still count.
    QTest::newRow("another window focused: the list's marks")
        << "none" << QStringList{"f.txt"} << "@H/f.txt\n";
}

void TestDispatch::clipboard()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    QVERIFY(prepare(focus, rows));
    // Declared outside the block so that the window stays open and active until the command has
    // run.
    QWidget other;
    if (focus == QLatin1String("none")) {
        auto *edit = new QLineEdit(&other);
        other.show();
        // The list gets the focus first and the other window is activated after it, so the panel's
        // window ends up in the background with its selection intact.
        QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
    }
    // A known text is put there first, so that a command which failed to set the clipboard cannot
    // pass on leftovers from an earlier row.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    panel->DoAction(ActionClipboard, QString(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), t(text));
}

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
