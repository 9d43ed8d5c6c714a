// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "commandutil.h"
#include "folderview.h"
#include "mlist.h"
#include "mpanel.h"
#include "mtree.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "testutil.h"
#include "uiglobal.h"

// Collects the URLs handed to the desktop's default handler.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival. init() empties it before each row, so a test can count from zero.
    QList<QUrl> urls;

public slots:
    // Found by its name through QDesktopServices::setUrlHandler(), so it has to stay an invokable
    // slot called open that takes one QUrl.
    void open(const QUrl &url) { urls << url; }
};

// Opening from the list over a scratch tree (H = T/home is the tree root):
//   H/{Notes.TXT, archive.tar.gz, README, real.dat, alias.txt -> real.dat,
//      dangling.txt -> missing, dl -> docs, docs/inner/}
//   T/bin/rec.sh, the recorder (@R in the tables)
class TestOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void associations_data();
    void associations();
    void defaultOpener_data();
    void defaultOpener();
    void directoryEntered();
    void parentRow_data();
    void parentRow();
    void linkToDirectoryDoesNothing();
    void missingProgram_data();
    void missingProgram();
    void launcherArguments_data();
    void launcherArguments();

private:
    // Expands the placeholders on a copy: with root at /tmp/x, "@R.out" becomes
    // "/tmp/x/bin/rec.sh.out" and "@H/docs" becomes "/tmp/x/home/docs". The _data() functions run
    // before init() has set root and home, so the tables keep the raw placeholders and the test
    // bodies expand them.
    QString t(const QString &text) const
    {
        QString out = text;
        out.replace(QLatin1String("@R"), root + QStringLiteral("/bin/rec.sh"));
        return out.replace(QLatin1String("@H"), home);
    }
    void doubleClick(const QString &name, int column = 0);
    void goTo(const QString &dir);

    // Made in init() and deleted in cleanup(), so every row works in a fresh tree with a fresh
    // panel.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
    UrlCatcher catcher;
    QString root;
    QString home;
};

void TestOpen::initTestCase()
{
    cmdutil::installQuietHandlers();
    // Programs from associations start in the home directory, which must exist for that.
    QVERIFY(QDir().mkpath(QDir::homePath()));
    // Registered once for the whole run: a file URL passed to QDesktopServices::openUrl() lands in
    // the catcher, and no desktop application starts. The catcher is a member, so it lives as long
    // as the tests that use it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
}

void TestOpen::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // The tests compare paths as text. Links on the way to the temporary directory are resolved
    // here, so that one folder has one spelling.
    root = QFileInfo(tmp->path()).canonicalFilePath();
    home = root + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(t("@H/docs/inner")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/bin")));
    QVERIFY(cmdutil::writeRecorder(t("@R")));
    for (const char *name : {"Notes.TXT", "archive.tar.gz", "README", "real.dat", "a#b.txt",
                             "what?.txt", "50%25 done.txt", "my file.txt"})
        QVERIFY(testutil::writeFile(t("@H/") + QLatin1String(name), "x"));
    QVERIFY(QFile::link(t("@H/real.dat"), t("@H/alias.txt")));
    // A symbolic link can be made without its target existing, which is what the dangling row
    // needs.
    QVERIFY(QFile::link(t("@H/missing"), t("@H/dangling.txt")));
    QVERIFY(QFile::link(t("@H/docs"), t("@H/dl")));
    // The drives and associations are globals that outlive a row. Each row starts with home as the
    // one drive and no association, then adds what it needs.
    gstDrives = {{home, QStringLiteral("Home")}};
    gmFileAssn.clear();
    catcher.urls.clear();
    panel = cmdutil::makePanel();
    // A second pointer to the same panel, not an owner; cleanup() resets it along with the panel.
    gwPanel1 = panel;
    QVERIFY(FolderViewDriver(panel).waitForFolder(home));
}

// Runs after failed rows too, and deleting a null pointer does nothing, so it copes with an init()
// that stopped early. The panel goes before the directory it shows is removed.
void TestOpen::cleanup()
{
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gstDrives.clear();
    gmFileAssn.clear();
    delete tmp;
    tmp = nullptr;
}

// The views take a double-click only after a click at the same place.
void TestOpen::doubleClick(const QString &name, int column)
{
    const QModelIndex index = FolderViewDriver(panel).row(name, column);
    QVERIFY2(index.isValid(), qPrintable(name));
    QWidget *viewport = panel->currentView()->list()->viewport();
    // visualRect() is in viewport coordinates, so the events below go to the viewport and not to
    // the list itself.
    const QPoint pos = panel->currentView()->list()->visualRect(index).center();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, pos);
}

// Takes a path with placeholders and returns once the view has arrived there, so the caller can
// click rows of the new folder straight away.
void TestOpen::goTo(const QString &dir)
{
    panel->currentView()->setTreePath(t(dir));
    QVERIFY(FolderViewDriver(panel).waitForFolder(t(dir)));
}

