// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include "boxanswerer.h"
#include "commandutil.h"
#include "dialogdriver.h"
#include "fileutil.h"
#include "findfiles.h"
#include "findutil.h"
#include "folderview.h"
#include "folderviewdriver.h"
#include "location.h"
#include "mlist.h"
#include "mpanel.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "scratchtree.h"
#include "searchsource.h"
#include "testutil.h"
#include "uiglobal.h"

// Find Files as the user meets it: the dialog's fields and the query they make, the input it
// refuses with a box while it stays open, the fields kept for the next search, and the tab of
// results: its title and rows against find, the commands on marked results, Return to a
// result's folder, and Stop.

using findutil::findBelow;

namespace {

// Each entry reads kind|path|content, with d for a folder and f for a file. Folders stand before
// what they hold. Five names match *.json when case is ignored, B.JSON among them, and init() adds
// two more with raw bytes, which is where the 7 in the tests below comes from.
const QStringList kTree = {
    "f|top.json|{}",
    "f|readme.md|hello",
    "d|sub",
    "f|sub/a.json|{\"a\": 1}",
    "f|sub/B.JSON|[]",
    "d|sub/deeper",
    "f|sub/deeper/c.json|{}",
    "f|sub/deeper/c.txt|hello world",
    "d|other",
    "f|other/d.json|{}",
};

// The query as one line, each field that differs from an empty query named.
QString describe(const SearchQuery &q)
{
    // The order of the checks below is the order of the words in the line, so the expected strings
    // in the tests must keep it. For instance, textcase comes before word, and both come after
    // text=.
    QStringList parts;
    if (!q.names.isEmpty())
        parts << "names=" + q.names;
    if (q.nameSyntax == SearchQuery::RegularExpression)
        parts << "nameregex";
    if (q.namesCaseSensitive)
        parts << "namecase";
    if (!q.excluded.isEmpty())
        parts << "excluded=" + q.excluded;
    if (!q.text.isEmpty())
        parts << "text=" + q.text;
    // Pairs a flag with its word, to be added when the flag is true. The hidden flag goes in
    // inverted because an untouched query has it on: a query that leaves out hidden names is the
    // one worth reporting.
    const QList<QPair<bool, const char *>> flags
        = {{q.textIsRegex, "regex"},   {q.textCaseSensitive, "textcase"},
           {q.wholeWord, "word"},      {q.notContaining, "not"},
           {q.searchBinary, "binary"}, {q.utf16, "utf16"},
           {q.oneFileSystem, "onefs"}, {!q.hidden, "nohidden"}};
    for (const auto &flag : flags) {
        if (flag.first)
            parts << QLatin1String(flag.second);
    }
    // Zero counts as a real limit here; a negative number stands for no limit. The days and the
    // depth further down differ: there zero is the open value.
    if (q.minSize >= 0)
        parts << "min=" + QString::number(q.minSize);
    if (q.maxSize >= 0)
        parts << "max=" + QString::number(q.maxSize);
    // An invalid time means no limit. Valid ones are written as seconds since the epoch, so the
    // line does not depend on the time zone of the machine.
    if (q.modifiedAfter.isValid())
        parts << "after=" + QString::number(q.modifiedAfter.toSecsSinceEpoch());
    if (q.modifiedBefore.isValid())
        parts << "before=" + QString::number(q.modifiedBefore.toSecsSinceEpoch());
    if (q.modifiedWithinDays > 0)
        parts << "within=" + QString::number(q.modifiedWithinDays);
    // The letters come out in the fixed order f, d, l, whatever order the boxes were ticked in:
    // folders and links together give types=dl.
    if (q.types != SearchQuery::AnyType)
        parts << QStringLiteral("types=%1%2%3")
                     .arg(q.types & SearchQuery::Files ? "f" : "")
                     .arg(q.types & SearchQuery::Folders ? "d" : "")
                     .arg(q.types & SearchQuery::Links ? "l" : "");
    if (q.maxDepth > 0)
        parts << "depth=" + QString::number(q.maxDepth);
    // A query with nothing set joins no parts and gives an empty string, which init() relies on to
    // check that its reset worked.
    return parts.join(QLatin1Char(' '));
}

// Sets the dialog's fields from "objectName=value" lines, as a user would fill them in.
void fill(QDialog *dialog, const QStringList &fields)
{
    // Fields are set in list order. A QVERIFY2 that fails in this helper records the failure and
    // leaves fill() alone; the caller carries on with the fields set so far.
    for (const QString &field : fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a value may hold further ones.
        // "lineEditNames=" gives an empty value, which clears the field.
        const QString value = field.section(QLatin1Char('='), 1);
        QWidget *w = dialog->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // The class of the widget found decides how the value is read: text for a line edit, 1 or
        // anything else for a check box, an entry's label for a combo box, epoch seconds for a
        // date, a whole number for a spin box. A widget of another class is left alone without an
        // error.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            dialogdriver::replaceText(edit, value);
        else if (auto *box = qobject_cast<QCheckBox *>(w))
            box->setChecked(value == QLatin1String("1"));
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->setCurrentIndex(combo->findText(value));
        else if (auto *date = qobject_cast<QDateTimeEdit *>(w))
            date->setDateTime(QDateTime::fromSecsSinceEpoch(value.toLongLong()));
        else if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(value.toInt());
    }
}

// The fields a dialog of a new run opens with.
const QStringList kFirstFields = {
    "lineEditNames=",          "lineEditExcluded=",       "lineEditText=",
    "lineEditMinSize=",        "lineEditMaxSize=",        "comboBoxMinUnit=bytes",
    "comboBoxMaxUnit=bytes",   "checkBoxNamesRegex=0",    "checkBoxNamesCase=0",
    "checkBoxTextRegex=0",     "checkBoxTextCase=0",      "checkBoxWholeWord=0",
    "checkBoxNotContaining=0", "checkBoxBinary=0",        "checkBoxUtf16=0",
    "checkBoxAfter=0",         "checkBoxBefore=0",        "spinBoxDays=0",
    "checkBoxFiles=0",         "checkBoxFolders=0",       "checkBoxLinks=0",
    "spinBoxDepth=0",          "checkBoxOneFileSystem=0", "checkBoxHidden=1",
};

// A file of 64 GiB of holes, which takes a search seconds to read through; false when it cannot
// be made, bSized false when the file system has no room for its size.
bool makeHoles(const QByteArray &path, bool &bSized)
{
    // The descriptor is needed just long enough to set the size; nothing is written to the file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return false;
    // Growing a file by ftruncate allocates no data, and the gap reads back as null bytes. The
    // cast comes before the shift because 64 << 30 is 68719476736, too large for a 32-bit int.
    bSized = ::ftruncate(fd, off_t(64) << 30) == 0;
    ::close(fd);
    // True says that the file exists, not that it has its size. Callers check bSized as well and
    // skip the test when it is false.
    return true;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row starts with its own tree, a
// single panel and a single tab on that tree. Tab 0 is that folder tab throughout, and a first
// search gets tab 1. The private helpers report failure by their return value, to be checked with
// QVERIFY in the test itself.
class TestFindFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fieldsMakeTheQuery_data();
    void fieldsMakeTheQuery();
    void badInputKeepsTheDialogOpen_data();
    void badInputKeepsTheDialogOpen();
    void fieldsKeptForTheRun();
    void resultsTabShowsWhatFindFinds();
    void commandsActOnMarkedResults_data();
    void commandsActOnMarkedResults();
    void returnGoesToTheResultsFolder();
    void stopEndsTheSearch_data();
    void stopEndsTheSearch();
    void closingTheTabEndsTheSearch();
    void unreadableFoldersListedAtTheEnd();
    void folderResultsOpenInTabs_data();
    void folderResultsOpenInTabs();
    void copiedAndReopenedResults_data();
    void copiedAndReopenedResults();
    void resultsComeBackAfterAnotherSearch_data();
    void resultsComeBackAfterAnotherSearch();

private:
    // Searches the tree through Alt+F7 with the fields given; the results tab is current after.
    bool searchThroughDialog(const QStringList &fields);
    // The rows of a tab's list (the current tab's unless told), sorted.
    QList<QByteArray> shownResults(const FolderView *view = nullptr) const;
    // The search of the current tab has ended, its Stop button gone.
    bool searchEnded() const;
    // A results tab of *.json below the tree, its cursor on sub/a.json, then a second search of
    // the same folder, for *.md, in a tab of its own; the first one is current again with the
    // keyboard in its list. False when a search does not end with its results.
    bool searchTwice(FolderView *&json, FolderView *&md);
    // Makes the second panel, showing an empty folder beside the tree, and returns null when that
    // folder cannot be made or shown. The panel is kept in other as well, so cleanup() deletes it
    // even then.
    MPanel *makeOther();

    // Owned here: made in init() and deleted in cleanup() after the panels that show its folders.
    ScratchTree *scratch = nullptr;
    // The searched folder as raw bytes, canonical and without a slash at its end. It is kept as
    // bytes because some names below it are not valid UTF-8.
    QByteArray root;
    MPanel *panel = nullptr;
    // Null unless a test called makeOther(); deleting null in cleanup() does nothing.
    MPanel *other = nullptr;
};

// Runs once, ahead of the first init(), so the handlers are in place before any panel exists.
void TestFindFiles::initTestCase()
{
    cmdutil::installQuietHandlers();
}

// Builds the tree, then the panel on it, then resets the dialog's remembered fields. The tree must
// be complete first, as the panel shows it and the tests compare its contents with find.
void TestFindFiles::init()
{
    scratch = new ScratchTree;
    QVERIFY(scratch->isValid());
    // Canonical, since the temporary folder may be reached through a symbolic link, while the
    // tests compare this path with the ones the views report. The tree gets a subfolder of its
    // own, which leaves room beside it for /dest and /data that no search below root can see.
    root = QFile::encodeName(QFileInfo(scratch->root()).canonicalFilePath()) + "/tree";
    QVERIFY(::mkdir(root.constData(), 0755) == 0);
    QVERIFY(ScratchTree::make(QString::fromLocal8Bit(root), kTree));
    // A Latin-1 name and a folder named by two stray bytes.
    QVERIFY(testutil::writeRaw(root + "/caf\xe9.json", "{}"));
    // These bytes form no valid UTF-8, so the folder is made by the system call with the name as
    // it is. In lists the tests find it under its escaped form, \xFF\xFE.
    QVERIFY(::mkdir(root + "/\xff\xfe", 0755) == 0);
    QVERIFY(testutil::writeRaw(root + "/\xff\xfe/x.json", "hello"));
    // Set before the panel is made: no folder is passed to the panel, yet the wait below expects
    // it to arrive at root.
    gstDrives = {{QString::fromLocal8Bit(root), QStringLiteral("Tree")}};
    panel = cmdutil::makePanel();
    gwPanel1 = panel;
    gwActivePanel = panel;
    QVERIFY(FolderViewDriver(panel).waitForFolder(QString::fromLocal8Bit(root)));
    // Each test starts from the fields of a new run: the last search of this one left its own.
    FindFiles reset(nullptr, root);
    // The callback is registered before exec(), which blocks until the dialog closes; set up
    // afterwards it would never be reached. The same order holds wherever whenModal() is used
    // here.
    BoxAnswerer::whenModal([&](QWidget *w) {
        fill(&reset, kFirstFields);
        BoxAnswerer::press(w, QStringLiteral("Search"));
    });
    // The dialog has to be accepted, not cancelled, since it is a search that leaves its fields
    // for the next dialog.
    QCOMPARE(reset.exec(), int(QDialog::Accepted));
    QCOMPARE(describe(reset.query()), QString());
}

// Panels go before the scratch tree they show, and the global pointers are cleared so that nothing
// reaches a deleted panel between tests.
void TestFindFiles::cleanup()
{
    delete other;
    other = nullptr;
    gwPanel2 = nullptr;
    delete panel;
    panel = nullptr;
    gwPanel1 = nullptr;
    gwActivePanel = nullptr;
    gstDrives.clear();
    // Undoes the setting made by commandsActOnMarkedResults(). Doing it here covers a test that
    // returned early on a failed check as well.
    qunsetenv("XDG_DATA_HOME");
    delete scratch;
    scratch = nullptr;
}

MPanel *TestFindFiles::makeOther()
{
    other = cmdutil::makePanel();
    other->move(920, 0);
    gwPanel2 = other;
    // A sibling of the tree and not a folder inside it: files copied here do not show up in
    // searches or find runs below root.
    const QString dest = scratch->root() + QStringLiteral("/dest");
    if (!QDir().mkpath(dest))
        return nullptr;
    other->currentView()->showFolder(dest, true);
    // The wait compares with the canonical path, which exists by now because mkpath() succeeded
    // above.
    return FolderViewDriver(other).waitForFolder(QFileInfo(dest).canonicalFilePath()) ? other
                                                                                      : nullptr;
}

// Each row gives the fields to fill in over the first ones and the line describe() must then
// return. Fields that a row does not name keep the values init() left.
void TestFindFiles::fieldsMakeTheQuery_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("query");
    QTest::newRow("as it opens: everything, hidden names too") << QStringList() << "";
    QTest::newRow("name patterns, case ignored")
        << QStringList{"lineEditNames=*.txt;*.md"} << "names=*.txt;*.md";
    QTest::newRow("a name expression, case kept")
        << QStringList{"lineEditNames=^a.+z$", "checkBoxNamesRegex=1", "checkBoxNamesCase=1"}
        << "names=^a.+z$ nameregex namecase";
    QTest::newRow("excluded names")
        << QStringList{"lineEditExcluded=.git;node_modules"} << "excluded=.git;node_modules";
    // The boxes are ticked in one order and described in another: textcase precedes word because
    // describe() has its own order.
    QTest::newRow("literal text, whole word, case kept")
        << QStringList{"lineEditText=foo bar", "checkBoxWholeWord=1", "checkBoxTextCase=1"}
        << "text=foo bar textcase word";
    QTest::newRow("an expression not contained, binary and UTF-16 files too")
        << QStringList{"lineEditText=fo+", "checkBoxTextRegex=1", "checkBoxNotContaining=1",
                       "checkBoxBinary=1", "checkBoxUtf16=1"}
        << "text=fo+ regex not binary utf16";
    // 1.5 KiB is 1.5 * 1024 = 1536, so fractions are taken. 2 GiB is 2 * 1024^3 = 2147483648, one
    // more than a signed 32-bit number holds, so the row also shows that sizes are kept in a wider
    // type.
    QTest::newRow("sizes in their units")
        << QStringList{"lineEditMinSize=1.5", "comboBoxMinUnit=KiB", "lineEditMaxSize=2",
                       "comboBoxMaxUnit=GiB"}
        << "min=1536 max=2147483648";
    // The blanks around 100 are part of the input and must be ignored. The least size is left
    // empty and so adds no min= to the line.
    QTest::newRow("a size in bytes, the other end open")
        << QStringList{"lineEditMaxSize= 100 "} << "max=100";
    QTest::newRow("modified between two times")
        << QStringList{"checkBoxAfter=1", "dateTimeEditAfter=1600000000", "checkBoxBefore=1",
                       "dateTimeEditBefore=1700000040"}
        << "after=1600000000 before=1700000040";
    QTest::newRow("a date set but not ticked is no limit")
        << QStringList{"dateTimeEditAfter=1600000000"} << "";
    QTest::newRow("in the last days") << QStringList{"spinBoxDays=7"} << "within=7";
    QTest::newRow("folders and links")
        << QStringList{"checkBoxFolders=1", "checkBoxLinks=1"} << "types=dl";
    // Hidden names are included from the start, so here it is the unticked box that changes the
    // query.
    QTest::newRow("depth, one file system, no hidden names")
        << QStringList{"spinBoxDepth=3", "checkBoxOneFileSystem=1", "checkBoxHidden=0"}
        << "onefs nohidden depth=3";
}

