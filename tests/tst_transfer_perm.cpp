// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
// Transfer failures that need permission bits to be enforced. As root the binary re-executes
// itself without the capabilities that bypass them (chown stays allowed).

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "jobtable.h"
#include "mprogress.h"
#include "testutil.h"
#include "transferutil.h"

using namespace transferutil;

namespace {

} // namespace

// Runs copy, move and delete jobs over small trees whose mode bits make one step fail, then checks
// the boxes shown, the answers used up and the tree left behind. Qt Test calls init() before and
// cleanup() after each data row, so a row gets a fresh tree in pTree and a fresh widget in pHost.
// failure() builds the row's tree, plays its answers through runJob() and compares the outcome. In
// the rows "@" stands for the scratch root, which is not known until init() has made it; at() puts
// the real path in.
class TestTransferPerm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failure_data();
    void failure();
    void readOnlySourceDirectory();
    void modeChangeFailure_data();
    void modeChangeFailure();
    void inPlaceAsks_data();
    void inPlaceAsks();

private:
    // Reads pTree without a check, so this and the helpers below work only between init() and
    // cleanup(). The _data functions run before init() and have to keep to "@" and relative names.
    QString root() const { return pTree->root(); }
    QString at(const QString &text) const;
    QStringList at(const QStringList &texts) const;
    QStringList items(const QStringList &names) const;

    // Owned here: made in init(), deleted and set back to null in cleanup().
    ScratchTree *pTree = nullptr;
    QWidget *pHost = nullptr;
};

// Runs once, ahead of all rows. The umask is pinned because expected modes depend on it:
// modeChangeFailure() expects 0644 on a copy of a 0666 file, which is 0666 without the bits of
// 022. A QSKIP here skips the whole class, since the refusals its rows wait for would not come.
void TestTransferPerm::initTestCase()
{
    testutil::installQuietHandler();
    ::umask(022);
    // A directory of its own for the probe, as pTree does not exist yet; it is removed when this
    // function returns.
    QTemporaryDir probe;
    if (!testutil::permissionsEnforced(probe.path()))
        QSKIP("permission bits are not enforced for this process");
}

void TestTransferPerm::init()
{
    pTree = new ScratchTree;
    QVERIFY(pTree->isValid());
    pHost = new QWidget;
}

// Runs even where a failed QVERIFY or QCOMPARE has left the test function early, so the tests need
// no deletes of their own.
void TestTransferPerm::cleanup()
{
    delete pHost;
    pHost = nullptr;
    delete pTree;
    pTree = nullptr;
}

QString TestTransferPerm::at(const QString &text) const
{
    return pTree->at(text);
}

QStringList TestTransferPerm::at(const QStringList &texts) const
{
    return pTree->at(texts);
}

QStringList TestTransferPerm::items(const QStringList &names) const
{
    return itemsUnder(root(), names);
}