// Each assn entry is "key=command". The args column lists what the program should receive after
// its own name, ending with the file's path.
void TestOpen::associations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("assn");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("Notes.TXT: fixed words, then the path")
        << "Notes.TXT" << 0 << QStringList{"txt=@R -s"} << QStringList{"-s", "@H/Notes.TXT"};
    // Both keys are registered with different fixed words, so the recorded word tells which one
    // was looked up: "gz" passes, "targz" fails.
    QTest::newRow("archive.tar.gz looks up gz, never tar.gz")
        << "archive.tar.gz" << 0 << QStringList{"tar.gz=@R targz", "gz=@R gz"}
        << QStringList{"gz", "@H/archive.tar.gz"};
    // A name without a dot is looked up whole, in lower case.
    QTest::newRow("README looks up readme")
        << "README" << 0 << QStringList{"readme=@R readme"} << QStringList{"readme", "@H/README"};
    QTest::newRow("two spaces separate like one")
        << "Notes.TXT" << 0 << QStringList{"txt=@R  b"} << QStringList{"b", "@H/Notes.TXT"};
    QTest::newRow("Size column opens like the name")
        << "Notes.TXT" << 1 << QStringList{"txt=@R -s"} << QStringList{"-s", "@H/Notes.TXT"};
    QTest::newRow("Modified column opens like the name")
        << "Notes.TXT" << 3 << QStringList{"txt=@R -s"} << QStringList{"-s", "@H/Notes.TXT"};
    // The word "t" comes from the link's own suffix; following the link to real.dat would record
    // "d" instead.
    QTest::newRow("link to a file: the link's own name and path")
        << "alias.txt" << 0 << QStringList{"txt=@R t", "dat=@R d"}
        << QStringList{"t", "@H/alias.txt"};
    QTest::newRow("link to nothing opens like a file")
        << "dangling.txt" << 0 << QStringList{"txt=@R t"} << QStringList{"t", "@H/dangling.txt"};
}

// The associated program starts with the file's path last, in the home directory.
void TestOpen::associations()
{
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QStringList, assn);
    QFETCH(QStringList, args);
    // Splits at the first '=' only, so a command may hold more of them: "gz=@R gz" gives the key
    // "gz" and the command "@R gz", which t() then expands.
    for (const QString &entry : assn)
        gmFileAssn.insert(entry.section(QLatin1Char('='), 0, 0),
                          t(entry.section(QLatin1Char('='), 1)));
    doubleClick(name, column);
    // The recorder is a separate process that finishes in its own time, so its output file is
    // polled for.
    QTRY_VERIFY(QFile::exists(t("@R.out")));
    // The recording begins with the working directory, followed by the arguments in order.
    QStringList expected{QDir::homePath()};
    for (const QString &arg : args)
        expected << t(arg);
    QCOMPARE(cmdutil::recorded(t("@R")), expected);
    QCOMPARE(panel->currentView()->target(), NameBytes::fromText(t("@H/") + name));
    QCOMPARE(catcher.urls.size(), 0);
}

void TestOpen::defaultOpener_data()
{
    QTest::addColumn<QString>("name");
    // Apart from README, each name holds something a URL treats specially: '#' starts a fragment,
    // '?' a query, "%25" decodes to "%", and a space has to be encoded.
    for (const char *name : {"README", "a#b.txt", "what?.txt", "50%25 done.txt", "my file.txt"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Without an association the desktop gets a URL that names exactly the file.
void TestOpen::defaultOpener()
{
    QFETCH(QString, name);
    // An association for another suffix is present but must not match; if it were used, the
    // recorder's output file would appear.
    gmFileAssn.insert(QStringLiteral("dat"), t("@R"));
    doubleClick(name);
    QTRY_COMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QCOMPARE(url.scheme(), QStringLiteral("file"));
    QCOMPARE(url.toLocalFile(), t("@H/") + name);
    // Were "a#b.txt" pasted into a URL unencoded, the path would end at "a" and "b.txt" would
    // become the fragment.
    QVERIFY(url.fragment().isEmpty());
    QVERIFY(!url.hasQuery());
    QVERIFY(!QFile::exists(t("@R.out")));
}

// Entering a folder from the list has to move the tree along: the folder is expanded there and is
// the current item.
void TestOpen::directoryEntered()
{
    doubleClick("docs");
    const QString docs = t("@H/docs");
    QVERIFY(FolderViewDriver(panel).waitForFolder(docs));
    QCOMPARE(panel->currentView()->currentFolder(), docs);
    QCOMPARE(panel->currentView()->target(), NameBytes::fromText(docs));
    QVERIFY(
        panel->currentView()->tree()->isExpanded(panel->currentView()->treeModel()->index(docs)));
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        docs);
}

void TestOpen::parentRow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("goes up one level") << "@H/docs/inner"
                                       << "@H/docs";
    QTest::newRow("goes up to the tree root") << "@H/docs"
                                              << "@H";
    // The tree is rooted at the parent then.
    QTest::newRow("at the tree root goes above it") << "@H"
                                                    << "@H/..";
}

void TestOpen::parentRow()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Turns "@H/.." into the plain parent path, the form in which the view reports its folder.
    const QString expected = QDir::cleanPath(t(to));
    goTo(from);
    // A marker value, so that the later comparison can only pass if the double-click itself set
    // the target.
    panel->currentView()->setTarget(NameBytes::fromText(QStringLiteral("unchanged")));
    doubleClick("..");
    QVERIFY(FolderViewDriver(panel).waitForFolder(expected));
    QCOMPARE(panel->currentView()->currentFolder(), expected);
    QCOMPARE(panel->currentView()->target(), NameBytes::fromText(expected));
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        expected);
    // The tree must still contain the folder. The added '/' keeps a sibling such as "/x/home2"
    // from counting as inside "/x/home". In the last row a root left at home would fail, since its
    // parent is neither equal to it nor below it.
    QVERIFY(panel->currentView()->rootPath() == expected
            || expected.startsWith(panel->currentView()->rootPath() + '/'));
}

