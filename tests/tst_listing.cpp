// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <sys/time.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "commandutil.h"
#include "direntry.h"
#include "dirreader.h"
#include "entryorder.h"
#include "folderview.h"
#include "mlist.h"
#include "mpanel.h"
#include "myfilesystemmodel.h"
#include "testutil.h"

// The list as the user sees it while a directory loads, changes on disk and is sorted or
// filtered: row texts in screen order, the selection, and where the panel goes when the shown
// directory disappears.
class TestListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls this and cleanup() around every test function and every data row, so rows share
    // neither files nor panel state.
    void init();
    void cleanup();
    void naturalNames_data();
    void naturalNames();
    void largeDirectoryArrivesInBatches();
    void changesOnDisk_data();
    void changesOnDisk();
    void lostChangesAreReadAgain();
    void removedDirectoryGoesToParent_data();
    void removedDirectoryGoesToParent();
    void sortOrder_data();
    void sortOrder();
    void filterText_data();
    void filterText();

private:
    // Turns a name relative to the scratch directory into a full path; it reads tmp, so it is
    // usable only between init() and cleanup().
    QString path(const QString &relative) const { return tmp->path() + "/" + relative; }
    void show(const QString &dir);
    QStringList rows(int column = 0) const;
    QStringList selectedNames() const;
    QStringList permissionDigits() const;
    void makeSortFixture(const QString &dir);

    // Both objects are created in init() and deleted in cleanup(), which owns the job of freeing
    // them; outside that span the pointers are null.
    QTemporaryDir *tmp = nullptr;
    MPanel *panel = nullptr;
};

namespace {

// Sets a file's or folder's time in whole seconds since the epoch, and returns false when the
// system call fails.
bool setMtime(const QString &file, qint64 secs)
{
    // utimes() takes the access time first and the modification time second; both get the same
    // value, with no microseconds.
    const timeval times[2] = {{secs, 0}, {secs, 0}};
    return ::utimes(QFile::encodeName(file).constData(), times) == 0;
}

} // namespace

void TestListing::initTestCase()
{
    testutil::installQuietHandler();
}

void TestListing::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // The scratch directory is registered as the one drive before the panel is made, because the
    // panel works from this global list.
    gstDrives = {{tmp->path(), QStringLiteral("Scratch")}};
    panel = cmdutil::makePanel();
}

void TestListing::cleanup()
{
    // The panel goes first, while its folder still exists. Deleting tmp removes the directory from
    // disk, which a living panel would take as its shown folder disappearing.
    delete panel;
    panel = nullptr;
    gstDrives.clear();
    delete tmp;
    tmp = nullptr;
}

void TestListing::show(const QString &dir)
{
    // Tells the view its folder, then reports the same path as the tree's new row, which starts
    // the load. The wait afterwards lets callers compare rows straight away. A QVERIFY failing in
    // here leaves this helper, not the test that called it.
    panel->currentView()->setCurrentFolder(dir);
    panel->currentView()->treeRowChanged(dir);
    QVERIFY(FolderViewDriver(panel).waitForFolder(dir));
}

// The texts of one column, top to bottom.
QStringList TestListing::rows(int column) const
{
    QStringList texts;
    // Rows are counted beneath the list's root index, so the result holds the shown folder's
    // entries, with ".." as row 0. The strings are display texts: a size of 1034 reads "1,034".
    const QModelIndex root = panel->currentView()->list()->rootIndex();
    for (int row = 0; row < panel->currentView()->listModel()->rowCount(root); ++row)
        texts << panel->currentView()->listModel()->index(row, column, root).data().toString();
    return texts;
}

QStringList TestListing::selectedNames() const
{
    QStringList names;
    const QModelIndexList selected
        = panel->currentView()->list()->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : selected)
        names << index.data().toString();
    // The selection model gives no promise about row order, so the names are sorted to make
    // comparisons independent of how the selection came about.
    names.sort();
    return names;
}

// The Owner column's permission digits of every row below "..".
QStringList TestListing::permissionDigits() const
{
    QStringList digits;
    // The text of column 2 ends in the three octal digits, so its last three characters are
    // enough; mid(1) drops the ".." row.
    for (const QString &owner : rows(2).mid(1))
        digits << owner.right(3);
    return digits;
}