// Every failure site of the single-entry and tree steps, with the answers where they differ.
// "after" is the tree as this process can see it afterwards.
void TestTransferPerm::failure_data()
{
    QTest::addColumn<int>("op");
    // The first field is the kind: d|path|mode is a directory, f|path|content|mode a file,
    // l|path|target a symbolic link, and m|path|mode changes a mode later. The m lines stand last
    // because a directory that is already 0555 could not be filled.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("answers");
    // One text for each box except the closing summary. A "*" stands for any name within one
    // folder.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("after");

    const QString denied = QStringLiteral("\nPermission denied");
    {
        // s can be listed but its entries cannot be examined.
        const QStringList t{"d|s|0755", "f|s/f|x|0644", "f|s/g|y|0644", "m|s|0644", "d|dst|0755"};
        // Mode 0644 lets the names in s be listed but not looked up, so lstat on them fails. The
        // snapshot is refused in the same way, hence s without f and g. dst/s is there because the
        // folder is made before its entries are examined, and it has the mode of s.
        const QStringList after{"d|dst|0755", "d|dst/s|0644", "d|s|0644"};
        // The order in which a directory lists f and g is not fixed, so the name stays open.
        const QString e = "Cannot find source file:\n@/s/*" + denied;
        // Three boxes for two entries: Retry meets the same error on the first entry, Ignore drops
        // it, and the second entry asks anew. IgnoreAll below settles both with one box.
        QTest::newRow("source lstat: Retry, Ignore")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"Retry", "Ignore", "Ignore"}
            << QStringList{e, e, e} << after;
        QTest::newRow("source lstat: IgnoreAll")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"IgnoreAll"}
            << QStringList{e} << after;
        QTest::newRow("source lstat: Abort") << kCopy << t << QStringList{"s"} << "@/dst"
                                             << QStringList{"Abort"} << QStringList{e} << after;
    }
    {
        // The targets t and u do not exist, which does not matter: a link is copied as a link, and
        // what fails is making it in the 0555 directory.
        const QStringList t{"l|ln|t", "l|ln2|u", "d|ro|0755", "m|ro|0555"};
        const QStringList after{"l|ln|t", "l|ln2|u", "d|ro|0555"};
        const QString e = "Unable to create symbolic link:\n@/ro/ln" + denied;
        const QString e2 = "Unable to create symbolic link:\n@/ro/ln2" + denied;
        QTest::newRow("symlink: Retry, Ignore")
            << kCopy << t << QStringList{"ln", "ln2"} << "@/ro"
            << QStringList{"Retry", "Ignore", "Ignore"} << QStringList{e, e, e2} << after;
        QTest::newRow("symlink: IgnoreAll") << kCopy << t << QStringList{"ln", "ln2"} << "@/ro"
                                            << QStringList{"IgnoreAll"} << QStringList{e} << after;
        QTest::newRow("symlink: Abort") << kCopy << t << QStringList{"ln", "ln2"} << "@/ro"
                                        << QStringList{"Abort"} << QStringList{e} << after;
    }
    {
        const QStringList t{"f|a|x|0000", "f|b|y|0000", "f|c|z|0644", "d|dst|0755"};
        const QString e = "Unable to open source file:\n@/a" + denied;
        const QString e2 = "Unable to open source file:\n@/b" + denied;
        // Mode 0000 keeps the snapshot from reading a and b too, so their content field is empty
        // although the files still hold x and y.
        const QStringList after{"f|a||0000", "f|b||0000", "f|c|z|0644", "d|dst|0755"};
        QTest::newRow("open source: Retry, Ignore")
            << kCopy << t << QStringList{"a", "b", "c"} << "@/dst"
            << QStringList{"Retry", "Ignore", "Ignore"} << QStringList{e, e, e2}
            << after + QStringList{"f|dst/c|z|0644"};
        QTest::newRow("open source: IgnoreAll")
            << kCopy << t << QStringList{"a", "b", "c"} << "@/dst" << QStringList{"IgnoreAll"}
            << QStringList{e} << after + QStringList{"f|dst/c|z|0644"};
        // Abort at a ends the job, so c is not copied although it could be read: after stands here
        // without dst/c.
        QTest::newRow("open source: Abort") << kCopy << t << QStringList{"a", "b", "c"} << "@/dst"
                                            << QStringList{"Abort"} << QStringList{e} << after;
    }
    {
        const QStringList t{"f|a|x|0644", "f|b|y|0644", "d|ro|0755", "m|ro|0555"};
        const QStringList after{"f|a|x|0644", "f|b|y|0644", "d|ro|0555"};
        const QString e = "Unable to open destination file:\n@/ro/a" + denied;
        const QString e2 = "Unable to open destination file:\n@/ro/b" + denied;
        QTest::newRow("open destination: Retry, Ignore")
            << kCopy << t << QStringList{"a", "b"} << "@/ro"
            << QStringList{"Retry", "Ignore", "Ignore"} << QStringList{e, e, e2} << after;
        QTest::newRow("open destination: IgnoreAll")
            << kCopy << t << QStringList{"a", "b"} << "@/ro" << QStringList{"IgnoreAll"}
            << QStringList{e} << after;
        QTest::newRow("open destination: Abort") << kCopy << t << QStringList{"a", "b"} << "@/ro"
                                                 << QStringList{"Abort"} << QStringList{e} << after;
    }
    {
        const QStringList t{"d|ro|0755", "f|ro/a|x|0644", "f|ro/b|y|0644", "m|ro|0555"};
        const QStringList after{"d|ro|0555", "f|ro/a|x|0644", "f|ro/b|y|0644"};
        // Both files are confirmed by one box, as YesAll covers b too. The boxes after it are
        // those of the failures.
        const QString q = QStringLiteral("Delete file:\n@/ro/a");
        const QString e = "Error deleting file:\n@/ro/a" + denied;
        const QString e2 = "Error deleting file:\n@/ro/b" + denied;
        QTest::newRow("remove: Retry, Ignore") << kDelete << t << QStringList{"ro/a", "ro/b"} << ""
                                               << QStringList{"YesAll", "Retry", "Ignore", "Ignore"}
                                               << QStringList{q, e, e, e2} << after;
        QTest::newRow("remove: IgnoreAll")
            << kDelete << t << QStringList{"ro/a", "ro/b"} << ""
            << QStringList{"YesAll", "IgnoreAll"} << QStringList{q, e} << after;
        QTest::newRow("remove: Abort")
            << kDelete << t << QStringList{"ro/a", "ro/b"} << "" << QStringList{"YesAll", "Abort"}
            << QStringList{q, e} << after;
        // Removing a name takes write permission on its directory, not on the file, so mode 0444
        // stops nothing and no box is expected.
        QTest::newRow("remove: a read-only file in a writable directory goes")
            << kDelete << QStringList{"f|a|x|0444"} << QStringList{"a"} << "" << QStringList{}
            << QStringList{} << QStringList{};
    }
    {
        const QStringList t{"d|s|0755", "f|s/f|1|0644", "d|ro|0755", "m|ro|0555"};
        const QStringList after{"d|s|0755", "f|s/f|1|0644", "d|ro|0555"};
        const QString e = "Error creating directory:\n@/ro/s" + denied;
        // Ignoring the directory has to drop s/f with it. Going on would bring a second failure,
        // for ro/s/f, and only one text is expected.
        QTest::newRow("mkdir: Ignore leaves out the entries")
            << kCopy << t << QStringList{"s"} << "@/ro" << QStringList{"Ignore"} << QStringList{e}
            << after;
        QTest::newRow("mkdir: Retry")
            << kCopy << t << QStringList{"s"} << "@/ro" << QStringList{"Retry", "Abort"}
            << QStringList{e, e} << after;
        QTest::newRow("mkdir: IgnoreAll") << kCopy << t << QStringList{"s"} << "@/ro"
                                          << QStringList{"IgnoreAll"} << QStringList{e} << after;
        QTest::newRow("mkdir: Abort") << kCopy << t << QStringList{"s"} << "@/ro"
                                      << QStringList{"Abort"} << QStringList{e} << after;
    }
    {
        const QStringList t{"d|s|0755", "f|s/f|1|0644", "m|s|0300", "d|dst|0755"};
        // The empty dst/s stays behind: it was made before s was opened, and has the mode of s.
        // Mode 0300 allows no listing, so s/f is still there but the snapshot cannot show it.
        const QStringList after{"d|s|0300", "d|dst|0755", "d|dst/s|0300"};
        const QString e = "Error reading directory:\n@/s" + denied;
        QTest::newRow("copy opendir: Retry, Ignore stops")
            << kCopy << t << QStringList{"s"} << "@/dst" << QStringList{"Retry", "Ignore"}
            << QStringList{e, e} << after;
        QTest::newRow("copy opendir: Abort") << kCopy << t << QStringList{"s"} << "@/dst"
                                             << QStringList{"Abort"} << QStringList{e} << after;
    }
    {
        const QStringList t{"d|s|0755", "f|s/f|1|0644", "m|s|0300"};
        const QString e = "Error accessing directory:\n@/s" + denied;
        // No attempt to remove s may follow the Ignore: s still holds its file, so that would
        // bring a third box.
        QTest::newRow("delete opendir: Retry, Ignore stops")
            << kDelete << t << QStringList{"s"} << "" << QStringList{"Retry", "Ignore"}
            << QStringList{e, e} << QStringList{"d|s|0300"};
        QTest::newRow("delete opendir: Abort")
            << kDelete << t << QStringList{"s"} << "" << QStringList{"Abort"} << QStringList{e}
            << QStringList{"d|s|0300"};
    }
    {
        const QStringList t{"d|s|0755", "f|s/f|1|0644", "f|s/g|2|0644", "m|s|0644"};
        const QString e = "Error deleting directory:\n@/s/*" + denied;
        const QString full = QStringLiteral("Error deleting directory:\n@/s\nDirectory not empty");
        // Four boxes: the first entry twice, the second entry once, then the removal of s itself,
        // which fails because both entries are still in it.
        QTest::newRow("delete entry lstat: Retry, Ignore goes to the next entry")
            << kDelete << t << QStringList{"s"} << ""
            << QStringList{"Retry", "Ignore", "Ignore", "Ignore"} << QStringList{e, e, e, full}
            << QStringList{"d|s|0644"};
        // IgnoreAll also covers the removal of s, which fails here too but without a box.
        QTest::newRow("delete entry lstat: IgnoreAll")
            << kDelete << t << QStringList{"s"} << "" << QStringList{"IgnoreAll"} << QStringList{e}
            << QStringList{"d|s|0644"};
        QTest::newRow("delete entry lstat: Abort closes and stops")
            << kDelete << t << QStringList{"s"} << "" << QStringList{"Abort"} << QStringList{e}
            << QStringList{"d|s|0644"};
    }
    {
        // e is empty and writable, but its name is kept in p, and 0555 on p refuses to let it go.
        const QStringList t{"d|p|0755", "d|p/e|0755", "m|p|0555"};
        const QString e = "Error deleting directory:\n@/p/e" + denied;
        QTest::newRow("rmdir: Retry, Ignore")
            << kDelete << t << QStringList{"p/e"} << "" << QStringList{"Retry", "Ignore"}
            << QStringList{e, e} << QStringList{"d|p|0555", "d|p/e|0755"};
    }
    {
        const QStringList t{"f|a|x|0644", "d|ro|0755", "m|ro|0555"};
        // The box names the full destination of the file, not the parent directory that could not
        // be made.
        const QString e = "Error creating directory:\n@/ro/new/sub/a" + denied;
        // After Ignore the copy still tries to open its destination. As ro/new was never made, the
        // error is now a missing directory, not a refused permission.
        const QString open
            = QStringLiteral("Unable to open destination file:\n@/ro/new/sub/a\nNo such file or "
                             "directory");
        QTest::newRow("parents of a copy: Ignore goes on")
            << kCopy << t << QStringList{"a"} << "@/ro/new/sub" << QStringList{"Ignore", "Ignore"}
            << QStringList{e, open} << QStringList{"f|a|x|0644", "d|ro|0555"};
        QTest::newRow("parents of a copy: Retry")
            << kCopy << t << QStringList{"a"} << "@/ro/new/sub" << QStringList{"Retry", "Abort"}
            << QStringList{e, e} << QStringList{"f|a|x|0644", "d|ro|0555"};
        // Here base is the path of the new file itself, so no source name is appended to it.
        QTest::newRow("parents of a copy-to: Abort")
            << kCopyFileTo << t << QStringList{"a"} << "@/ro/new/copy" << QStringList{"Abort"}
            << QStringList{"Error creating directory:\n@/ro/new/copy" + denied}
            << QStringList{"f|a|x|0644", "d|ro|0555"};
    }
    {
        // A replacement is written beside the old file, but only where the old one may be
        // written: a read-only file stays refused, as it always was.
        const QStringList t{"f|a|new|0644", "d|dst|0755", "f|dst/a|old|0444"};
        // dst is writable, so a rename over dst/a would succeed; the 0444 of the old file alone
        // has to bring the refusal. Nothing changes, so t serves as the expected tree as well.
        QTest::newRow("replace: a read-only file is refused and kept")
            << kCopy << t << QStringList{"a"} << "@/dst" << QStringList{"Yes", "Ignore"}
            << QStringList{"Replace file:\n@/dst/a",
                           "Unable to open destination file:\n@/dst/a" + denied}
            << t;
        // No temporary file can be made there: the old one is written in place.
        const QStringList ro{"f|a|new|0644", "d|dst|0755", "f|dst/a|old|0666", "m|dst|0555"};
        // Opening an existing file for writing depends on the file's own mode, 0666 here, not on
        // the directory's. The result has the content of a and its mode 0644 in place of 0666.
        QTest::newRow("replace: a writable file in a read-only directory")
            << kCopy << ro << QStringList{"a"} << "@/dst" << QStringList{"Yes"}
            << QStringList{"Replace file:\n@/dst/a"}
            << QStringList{"f|a|new|0644", "d|dst|0555", "f|dst/a|new|0644"};
    }
    {
        const QStringList t{"f|a|x|0644", "d|ro|0755", "m|ro|0555"};
        const QString e = "Error moving:\n@/a" + denied;
        // A move has to add a name to ro, which 0555 refuses, so a stays where it was.
        QTest::newRow("move: Retry, Ignore")
            << kMove << t << QStringList{"a"} << "@/ro" << QStringList{"Retry", "Ignore"}
            << QStringList{e, e} << QStringList{"f|a|x|0644", "d|ro|0555"};
    }
}