void TestFindFiles::fieldsMakeTheQuery()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, query);
    // Opened on a subfolder, so that the check of root() below shows the dialog keeps the folder
    // it was given and not some default.
    FindFiles dialog(nullptr, root + "/sub");
    bool accepted = false;
    BoxAnswerer::whenModal([&](QWidget *w) {
        fill(&dialog, fields);
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("Search")));
        // Noted right after the press: a dialog that took the input is no longer visible. If the
        // press itself fails, the QVERIFY leaves the callback and accepted stays false.
        accepted = !w->isVisible();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(accepted);
    QCOMPARE(dialog.root(), root + "/sub");
    QCOMPARE(describe(dialog.query()), query);
}

void TestFindFiles::badInputKeepsTheDialogOpen_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    // The offset counts characters from the start of the pattern. "(a" has two, and the missing
    // parenthesis is noticed at its end, hence offset 2; the same goes for "[a" in the next row.
    QTest::newRow("a broken name expression")
        << QStringList{"lineEditNames=(a", "checkBoxNamesRegex=1"}
        << "Invalid name pattern: missing closing parenthesis at offset 2";
    QTest::newRow("a broken text expression")
        << QStringList{"lineEditText=[a", "checkBoxTextRegex=1"}
        << "Invalid text pattern: missing terminating ] for character class at offset 2";
    QTest::newRow("a size that is no number")
        << QStringList{"lineEditMinSize=12x"} << "Not a size: 12x";
    QTest::newRow("a negative size") << QStringList{"lineEditMaxSize=-1"} << "Not a size: -1";
    // 2 MiB is 2097152 bytes against 1048576 for 1 MiB. A comparison has to use the sizes with
    // their units applied.
    QTest::newRow("the least above the most")
        << QStringList{"lineEditMinSize=2", "comboBoxMinUnit=MiB", "lineEditMaxSize=1",
                       "comboBoxMaxUnit=MiB"}
        << "The least size is more than the most";
    // The message keeps %1 and %2 because the dates are shown in local time; the test fills them
    // in when it runs.
    QTest::newRow("no time between the dates")
        << QStringList{"checkBoxAfter=1", "dateTimeEditAfter=1700000000", "checkBoxBefore=1",
                       "dateTimeEditBefore=1600000000"}
        << "No time is after %1 and before %2";
    QTest::newRow("no such folder")
        << QStringList{"lineEditRoot=/no/such/folder"} << "Not a folder: /no/such/folder";
}