void TestListing::naturalNames_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The expected sign of compareNames(a, b): -1 when a comes first, 1 when b does, 0 when they
    // are equal.
    QTest::addColumn<int>("sign");
    QTest::newRow("numbers by value") << "file2"
                                      << "file10" << -1;
    QTest::newRow("equal numbers, rest decides") << "file10a"
                                                 << "file10b" << -1;
    QTest::newRow("case does not lead") << "apple"
                                        << "Banana" << -1;
    QTest::newRow("shorter first") << "abc"
                                   << "abcd" << -1;
    // The 21-digit number is larger than a 64-bit integer can hold, so digit runs have to be
    // compared without converting them to one.
    QTest::newRow("long numbers") << "v123456789012345678901"
                                  << "v99" << 1;
    QTest::newRow("digits before letters") << "1x"
                                           << "ax" << -1;
    QTest::newRow("identical") << "same"
                               << "same" << 0;
    // 007 and 7 have the same value, so the comparison moves on to what follows: nothing against
    // "b", and the shorter name leads.
    QTest::newRow("leading zeros, then the rest") << "file007"
                                                  << "file7b" << -1;
    QTest::newRow("dot before digits") << "a.txt"
                                       << "a1.txt" << -1;
    QTest::newRow("underscore after digits") << "a_1"
                                             << "a1" << 1;
    // Compared by character code, "X" would come before "x" and give -1. With case folded the
    // letters tie, and 10 against 9 gives 1.
    QTest::newRow("case folded before digits") << "X10"
                                               << "x9" << 1;
    // The first characters decide: U+0165 comes after "e", although the second letters, "a" and
    // "b", point the other way.
    QTest::newRow("beyond ASCII") << QString(QChar(0x165)) + QStringLiteral("a") << "eb" << 1;
    // The names share seventeen letters, so a sort key made from a shorter prefix is the same for
    // both, and the full comparison has to put 2 before 10.
    QTest::newRow("differing after sixteen letters") << "abcdefghijklmnopq2"
                                                     << "abcdefghijklmnopq10" << -1;
    // A run of 300 digits is more than a single byte can count, so a length kept in one would wrap
    // and could rank the name too low.
    QTest::newRow("a digit run too long for a count")
        << QStringLiteral("n") + QString(300, QLatin1Char('9')) << "n1" << 1;
}

void TestListing::naturalNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int forward = EntryOrder::compareNames(a, b);
    const int backward = EntryOrder::compareNames(b, a);
    // Just the sign of the result counts, so any negative or positive value is reduced to -1 or 1.
    // Swapping the arguments has to give the opposite sign.
    QCOMPARE(forward < 0 ? -1 : (forward > 0 ? 1 : 0), sign);
    QCOMPARE(backward < 0 ? -1 : (backward > 0 ? 1 : 0), -sign);
    if (sign == 0)
        return;
    // The reader sorts by a short form of each name first: it has to agree, both ways round.
    const QString first = sign < 0 ? a : b;
    // For "X10" and "x9" the sign is 1, so first becomes "x9" and second "X10".
    const QString second = sign < 0 ? b : a;
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        std::vector<DirEntry> entries(2);
        // The pair goes in the wrong way round for ascending order: that sort has to swap the
        // entries, while the descending one has to leave them alone.
        entries[0].text = second;
        entries[1].text = first;
        DirReader::sort(entries, EntryOrder(0, order));
        const QStringList expected
            = order == Qt::AscendingOrder ? QStringList{first, second} : QStringList{second, first};
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE((QStringList{entries[0].text, entries[1].text}), expected);
    }
}