void TestTransferPerm::failure()
{
    QFETCH(int, op);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QString, base);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, after);
    QVERIFY(ScratchTree::make(root(), tree));

    const JOBRUN run = runJob(pHost, op, items(names), at(base), answers);

    QStringList shown = shortTexts(run.slTexts);
    const QStringList expected = at(texts);
    // Whatever was given up on is told at the end; how many is the job tables' business.
    const bool bSummary = !shown.isEmpty() && shown.last().startsWith(QLatin1String("Done: "));
    // Taken off so that shown lines up with texts, which leave the summary out.
    if (bSummary)
        shown.removeLast();
    // A summary must come exactly when an answer gives something up. Retry, Yes and YesAll do not
    // count, so a row with only those must end without one.
    const bool bGivenUp = std::any_of(answers.begin(), answers.end(), [](const QString &a) {
        return a == QLatin1String("Ignore") || a == QLatin1String("IgnoreAll")
               || a == QLatin1String("Abort") || a == QLatin1String("No");
    });
    QCOMPARE(bSummary, bGivenUp);
    // A text that fits its pattern is replaced by the expected one, so the comparison below prints
    // only real differences. Both sizes bound the loop; a missing or extra box then fails on the
    // length.
    for (int i = 0; i < shown.size() && i < expected.size(); ++i) {
        const QString csPattern = QRegularExpression::escape(expected[i])
                                      .replace(QStringLiteral("\\*"), QStringLiteral("[^/]*"));
        if (QRegularExpression(QRegularExpression::anchoredPattern(csPattern))
                .match(shown[i])
                .hasMatch())
            shown[i] = expected[i];
    }
    QCOMPARE(shown, expected);
    // An answer left over means that fewer boxes came than the row has answers for.
    QCOMPARE(run.slUnused, QStringList());
    // The rows list their trees in any order, while the snapshot's lines are compared sorted.
    after.sort();
    QCOMPARE(TreeSnapshot(root()).describe(), after);
    QVERIFY(run.bReleased);
}