void TestFindFiles::badInputKeepsTheDialogOpen()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    FindFiles dialog(nullptr, root);
    // Starts out as a failure: if the callback never runs, the empty message and the false flags
    // fail the checks at the end.
    dialogdriver::Press press{QString(), false, false};
    BoxAnswerer::whenModal([&](QWidget *) {
        fill(&dialog, fields);
        press = dialogdriver::pressOk(&dialog, dialog.findChild<QPushButton *>("pushButtonSearch"));
    });
    // The search was refused, so the dialog must end without having been accepted at any point.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Fills in the two dates in the dialog's own format, the later one first, as the row sets
    // "after" to 1700000000 and "before" to 1600000000. Messages without markers are left as they
    // are.
    if (message.contains(QLatin1String("%1")))
        message
            = message.arg(QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy-MM-dd hh:mm"),
                          QDateTime::fromSecsSinceEpoch(1600000000).toString("yyyy-MM-dd hh:mm"));
    // The text is compared before the flags, so a failing row prints the message that came instead
    // of a bare false.
    QCOMPARE(press.message, message);
    QVERIFY(press.boxFormed);
    QVERIFY(press.openAfter);
}

// The next dialog of the run starts from the last one's fields, in the folder it is opened for.
void TestFindFiles::fieldsKeptForTheRun()
{
    const QStringList fields = {"lineEditNames=*.md", "lineEditText=hello",  "checkBoxHidden=0",
                                "lineEditMinSize=3",  "comboBoxMinUnit=MiB", "spinBoxDepth=2"};
    {
        // The inner block destroys this dialog before the next one is made, so the fields must be
        // kept somewhere that outlives the dialog object.
        FindFiles first(nullptr, root);
        BoxAnswerer::whenModal([&](QWidget *w) {
            fill(&first, fields);
            BoxAnswerer::press(w, QStringLiteral("Search"));
        });
        QCOMPARE(first.exec(), int(QDialog::Accepted));
    }
    FindFiles second(nullptr, root + "/other");
    // Nothing is filled in this time: what the query holds can come just from the search before.
    BoxAnswerer::whenModal([&](QWidget *w) { BoxAnswerer::press(w, QStringLiteral("Search")); });
    QCOMPARE(second.exec(), int(QDialog::Accepted));
    QCOMPARE(second.root(), root + "/other");
    // 3 MiB is 3 * 1048576 = 3145728, so the unit is remembered along with the number. The folder
    // is not carried over: root() is the one given to the second dialog.
    QCOMPARE(describe(second.query()), QStringLiteral("names=*.md text=hello nohidden "
                                                      "min=3145728 depth=2"));
}