// More rows than one event-loop turn hands over: every row arrives, in order, and a row
// selected while the rest were still coming stays selected. The totals count every part of a
// read that large, and a change on disk finds its row among them.
void TestListing::largeDirectoryArrivesInBatches()
{
    const int files = 60000;
    const QString dir = path("wide");
    QVERIFY(QDir().mkpath(dir));
    // Files are created from the highest number down, so the order of creation cannot pass for the
    // sorted order.
    for (int i = files; i >= 1; --i) {
        QFile f(dir + QStringLiteral("/f%1").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte in every ten thousandth file: the sizes lie all along the rows.
        if (i % 10000 == 0)
            QCOMPARE(f.write("x", 1), qint64(1));
    }
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub")));
    // The two steps of show() without its wait: the spy and the handler below must be connected
    // while rows are still arriving.
    panel->currentView()->setCurrentFolder(dir);
    panel->currentView()->treeRowChanged(dir);
    myFileSystemModel *model = panel->currentView()->listModel();
    QSignalSpy batches(model, &QAbstractItemModel::rowsInserted);
    bool selectedEarly = false;
    connect(model, &QAbstractItemModel::rowsInserted, this, [&] {
        // Each batch brings another attempt until f2 is found and selected. After that the
        // selection is left alone, so a later batch that lost it would show up in the check below.
        if (!selectedEarly)
            selectedEarly = FolderViewDriver(panel).selectRows({QStringLiteral("f2")});
    });
    QVERIFY(FolderViewDriver(panel).waitForFolder(dir));
    QVERIFY(selectedEarly);
    // With a single insertion no rows would have been outstanding when f2 was selected, and the
    // test would prove nothing about batches.
    QVERIFY2(batches.count() >= 2, "the whole directory came in one batch");
    QStringList expected{QStringLiteral(".."), QStringLiteral("sub")};
    for (int i = 1; i <= files; ++i)
        expected << QStringLiteral("f%1").arg(i);
    QCOMPARE(rows(), expected);
    QCOMPARE(selectedNames(), QStringList{QStringLiteral("f2")});
    // Files 10000, 20000 and so on up to 60000 hold one byte each, which makes 6 Bytes. The ".."
    // row is not counted as a folder.
    QCOMPARE(panel->currentView()->statusRight()->text(),
             dir + QStringLiteral(" has 1 dirs, %1 files, 6 Bytes").arg(files));

    QVERIFY(QFile::remove(dir + QStringLiteral("/f45000")));
    expected.removeOne(QStringLiteral("f45000"));
    // The removal reaches the model through the event loop, so the comparison is repeated until it
    // holds or times out.
    QTRY_COMPARE(rows(), expected);

    // Sorted away from the GUI thread, the rows arrive reversed and f2 is still selected.
    panel->currentView()->headerClicked(0);
    // The first two entries, ".." and "sub", keep their places; the files alone turn round, from
    // f60000 down to f1.
    std::reverse(expected.begin() + 2, expected.end());
    QTRY_COMPARE(rows(), expected);
    QCOMPARE(selectedNames(), QStringList{QStringLiteral("f2")});
}

void TestListing::changesOnDisk_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("names");
    // Sizes and modes have no entry for "..", so these lists are one shorter than names.
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("create") << "create c.txt" << QStringList{"..", "a.txt", "b.txt", "c.txt"}
                            << QStringList{"10", "5", "3"} << QStringList{"644", "644", "644"}
                            << QStringList{"b.txt"};
    // A folder lists with size 0 and sorts before the files. Its mode is 0777 less the umask 022,
    // which gives 755.
    QTest::newRow("create folder")
        << "mkdir zdir" << QStringList{"..", "zdir", "a.txt", "b.txt"}
        << QStringList{"0", "10", "5"} << QStringList{"755", "644", "644"} << QStringList{"b.txt"};
    QTest::newRow("remove") << "remove a.txt" << QStringList{"..", "b.txt"} << QStringList{"5"}
                            << QStringList{"644"} << QStringList{"b.txt"};
    // The selected file is the one renamed: its row moves above a.txt, taking its size of 5 along,
    // and the selection follows it to the new name.
    QTest::newRow("rename moves the row")
        << "rename b.txt 0.txt" << QStringList{"..", "0.txt", "a.txt"} << QStringList{"5", "10"}
        << QStringList{"644", "644"} << QStringList{"0.txt"};
    // The 10 bytes written at the start and 1024 appended make 1034, shown with a thousands
    // separator.
    QTest::newRow("append") << "append a.txt" << QStringList{"..", "a.txt", "b.txt"}
                            << QStringList{"1,034", "5"} << QStringList{"644", "644"}
                            << QStringList{"b.txt"};
    QTest::newRow("chmod") << "chmod b.txt" << QStringList{"..", "a.txt", "b.txt"}
                           << QStringList{"10", "5"} << QStringList{"644", "600"}
                           << QStringList{"b.txt"};
}