// The new directory must stay writable for its owner until its entries are in.
void TestTransferPerm::readOnlySourceDirectory()
{
    const QStringList t{"d|s|0755",    "f|s/f|x|0644", "d|s/in|0755", "f|s/in/g|y|0444",
                        "m|s/in|0555", "m|s|0555",     "d|dst|0755"};
    QVERIFY(ScratchTree::make(root(), t));
    const QStringList before = TreeSnapshot(root()).describe();

    const JOBRUN run = runJob(pHost, kCopy, items({"s"}), at("@/dst"), {});

    QCOMPARE(run.slTexts, QStringList());
    // mirror() restates the lines of s under dst/s, so the copy has to agree in names, contents
    // and modes, the 0555 of dst/s and dst/s/in included.
    QStringList expected = before + mirror(before, "s", "dst/s");
    expected.sort();
    QCOMPARE(TreeSnapshot(root()).describe(), expected);
}

// A copy given away to its source's owner can no longer have its mode set by us: the failure
// is reported, and the copy keeps its data and the mode it was created with.
void TestTransferPerm::modeChangeFailure_data()
{
    QTest::addColumn<QStringList>("answers");
    // Counts the boxes about the mode: a Retry adds one, as the change fails again.
    QTest::addColumn<int>("warnings");
    QTest::newRow("Ignore") << QStringList{"Ignore"} << 1;
    QTest::newRow("Retry fails again") << QStringList{"Retry", "Ignore"} << 2;
}