void TestOpen::linkToDirectoryDoesNothing()
{
    // The link's whole name is given an association, so treating the link as an ordinary file
    // would start the recorder and be noticed.
    gmFileAssn.insert(QStringLiteral("dl"), t("@R"));
    panel->currentView()->setTarget(NameBytes::fromText(QStringLiteral("unchanged")));
    doubleClick("dl");
    // A later double-click that does open shows that nothing was merely slow.
    doubleClick("README");
    QTRY_COMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), t("@H/README"));
    QCOMPARE(panel->currentView()->currentFolder(), home);
    QCOMPARE(panel->currentView()->listModel()->rootPath(), home);
    QVERIFY(!QFile::exists(t("@R.out")));
}

void TestOpen::missingProgram_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("program");
    // The arguments are left out of the expected message: only the program's own word,
    // "/nonexistent/prog", is named.
    QTest::newRow("path") << "/nonexistent/prog -x"
                          << "/nonexistent/prog";
    QTest::newRow("name looked up") << "no-such-program-quorvel"
                                    << "no-such-program-quorvel";
}

void TestOpen::missingProgram()
{
    QFETCH(QString, command);
    QFETCH(QString, program);
    gmFileAssn.insert(QStringLiteral("txt"), command);
    // The box is inspected while it is open and the findings are checked afterwards. The lambda
    // holds these by reference, so they are declared before the answerer and outlive it. A widget
    // that is no message box leaves both false.
    bool bOneOk = false;
    bool bCritical = false;
    BoxAnswerer answerer([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        bOneOk = box && box->buttons().size() == 1 && box->button(QMessageBox::Ok);
        bCritical = box && box->icon() == QMessageBox::Critical;
        BoxAnswerer::press(w, QStringLiteral("OK"));
    });
    doubleClick("Notes.TXT");
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Failed to start program:\n") + program);
    QCOMPARE(answerer.seen.first().parent, static_cast<QWidget *>(panel->currentView()));
    QVERIFY(bOneOk);
    QVERIFY(bCritical);
    QCOMPARE(panel->currentView()->currentFolder(), home);
}

void TestOpen::launcherArguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("arg1");
    QTest::addColumn<QString>("arg2");
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<QStringList>("args");
    // An empty extra is dropped, not passed on as an empty argument, so "two" arrives first.
    QTest::newRow("only a second extra argument") << "@R"
                                                  << ""
                                                  << "two"
                                                  << "@H/docs" << QStringList{"two"};
    QTest::newRow("fixed words, then both extras") << "@R x"
                                                   << "one"
                                                   << "two"
                                                   << "" << QStringList{"x", "one", "two"};
    // Only the command is split into words; each extra stays one argument, double space included.
    QTest::newRow("extras keep their spaces") << "@R"
                                              << "a b"
                                              << "c  d"
                                              << "" << QStringList{"a b", "c  d"};
    // Words are separated by spaces alone, and empty ones are dropped: "a\tb  c " gives "a\tb" and
    // "c", with nothing for the double or the trailing space.
    QTest::newRow("a tab stays inside its word") << "@R a\tb  c "
                                                 << ""
                                                 << ""
                                                 << "" << QStringList{"a\tb", "c"};
}

void TestOpen::launcherArguments()
{
    QFETCH(QString, command);
    QFETCH(QString, arg1);
    QFETCH(QString, arg2);
    QFETCH(QString, workDir);
    QFETCH(QStringList, args);
    // Calls the view directly, with no file or association involved, to reach the extras and the
    // working directory.
    panel->currentView()->Launcher(t(command), NameBytes::fromText(arg1), NameBytes::fromText(arg2),
                                   t(workDir));
    QTRY_VERIFY(QFile::exists(t("@R.out")));
    // An empty working directory means the program is expected to start in the user's home
    // directory.
    QCOMPARE(cmdutil::recorded(t("@R")),
             QStringList{workDir.isEmpty() ? QDir::homePath() : t(workDir)} + args);
}

QTEST_MAIN(TestOpen)
#include "tst_open.moc"