// Returns once the tab is there, without waiting for results; callers wait for the rows or for
// searchEnded(). The search starts from the folder of the current tab, so the right tab has to be
// in front.
bool TestFindFiles::searchThroughDialog(const QStringList &fields)
{
    const int tabs = panel->tabCount();
    BoxAnswerer::whenModal([&](QWidget *w) {
        // Another modal box coming up instead is not mistaken for the dialog: it is left
        // unanswered here.
        if (auto *dialog = qobject_cast<FindFiles *>(w)) {
            fill(dialog, fields);
            BoxAnswerer::press(w, QStringLiteral("Search"));
        }
    });
    if (!panel->currentView()->runKey(Qt::Key_F7, Qt::AltModifier))
        return false;
    // Counted straight after the key, with no wait: by the time runKey() returns the dialog has
    // closed and its tab must exist.
    return panel->tabCount() == tabs + 1;
}

// Reads the rows at this moment; during a search that may be a part of them, so callers poll it.
// The names are paths relative to the searched folder, such as sub/deeper/c.json.
QList<QByteArray> TestFindFiles::shownResults(const FolderView *view) const
{
    if (!view)
        view = panel->currentView();
    QList<QByteArray> names;
    const QModelIndex parent = view->list()->rootIndex();
    for (int row = 0; row < view->listModel()->rowCount(parent); ++row)
        names << view->listModel()->localName(view->listModel()->index(row, 0, parent));
    // Results come in the order the search meets them, which is not fixed. The sort goes by bytes,
    // so sub/B.JSON stands before sub/a.json.
    std::sort(names.begin(), names.end());
    return names;
}