// Each change on disk reaches its row while the list stays as it was around it.
void TestListing::changesOnDisk()
{
    QFETCH(QString, action);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, modes);
    QFETCH(QStringList, selected);
    ::umask(022);
    const QString dir = path("watched");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(testutil::writeFile(dir + "/a.txt", QByteArray(10, 'a'), 0644));
    QVERIFY(testutil::writeFile(dir + "/b.txt", QByteArray(5, 'b'), 0644));
    show(dir);
    QVERIFY(FolderViewDriver(panel).selectRows({QStringLiteral("b.txt")}));
    // The action is a verb, a file name and, for a rename, the new name, separated by single
    // spaces.
    const QStringList words = action.split(' ');
    const QString target = dir + "/" + words.at(1);
    if (words.at(0) == "create") {
        QVERIFY(testutil::writeFile(target, "ccc", 0644));
    } else if (words.at(0) == "mkdir") {
        QVERIFY(QDir().mkdir(target));
    } else if (words.at(0) == "remove") {
        QVERIFY(QFile::remove(target));
    } else if (words.at(0) == "rename") {
        QVERIFY(QFile::rename(target, dir + "/" + words.at(2)));
    } else if (words.at(0) == "append") {
        QFile f(target);
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write(QByteArray(1024, 'x')), qint64(1024));
    } else {
        // Every verb not matched above ends up here, which in the table is chmod.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
    }
    // Names, sizes and modes are each waited for, as a row may appear before its details are up to
    // date. The selection is then compared once, on the settled list.
    QTRY_COMPARE(rows(0), names);
    QTRY_COMPARE(rows(1).mid(1), sizes);
    QTRY_COMPARE(permissionDigits(), modes);
    QCOMPARE(selectedNames(), selected);
}