void TestTransferPerm::modeChangeFailure()
{
    QFETCH(QStringList, answers);
    QFETCH(int, warnings);
    // Being root and having mode bits enforced go together here, as the re-executed process keeps
    // its user id.
    if (::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");
    // The o line gives a to another user and group. Mode 0666 still lets this process read it, and
    // differs from the 0644 a new file gets under the umask, so a mode that was not set can be
    // told from one that was.
    QVERIFY(ScratchTree::make(root(), {"f|a|data|0666", "o|a|65534:65534", "d|dst|0755"}));

    const JOBRUN run = runJob(pHost, kCopy, items({"a"}), at("@/dst"), answers);

    QStringList expected;
    for (int i = 0; i < warnings; ++i)
        expected << at("Error setting permissions:\n@/dst/a\nOperation not permitted");
    // The file counts once in the third number, however often it was retried. A refused overwrite
    // in inPlaceAsks() counts in the second.
    expected << jobtable::summary(0, 0, 1);
    QCOMPARE(run.slTexts, expected);
    // describe(true) adds the owner, which shows that the copy had already been given away when
    // setting its mode failed.
    QCOMPARE(TreeSnapshot(at("@/dst")).describe(true), QStringList{"f|a|data|0644|65534:65534"});
}

// A replace in a folder that takes no new entries, on a file system that cannot set room aside
// for the new data (ramfs): the user is asked before the old file is overwritten, and Return
// would keep it.
void TestTransferPerm::inPlaceAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("Yes overwrites it") << "Yes" << QStringList{"f|a|new|0644"};
    QTest::newRow("No keeps it") << "No" << QStringList{"f|a|the old one|0666"};
}