bool TestFindFiles::searchTwice(FolderView *&json, FolderView *&md)
{
    const QList<QByteArray> expected = findBelow(root, "-iname '*.json'");
    if (!searchThroughDialog({"lineEditNames=*.json"}))
        return false;
    json = panel->currentView();
    // Waits for the rows and for the end of the search, so that the second search cannot overlap
    // with this one.
    if (!QTest::qWaitFor([&] { return shownResults() == expected && searchEnded(); }))
        return false;
    FolderViewDriver(panel).setCursor(QStringLiteral("sub/a.json"));
    // Back to the folder tab, so the second search covers the same folder from the same place. Its
    // tab then follows the first: 0 is the folder, 1 is *.json and 2 is *.md.
    panel->setCurrentTab(0);
    if (!searchThroughDialog({"lineEditNames=*.md"}))
        return false;
    md = panel->currentView();
    if (!QTest::qWaitFor(
            [&] { return shownResults() == QList<QByteArray>{"readme.md"} && searchEnded(); }))
        return false;
    panel->setCurrentTab(1);
    return FolderViewDriver(panel).focus(json->list());
}

// Waits by itself, up to the default time of qWaitFor(), and gives false when that runs out. It
// looks at the current tab, so a background search has to be brought to the front first.
bool TestFindFiles::searchEnded() const
{
    return QTest::qWaitFor([this] {
        const auto *stop
            = panel->currentView()->statusBar()->findChild<QToolButton *>("SearchStop");
        // Tests isHidden() and not !isVisible(): a button also counts as not visible when just its
        // parent is hidden. A missing button never counts as ended.
        return stop && stop->isHidden();
    });
}

void TestFindFiles::resultsTabShowsWhatFindFinds()
{
    QVERIFY(searchThroughDialog({"lineEditNames=*.json"}));
    const QString title = QStringLiteral("Search: *.json in ") + QString::fromLocal8Bit(root);
    const int tab = panel->tabBar()->currentIndex();
    QTRY_COMPARE(panel->tabBar()->tabText(tab), title);
    QVERIFY(!panel->tabBar()->tabIcon(tab).isNull());
    // The folder tab has no icon, so the icon tells a results tab from an ordinary one.
    QVERIFY(panel->tabBar()->tabIcon(0).isNull());
    QCOMPARE(panel->tabBar()->tabText(0), QStringLiteral("tree"));
    const QList<QByteArray> expected = findBelow(root, "-iname '*.json'");
    // Guards the comparison itself: five names from kTree and two from init(). Without it, a find
    // that came back empty would agree with an empty results list.
    QCOMPARE(expected.size(), 7);
    // Compared in display form, so that a failure prints readable names in place of raw bytes.
    QTRY_COMPARE(NameBytes::display(shownResults()), NameBytes::display(expected));
    const int files = findBelow(root, "! -type d").size();
    // findBelow() leaves out the starting folder, but the search counts it, hence the one added.
    // With this tree that makes 9 files and 4 + 1 = 5 folders.
    const int folders = findBelow(root, "-type d").size() + 1;
    QTRY_COMPARE(panel->currentView()->statusRight()->text(),
                 QStringLiteral("7 found in %1 files, %2 folders").arg(files).arg(folders));
    // The counts can be whole a moment before the walkers have all ended.
    QTRY_VERIFY(
        panel->currentView()->statusBar()->findChild<QToolButton *>("SearchStop")->isHidden());
}

void TestFindFiles::commandsActOnMarkedResults_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("F5 copies them to the other panel") << int(Qt::Key_F5);
    QTest::newRow("F8 moves them to the trash") << int(Qt::Key_F8);
    QTest::newRow("Ctrl+C puts their paths on the clipboard") << int(Qt::Key_C);
    // Zero is no key and marks the row that drags instead.
    QTest::newRow("a drag takes their paths") << 0;
}