// More changes than the kernel queues while the window is busy elsewhere: the directory is
// read again and merged, the changes lost in the queue included, and the selection and the
// current row stay on their file.
void TestListing::lostChangesAreReadAgain()
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    bool ok = false;
    // If the file cannot be opened, ok stays false and the test is skipped, as it is when the text
    // is not a number.
    const int limit
        = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt(&ok) : 0;
    if (!ok || limit > 100000)
        QSKIP("the kernel's inotify queue is too long to fill in a test");
    ::umask(022);
    const QString dir = path("flooded");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(testutil::writeFile(dir + "/a.txt", QByteArray(10, 'a'), 0644));
    QVERIFY(testutil::writeFile(dir + "/b.txt", QByteArray(5, 'b'), 0644));
    show(dir);
    QVERIFY(FolderViewDriver(panel).selectRows({QStringLiteral("b.txt")}));

    // Nothing reads the queue while this runs: each new file queues two events.
    const int files = limit / 2 + 1000;
    for (int i = 0; i < files; ++i) {
        QFile f(dir + QStringLiteral("/n%1").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // By now the queue is full, so these two changes are among those lost: a.txt vanishing and
    // b.txt growing from 5 to 7 bytes can be learnt just by reading the directory again.
    QVERIFY(QFile::remove(dir + "/a.txt"));
    QVERIFY(testutil::writeFile(dir + "/b.txt", QByteArray(7, 'b'), 0644));

    const QModelIndex root = panel->currentView()->list()->rootIndex();
    // The two further rows are ".." and b.txt. Waiting on the count avoids building thousands of
    // texts at every attempt.
    QTRY_COMPARE_WITH_TIMEOUT(panel->currentView()->listModel()->rowCount(root), files + 2, 30000);
    QStringList expected{QStringLiteral(".."), QStringLiteral("b.txt")};
    for (int i = 0; i < files; ++i)
        expected << QStringLiteral("n%1").arg(i);
    QCOMPARE(rows(), expected);
    QTRY_COMPARE(rows(1).at(1), QStringLiteral("7"));
    QCOMPARE(selectedNames(), QStringList{QStringLiteral("b.txt")});
    // The current row is kept apart from the selection, so it could move to another file while the
    // selection stayed right.
    QCOMPARE(panel->currentView()->list()->currentIndex().data().toString(),
             QStringLiteral("b.txt"));
    // The new files are empty, so b.txt accounts for all 7 bytes and for the one file added to the
    // count.
    QCOMPARE(panel->currentView()->statusRight()->text(),
             dir + QStringLiteral(" has 0 dirs, %1 files, 7 Bytes").arg(files + 1));
}

void TestListing::removedDirectoryGoesToParent_data()
{
    QTest::addColumn<QString>("removed");
    // Empty means that the directory is deleted; otherwise it is renamed to this path. All three
    // columns are relative to the scratch directory.
    QTest::addColumn<QString>("renamedTo");
    QTest::addColumn<QString>("landing");
    QTest::newRow("the shown directory") << "top/mid/low"
                                         << ""
                                         << "top/mid";
    // Both low and mid are gone here, so the panel has to climb two levels to the nearest folder
    // that still exists.
    QTest::newRow("its parent too") << "top/mid"
                                    << ""
                                    << "top";
    // The tree keeps its row under the new name: only the list notices its folder went.
    QTest::newRow("the shown directory renamed") << "top/mid/low"
                                                 << "top/mid/moved"
                                                 << "top/mid";
}

void TestListing::removedDirectoryGoesToParent()
{
    QFETCH(QString, removed);
    QFETCH(QString, renamedTo);
    QFETCH(QString, landing);
    const QString shown = path("top/mid/low");
    QVERIFY(QDir().mkpath(shown));
    QVERIFY(testutil::writeFile(shown + "/file", "x"));
    // This folder and the file "beside" survive the removal, so each landing folder has something
    // to list besides "..".
    QVERIFY(QDir().mkpath(path("top/other")));
    QVERIFY(testutil::writeFile(path("top/mid/beside"), "y"));
    // The folder is opened by way of the tree, because the tree's current row is also checked at
    // the end.
    panel->currentView()->setTreePath(shown);
    QVERIFY(FolderViewDriver(panel).waitForFolder(shown));
    if (renamedTo.isEmpty())
        QVERIFY(QDir(path(removed)).removeRecursively());
    else
        QVERIFY(QDir().rename(path(removed), path(renamedTo)));
    // The list model, the view and the tree each report a path of their own, and all of them have
    // to arrive at the landing folder.
    QTRY_COMPARE(panel->currentView()->listModel()->rootPath(), path(landing));
    QVERIFY(FolderViewDriver(panel).waitForFolder(path(landing)));
    QCOMPARE(panel->currentView()->currentFolder(), path(landing));
    QCOMPARE(
        panel->currentView()->treeModel()->filePath(panel->currentView()->tree()->currentIndex()),
        path(landing));
    // Read from disk after the change, so the renamed case expects "moved" among the rows. Leaving
    // out just "." keeps "..", which sorts first.
    QStringList expected = QDir(path(landing))
                               .entryList(QDir::AllEntries | QDir::NoDot | QDir::Hidden,
                                          QDir::DirsFirst | QDir::Name);
    QTRY_COMPARE(rows(), expected);
}

// Two folders and three files whose names, sizes, suffixes and times each order differently.
void TestListing::makeSortFixture(const QString &dir)
{
    QVERIFY(QDir().mkpath(dir + "/d10"));
    QVERIFY(QDir().mkpath(dir + "/d9"));
    // By name the files run F1, f9, f10; by size f10, F1, f9; by suffix f9.log leads. A sort on
    // the wrong column therefore gives a different list.
    QVERIFY(testutil::writeFile(dir + "/f10.txt", QByteArray(1, 'x')));
    QVERIFY(testutil::writeFile(dir + "/F1.txt", QByteArray(20, 'x')));
    QVERIFY(testutil::writeFile(dir + "/f9.log", QByteArray(30, 'x')));
    // Times are set after the contents are written, since writing would replace them with the
    // current time.
    QVERIFY(setMtime(dir + "/f10.txt", 1000000000));
    QVERIFY(setMtime(dir + "/F1.txt", 1100000000));
    QVERIFY(setMtime(dir + "/f9.log", 1200000000));
    // d10 is older than d9 although its number is higher, so among the ascending sorts the one by
    // time alone puts d10 first.
    QVERIFY(setMtime(dir + "/d10", 1000000000));
    QVERIFY(setMtime(dir + "/d9", 1200000000));
}

void TestListing::sortOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("names");
    const Qt::SortOrder up = Qt::AscendingOrder;
    const Qt::SortOrder down = Qt::DescendingOrder;
    QTest::newRow("name, ascending")
        << 0 << up << QStringList{"..", "d9", "d10", "F1.txt", "f9.log", "f10.txt"};
    QTest::newRow("name, descending")
        << 0 << down << QStringList{"..", "d10", "d9", "f10.txt", "f9.log", "F1.txt"};
    // Folders are not told apart by size and fall back to their names, d9 before d10. The
    // descending sort reverses this fallback too.
    QTest::newRow("size, ascending")
        << 1 << up << QStringList{"..", "d9", "d10", "f10.txt", "F1.txt", "f9.log"};
    QTest::newRow("size, descending")
        << 1 << down << QStringList{"..", "d10", "d9", "f9.log", "F1.txt", "f10.txt"};
    // .log comes before .txt, and the two .txt files tie, so their names decide: F1 before f10.
    QTest::newRow("type, ascending")
        << 2 << up << QStringList{"..", "d9", "d10", "f9.log", "F1.txt", "f10.txt"};
    QTest::newRow("type, descending")
        << 2 << down << QStringList{"..", "d10", "d9", "f10.txt", "F1.txt", "f9.log"};
    QTest::newRow("modified, ascending")
        << 3 << up << QStringList{"..", "d10", "d9", "f10.txt", "F1.txt", "f9.log"};
    QTest::newRow("modified, descending")
        << 3 << down << QStringList{"..", "d9", "d10", "f9.log", "F1.txt", "f10.txt"};
}