void TestTransferPerm::inPlaceAsks()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, after);
    if (::geteuid() != 0)
        QSKIP("mounting a ramfs needs root");
    QVERIFY(ScratchTree::make(root(), {"f|a|new|0644", "d|ram|0755"}));
    const QByteArray ram = QFile::encodeName(at("@/ram"));
    QVERIFY(::mount("ramfs", ram.constData(), "ramfs", 0, nullptr) == 0);
    // Made after the mount, which would otherwise hide them. The result is kept and checked
    // further down, because a QVERIFY here would return with the ramfs still mounted.
    const bool bMade = ScratchTree::make(
        root(), {"d|ram/ro|0755", "f|ram/ro/a|the old one|0666", "m|ram/ro|0555"});
    QString defaultButton;

    // Two boxes are answered: Yes to replacing the file, then the row's answer to overwriting it
    // in place.
    const JOBRUN run = runJob(pHost, kCopy, items({"a"}), at("@/ram/ro"), {"Yes", answer},
                              [&](QMessageBox *box, MProgress *) {
                                  // If this box never comes, defaultButton stays empty and the
                                  // comparison with "No" fails.
                                  if (box->text().startsWith("Overwrite"))
                                      defaultButton = box->defaultButton()->text();
                              });
    // Read while the ramfs is still mounted, as its contents are out of reach once it is detached.
    const QStringList left = TreeSnapshot(at("@/ram/ro")).describe();
    ::chmod((ram + "/ro").constData(), 0755);
    ::umount2(ram.constData(), MNT_DETACH);

    QVERIFY(bMade);
    QStringList expected{"Replace file:\n@/ram/ro/a",
                         "Overwrite the old file in place? A full disk would leave it damaged:\n"
                         "@/ram/ro/a"};
    if (answer == "No")
        expected << jobtable::summary(0, 1, 0);
    QCOMPARE(shortTexts(run.slTexts), at(expected));
    QCOMPARE(defaultButton, QStringLiteral("No"));
    QCOMPARE(left, after);
}

QUORVEL_TEST_MAIN_WITHOUT_DAC(TestTransferPerm)
#include "tst_transfer_perm.moc"