// Two marked results of different folders, and only they: copied, in the trash, on the
// clipboard or dragged.
void TestFindFiles::commandsActOnMarkedResults()
{
    QFETCH(int, key);
    const QString data = scratch->root() + QStringLiteral("/data");
    // Puts the trash inside the scratch folder, away from the user's own. It has to be set before
    // F8 is pressed.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QVERIFY(makeOther());
    const QString dest = QFileInfo(scratch->root() + QStringLiteral("/dest")).canonicalFilePath();
    QVERIFY(searchThroughDialog({"lineEditNames=*.json"}));
    QTRY_COMPARE(shownResults().size(), 7);
    // Rows are chosen by displayed name, so the two stray bytes appear escaped, while the checks
    // below use the raw bytes.
    QVERIFY(FolderViewDriver(panel).selectRows({"sub/deeper/c.json", "\\xFF\\xFE/x.json"}));
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    // Must live until the end of the test, as the boxes it answers come up while the commands run.
    // The rows that show no box do not use it.
    BoxAnswerer answerer({QStringLiteral("Start"), QStringLiteral("Yes")});
    if (key == 0) {
        QSignalSpy started(panel->currentView()->list(), &MList::dragStarted);
        FolderViewDriver(panel).startDrag({"sub/deeper/c.json", "\\xFF\\xFE/x.json"});
        QCOMPARE(started.size(), 1);
        // The paths are absolute raw bytes. The extra parentheses keep the macro from splitting
        // the list at its comma.
        QCOMPARE(started.first().first().value<QList<QByteArray>>(),
                 (QList<QByteArray>{root + "/sub/deeper/c.json", root + "/\xff\xfe/x.json"}));
        return;
    }
    // Emptied first, so that paths left by something else cannot pass for the result of Ctrl+C.
    QApplication::clipboard()->clear();
    QTest::keyClick(panel->currentView()->list(), Qt::Key(key),
                    key == Qt::Key_C ? Qt::ControlModifier : Qt::NoModifier);
    if (key == Qt::Key_C) {
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QCOMPARE(mime->urls(), (QList<QUrl>{NameBytes::toUrl(root + "/sub/deeper/c.json"),
                                            NameBytes::toUrl(root + "/\xff\xfe/x.json")}));
        return;
    }
    const QByteArray destBytes = QFile::encodeName(dest);
    const QByteArray trash = QFile::encodeName(data) + "/Trash/files";
    if (key == Qt::Key_F5) {
        // Polled, since the copy goes on after the key press returns. Both files land directly in
        // the target, without the folders sub/deeper and \xff\xfe they came from.
        QTRY_COMPARE(testutil::readRaw(destBytes + "/x.json"), QByteArray("hello"));
        QTRY_COMPARE(testutil::readRaw(destBytes + "/c.json"), QByteArray("{}"));
        // Exactly two entries: the other five results, which were not marked, must not have been
        // copied. The next check shows that the sources are all still there.
        QCOMPARE(testutil::namesIn(destBytes).size(), 2);
        QCOMPARE(findBelow(root, "-iname '*.json'").size(), 7);
        return;
    }
    // 7 results less the 2 marked ones leaves 5 on the disk. The checks after it make sure that
    // the right two went and that they arrived in the trash with their contents.
    QTRY_COMPARE(findBelow(root, "-iname '*.json'").size(), 5);
    QVERIFY(::access(root + "/sub/deeper/c.json", F_OK) != 0);
    QVERIFY(::access(root + "/\xff\xfe/x.json", F_OK) != 0);
    QCOMPARE(testutil::readRaw(trash + "/x.json"), QByteArray("hello"));
    QCOMPARE(testutil::readRaw(trash + "/c.json"), QByteArray("{}"));
    QCOMPARE(testutil::namesIn(trash).size(), 2);
    // Gone from the disk, gone from the results.
    QTRY_COMPARE(shownResults().size(), 5);
}

void TestFindFiles::returnGoesToTheResultsFolder()
{
    QVERIFY(searchThroughDialog({"lineEditNames=c.json"}));
    QTRY_COMPARE(shownResults(), QList<QByteArray>{"sub/deeper/c.json"});
    QVERIFY(FolderViewDriver(panel).focus(panel->currentView()->list()));
    panel->currentView()->list()->setCurrentIndex(FolderViewDriver(panel).row("sub/deeper/c.json"));
    QTest::keyClick(panel->currentView()->list(), Qt::Key_Return);
    // The folder opens in a tab of its own: the tree, the results and the new one.
    QCOMPARE(panel->tabCount(), 3);
    const QString folder = QString::fromLocal8Bit(root) + QStringLiteral("/sub/deeper");
    QTRY_COMPARE(panel->currentView()->listModel()->rootPath(), folder);
    // The cursor lands on the file that was chosen, not at the top of the folder. It is polled
    // because the folder fills after it is opened.
    QTRY_COMPARE(panel->currentView()->currentName(), QStringLiteral("c.json"));
    QCOMPARE(panel->tabBar()->tabText(panel->tabBar()->currentIndex()), QStringLiteral("deeper"));
}

void TestFindFiles::stopEndsTheSearch_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("Escape") << false;
    QTest::newRow("the Stop button") << true;
}

// A file of 64 GiB of holes takes the search seconds to read through; stopped, it ends at once.
void TestFindFiles::stopEndsTheSearch()
{
    QFETCH(bool, button);
    bool bSized = false;
    QVERIFY(makeHoles(root + "/holes.bin", bSized));
    // A limit of the file system, not a failure of the search, so the test is skipped.
    if (!bSized)
        QSKIP("the scratch file system has no room for a file of 64 GiB of holes");
    // The holes read as null bytes, so binary files are included to make the search read through
    // them.
    QVERIFY(searchThroughDialog({"lineEditText=needle", "checkBoxBinary=1"}));
    FolderView *view = panel->currentView();
    auto *stop = view->statusBar()->findChild<QToolButton *>("SearchStop");
    // Waits until the search is visibly running; stopping one that has not begun would prove
    // nothing. The null check keeps a missing button a plain failure.
    QTRY_VERIFY(stop && stop->isVisible());
    QElapsedTimer clock;
    clock.start();
    if (button) {
        QTest::mouseClick(stop, Qt::LeftButton);
    } else {
        // The key goes to the list, where a user's keyboard would be during the search.
        QVERIFY(FolderViewDriver(panel).focus(view->list()));
        QTest::keyClick(view->list(), Qt::Key_Escape);
    }
    QTRY_VERIFY(view->statusRight()->text().endsWith(QLatin1String(" (stopped)")));
    // The polling above allows more time than this, so the limit of two seconds needs its own
    // check.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(stop->isHidden());
    // The file holds no needle and the others do not contain the word either, so stopping must not
    // leave a result behind.
    QCOMPARE(shownResults(), QList<QByteArray>());
    // The key means no more than that: with the search over, Escape leaves the tab as it is.
    QTest::keyClick(view->list(), Qt::Key_Escape);
    QCOMPARE(panel->currentView(), view);
    ::unlink(root + "/holes.bin");
}