// ".." stays on top and folders before files whatever the column and direction; a file
// created afterwards lands where the order puts it.
void TestListing::sortOrder()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, names);
    const QString dir = path("sorted");
    makeSortFixture(dir);
    show(dir);
    panel->currentView()->listModel()->sort(column, order);
    // Compared without waiting: with this few rows the order has to be in place when sort()
    // returns, unlike in the large directory.
    QCOMPARE(rows(), names);

    // The old file is moved aside and a new one made with the same name, size and time, so the
    // same expected list holds for every column and direction.
    QVERIFY(QFile::rename(dir + "/f9.log", dir + "/f9.moved"));
    QVERIFY(testutil::writeFile(dir + "/f9.log", QByteArray(30, 'x')));
    QVERIFY(setMtime(dir + "/f9.log", 1200000000));
    QVERIFY(QFile::remove(dir + "/f9.moved"));
    QTRY_COMPARE(rows(), names);
}

void TestListing::filterText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("any case") << "f1" << QStringList{"..", "F1.txt", "f10.txt"};
    QTest::newRow("suffix") << ".LOG" << QStringList{"..", "f9.log"};
    QTest::newRow("folders too") << "d1" << QStringList{"..", "d10"};
    QTest::newRow("nothing matches") << "zzz" << QStringList{".."};
    QTest::newRow("empty shows all")
        << "" << QStringList{"..", "d9", "d10", "F1.txt", "f9.log", "f10.txt"};
}

// The filter keeps ".." and the rows whose name contains the text; the status line still
// counts the whole directory, and a new file that matches joins the rows in order.
void TestListing::filterText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    const QString dir = path("filtered");
    makeSortFixture(dir);
    show(dir);
    const QString summary = panel->currentView()->statusRight()->text();
    // A filter that hides everything comes first, so the next one has to bring rows back and not
    // merely remove some. For the empty text this means restoring the whole list.
    panel->currentView()->listModel()->setFilterText(QStringLiteral("qqq"));
    QCOMPARE(rows(), QStringList{".."});
    panel->currentView()->listModel()->setFilterText(text);
    QCOMPARE(rows(), names);
    QCOMPARE(panel->currentView()->statusRight()->text(), summary);

    QVERIFY(testutil::writeFile(dir + "/f11.LOG", "x"));
    // The status line is what to wait for, because under "d1" or "zzz" the new file changes no
    // row. The count goes from 3 files to 4.
    QTRY_VERIFY(
        panel->currentView()->statusRight()->text().contains(QStringLiteral(" 2 dirs, 4 files, ")));
    // True for "f1", ".LOG" and the empty text, which every string contains. The name goes last
    // because 11 follows both 9 and 10.
    if (QStringLiteral("f11.LOG").contains(text, Qt::CaseInsensitive))
        names.append(QStringLiteral("f11.LOG"));
    QCOMPARE(rows(), names);
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestListing)
#include "tst_listing.moc"