// A results tab closed while its search reads a long file goes at once: its source stops the
// search's threads and waits for them before it goes.
void TestFindFiles::closingTheTabEndsTheSearch()
{
    bool bSized = false;
    QVERIFY(makeHoles(root + "/holes.bin", bSized));
    if (!bSized)
        QSKIP("the scratch file system has no room for a file of 64 GiB of holes");
    QVERIFY(searchThroughDialog({"lineEditText=needle", "checkBoxBinary=1"}));
    // Used before the close and not after it, since the source goes away with its tab.
    auto *search = qobject_cast<SearchSource *>(panel->currentView()->listModel()->source());
    QVERIFY(search);
    // The search must be under way when the tab closes; otherwise the time measured would say
    // nothing about stopping it.
    QTRY_VERIFY(search->isSearching());
    QElapsedTimer clock;
    clock.start();
    panel->closeTab(panel->tabBar()->currentIndex());
    // Measured with no polling: closeTab() does its waiting for the threads before it returns.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(panel->tabCount(), 1);
    ::unlink(root + "/holes.bin");
}

// Each folder that could not be read is counted in the status line and listed on demand.
void TestFindFiles::unreadableFoldersListedAtTheEnd()
{
    QVERIFY(::mkdir(root + "/locked", 0755) == 0);
    QVERIFY(::chmod(root + "/locked", 0) == 0);
    // A user whom permissions do not bind could read the folder after all, and there would be no
    // error to count. The mode is put back before the skip.
    if (!testutil::permissionsEnforced(scratch->root())) {
        ::chmod(root + "/locked", 0755);
        QSKIP("permissions are not enforced for this user (root)");
    }
    QVERIFY(searchThroughDialog({"lineEditNames=*.json"}));
    FolderView *view = panel->currentView();
    QTRY_VERIFY(view->statusRight()->text().endsWith(QLatin1String(", 1 not readable")));
    auto *errors = view->statusBar()->findChild<QToolButton *>("SearchErrors");
    QTRY_VERIFY(errors->isVisible());
    QString listed;
    BoxAnswerer::whenModal([&](QWidget *w) {
        if (auto *text = w->findChild<QPlainTextEdit *>())
            listed = text->toPlainText();
        // Closed even when no text was found: the click below does not return while the box is
        // open.
        w->close();
    });
    QTest::mouseClick(errors, Qt::LeftButton);
    ::chmod(root + "/locked", 0755);
    // Compared after the mode is restored, because a failing check returns from the test at once.
    QCOMPARE(listed, QStringLiteral("Cannot read %1/locked: Permission denied")
                         .arg(QString::fromLocal8Bit(root)));
}

void TestFindFiles::folderResultsOpenInTabs_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("background");
    QTest::newRow("Ctrl+Return") << "Ctrl+Return" << false;
    QTest::newRow("Open in new tab") << "menu" << false;
    QTest::newRow("middle click") << "middle" << true;
}

// A folder among the results opens a tab on that folder of the disk, in front or behind; the
// results tab stays as it was.
void TestFindFiles::folderResultsOpenInTabs()
{
    QFETCH(QString, how);
    QFETCH(bool, background);
    QVERIFY(searchThroughDialog({"lineEditNames=deeper;top.json"}));
    FolderView *results = panel->currentView();
    // Already in the byte order shownResults() sorts into.
    const QList<QByteArray> found{"sub/deeper", "top.json"};
    QTRY_COMPARE(shownResults(), found);
    QVERIFY(searchEnded());
    const QString title = results->searchTitle();
    QVERIFY(title.startsWith(QStringLiteral("Search: deeper;top.json in ")));
    // For the menu and the middle click the cursor is put on the other result. The folder opening
    // all the same shows that they act on the row under the pointer, and the check at the end
    // shows that the cursor did not move.
    const QString cursor = how == QLatin1String("Ctrl+Return") ? "sub/deeper" : "top.json";
    FolderViewDriver(panel).setCursor(cursor);
    QVERIFY(FolderViewDriver(panel).focus(results->list()));
    MList *list = results->list();
    // Taken in viewport coordinates, which is why the mouse events below go to the viewport and
    // not to the list.
    const QPoint at = list->visualRect(FolderViewDriver(panel).row("sub/deeper")).center();
    QStringList labels;
    if (how == QLatin1String("Ctrl+Return")) {
        QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    } else if (how == QLatin1String("menu")) {
        // Registered before the event is sent, as the menu holds up sendEvent() until an entry is
        // chosen. The labels are therefore complete when they are compared.
        cmdutil::whenMenu([&](QMenu *menu) {
            labels = cmdutil::menuLabels(menu);
            cmdutil::chooseEntry(menu, QStringLiteral("Open in new tab"));
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        // With no labels at all, value(-1) gives an empty string and the comparison fails without
        // reading out of range.
        QCOMPARE(labels.value(labels.size() - 1), QStringLiteral("Open in new tab"));
    } else {
        QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
    }
    QTRY_COMPARE(panel->tabCount(), 3);
    FolderView *opened = panel->viewAt(2);
    // The middle click opens the tab behind, so the results stay in front; the other two ways
    // bring the new tab forward.
    QCOMPARE(panel->currentView(), background ? results : opened);
    const QString folder = QString::fromLocal8Bit(root) + QStringLiteral("/sub/deeper");
    QVERIFY(FolderViewDriver(opened).waitForFolder(folder));
    QTRY_COMPARE(FolderViewDriver(opened).rowNames(), (QStringList{"..", "c.json", "c.txt"}));
    QCOMPARE(opened->location().url(), Location(QFile::encodeName(folder)).url());
    // An ordinary folder tab has no search title, so the new tab must not take over the one it was
    // opened from.
    QCOMPARE(opened->searchTitle(), QString());
    QCOMPARE(panel->tabBar()->tabText(2), QStringLiteral("deeper"));
    // The view is passed explicitly, since the current one may be the folder just opened.
    QCOMPARE(shownResults(results), found);
    QCOMPARE(results->currentName(), cursor);
    QCOMPARE(results->searchTitle(), title);
    QCOMPARE(panel->tabBar()->tabText(1), title);
}

void TestFindFiles::copiedAndReopenedResults_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("Ctrl+T copies the results tab") << false;
    QTest::newRow("Ctrl+Shift+T reopens it closed") << true;
}

// The copy of a results tab, and a results tab closed and opened again, show that tab's own
// search's results under its title, the cursor on the same result, though another search of the
// same folder came since.
void TestFindFiles::copiedAndReopenedResults()
{
    QFETCH(bool, reopen);
    FolderView *results = nullptr;
    FolderView *later = nullptr;
    QVERIFY(searchTwice(results, later));
    const QList<QByteArray> expected = findBelow(root, "-iname '*.json'");
    // Kept as a copy because the reopen row closes this view; results must not be touched after
    // that.
    const QString title = results->searchTitle();
    if (reopen) {
        QTest::keyClick(results->list(), Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(panel->tabCount(), 2);
        // With the results tab closed, the later search is in front, so the reopening key is sent
        // to its list.
        QCOMPARE(panel->currentView(), later);
        QVERIFY(FolderViewDriver(panel).focus(later->list()));
        QTest::keyClick(later->list(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(panel->tabCount(), 3);
    } else {
        QTest::keyClick(results->list(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(panel->tabCount(), 4);
    }
    // In both rows the tab appears at the end: index 2 after reopening, index 3 for the copy.
    const int last = panel->tabCount() - 1;
    FolderView *copy = panel->viewAt(last);
    QCOMPARE(panel->currentView(), copy);
    // Both searches have this same location, as it names just the folder and the scheme. The
    // location alone cannot tell them apart, so the rows and the title checked next are what show
    // whose results these are.
    QCOMPARE(copy->location().url(), Location(root, SearchSource::schemeName()).url());
    QTRY_COMPARE(shownResults(copy), expected);
    QVERIFY(searchEnded());
    QCOMPARE(copy->searchTitle(), title);
    QCOMPARE(panel->tabBar()->tabText(last), title);
    QVERIFY(!panel->tabBar()->tabIcon(last).isNull());
    QTRY_COMPARE(copy->currentName(), QStringLiteral("sub/a.json"));
    // The later search must be untouched as well, with its own rows and title.
    QCOMPARE(shownResults(later), QList<QByteArray>{"readme.md"});
    QCOMPARE(later->searchTitle(),
             QStringLiteral("Search: *.md in ") + QString::fromLocal8Bit(root));
    // The checks below read the original view, which exists just in the copying row.
    if (reopen)
        return;
    QCOMPARE(shownResults(results), expected);
    QCOMPARE(results->currentName(), QStringLiteral("sub/a.json"));
    QCOMPARE(panel->tabBar()->tabText(1), title);
}

void TestFindFiles::resultsComeBackAfterAnotherSearch_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Alt+Left") << int(Qt::Key_Left);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

// A results tab that went into a folder by its tree and comes back shows its own search's
// results again, though another search of the same folder came since.
void TestFindFiles::resultsComeBackAfterAnotherSearch()
{
    QFETCH(int, key);
    FolderView *results = nullptr;
    FolderView *later = nullptr;
    QVERIFY(searchTwice(results, later));
    const QList<QByteArray> expected = findBelow(root, "-iname '*.json'");
    const QString title = results->searchTitle();
    const QString sub = QString::fromLocal8Bit(root) + QStringLiteral("/sub");
    // The tree fills its folders over time, so the row must exist before there is a point to
    // click.
    QTRY_VERIFY(results->treeModel()->index(sub).isValid());
    QTest::mouseClick(results->tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      FolderViewDriver(results).treePoint(sub));
    QVERIFY(FolderViewDriver(results).waitForFolder(sub));
    // The rows are now a plain folder's: the parent entry, the subfolder, then the files, with
    // B.JSON after a.json because case is ignored in the order.
    QTRY_COMPARE(FolderViewDriver(results).rowNames(),
                 (QStringList{"..", "deeper", "a.json", "B.JSON"}));
    // The click gave the keyboard to the tree; the key for going back has to reach the list.
    QVERIFY(FolderViewDriver(panel).focus(results->list()));
    QTest::keyClick(results->list(), Qt::Key(key),
                    key == Qt::Key_Left ? Qt::AltModifier : Qt::NoModifier);
    // The path alone would also fit the plain folder, so the rows compared next are what prove
    // that the results are back and not a listing of root.
    QTRY_COMPARE(results->listModel()->rootPath(), QString::fromLocal8Bit(root));
    QTRY_COMPARE(shownResults(results), expected);
    QVERIFY(searchEnded());
    QCOMPARE(results->searchTitle(), title);
    QCOMPARE(panel->tabBar()->tabText(1), title);
}

// As root, without the capabilities that read any folder: the unreadable one stays unread.
int main(int argc, char *argv[])
{
    // Done ahead of QApplication and thus of any thread: Linux keeps capabilities per thread, and
    // new threads take over those of the one that starts them.
    testutil::dropPermissionBypass(argc, argv);
    QApplication app(argc, argv);
    TestFindFiles tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_findfiles.moc"
