// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QtTest>

#include "entryorder.h"
#include "fileutil.h"
#include "findutil.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "scratchtree.h"
#include "searchsource.h"
#include "treeutil.h"

// The results of a search as a listing model shows them: the rows against what find gives on the
// same tree, names below the root with bytes that are not UTF-8, results that go or change on
// disk afterwards, and the counts of the status line.

using findutil::findBelow;

namespace {

// Entries read kind, path below the root, then content or link target, and a folder comes before
// what lies in it. Several tests depend on the details: B.JSON matches *.json only when case is
// ignored, link.json is a match that is not a regular file, and three files here contain "hello".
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
    "f|other/notes.txt|hello there",
    "l|link.json|top.json",
};

// Sorts by byte value, so comparisons with find do not depend on the order in which the model
// keeps its rows. Only rows directly under root are read, which is enough because a result deep in
// the tree is still a single row named like sub/deeper/c.json.
QList<QByteArray> rowNames(const myFileSystemModel &model, const QModelIndex &root)
{
    QList<QByteArray> names;
    for (int row = 0; row < model.rowCount(root); ++row)
        names << model.localName(model.index(row, 0, root));
    std::sort(names.begin(), names.end());
    return names;
}

// The index of the row of that name, in column.
QModelIndex rowNamed(const myFileSystemModel &model, const QModelIndex &root,
                     const QByteArray &name, int column = 0)
{
    for (int row = 0; row < model.rowCount(root); ++row) {
        // The name is looked up through an index already in the wanted column, so the caller can
        // read that column's data, such as the size in column 1, straight from the result.
        const QModelIndex index = model.index(row, column, root);
        if (model.localName(index) == name)
            return index;
    }
    // An invalid index stands for "no such row"; callers that retry look the row up again on each
    // attempt.
    return QModelIndex();
}

// Turns raw bytes into printable text, \xe9 becoming the four characters \xE9, so that a failed
// comparison can be read in the test log.
QStringList shown(const QList<QByteArray> &names)
{
    return NameBytes::display(names);
}

} // namespace

class TestSearchResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsAreWhatFindFinds_data();
    void rowsAreWhatFindFinds();
    void rowsNameTheWholePath();
    void resultsGoneFromDiskDropOut();
    void changedResultShowsItsNewSize();
    void newFilesAreNoResults();
    void summaryCountsWithSeparators();
    void manyResultsGoInAsRuns();
    void titleNamesPatternAndRoot();

private:
    QModelIndex startSearch(const SearchQuery &query);

    ScratchTree dir;
    // Kept as bytes because paths are built from it by appending names that are not valid UTF-8.
    QByteArray root;
    std::unique_ptr<myFileSystemModel> model;
    // Borrowed: ownership goes to the model when the search is set up, so this pointer must not be
    // used after the model is reset.
    SearchSource *source = nullptr;
};

void TestSearchResults::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestSearchResults::init()
{
    // All tests share one scratch folder, and init runs before each test and each data row. The
    // counter gives every run its own tree1, tree2 and so on, so files left by one run are not
    // seen by the next and mkdir does not meet an existing name.
    static int n = 0;
    root = QFile::encodeName(dir.root()) + "/tree" + QByteArray::number(++n);
    QVERIFY(::mkdir(root.constData(), 0755) == 0);
    QVERIFY(ScratchTree::make(QString::fromLocal8Bit(root), kTree));
    // A Latin-1 name and a folder named by two stray bytes.
    QVERIFY(ScratchTree::make(
        root, QByteArrayList{"f|caf\xe9.json|{}", "d|\xff\xfe", "f|\xff\xfe/x.json|hello"}));
}

void TestSearchResults::cleanup()
{
    model.reset();
    source = nullptr;
}

// Runs a query on root and returns the model's index for it. The query is registered under root
// first, then the source and model are built, and setRootPath comes last. On a timeout it only
// warns; the caller's own checks then decide whether the test fails.
QModelIndex TestSearchResults::startSearch(const SearchQuery &query)
{
    SearchSource::defineSearch(root, query);
    auto owned = std::make_unique<SearchSource>();
    // The raw pointer has to be taken before the move, which leaves owned empty.
    source = owned.get();
    model = std::make_unique<myFileSystemModel>(std::move(owned));
    model->setFilter(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDot);
    model->setColumns(4);
    // Connected before setRootPath, so the spy is already listening when the search starts.
    QSignalSpy finished(source, &SearchSource::searchFinished);
    const QModelIndex index = model->setRootPath(root);
    if (!finished.wait(10000))
        qWarning("the search did not finish");
    return index;
}

// Each row pairs a query with the find expression that must select the same entries; an empty
// names or text field sets no condition.
void TestSearchResults::rowsAreWhatFindFinds_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::newRow("names, case ignored") << "*.json"
                                         << ""
                                         << "-iname '*.json'";
    // A semicolon separates patterns, and either may match. In the test tree that gives readme.md,
    // sub/deeper/c.json and sub/deeper/c.txt; the caf name does not match c.* because its second
    // character is not a dot.
    QTest::newRow("two patterns") << "*.md;c.*"
                                  << ""
                                  << "\\( -iname '*.md' -o -iname 'c.*' \\)";
    QTest::newRow("everything") << ""
                                << ""
                                << "";
    QTest::newRow("text") << ""
                          << "hello"
                          << "-type f -exec grep -qi hello {} \\;";
}

void TestSearchResults::rowsAreWhatFindFinds()
{
    QFETCH(QString, names);
    QFETCH(QString, text);
    QFETCH(QString, find);
    SearchQuery query;
    query.names = names;
    query.text = text;
    const QModelIndex index = startSearch(query);
    QVERIFY(index.isValid());
    const QList<QByteArray> expected = findBelow(root, find);
    // Guards against a comparison of two empty lists, which would pass if find failed or matched
    // nothing. The smallest data row, the one with two patterns, gives 3.
    QVERIFY(expected.size() > 2);
    QTRY_COMPARE(shown(rowNames(*model, index)), shown(expected));
}

// A row is named by its path below the root, its bytes as found; the path of the row is the
// file's on disk, which every command acts on.
void TestSearchResults::rowsNameTheWholePath()
{
    SearchQuery query;
    query.names = QStringLiteral("x.json;caf*");
    const QModelIndex index = startSearch(query);
    QTRY_COMPARE(model->rowCount(index), 2);
    QCOMPARE(rowNames(*model, index), (QList<QByteArray>{"caf\xe9.json", "\xff\xfe/x.json"}));
    QStringList paths;
    for (int row = 0; row < 2; ++row)
        paths << model->filePath(model->index(row, 0, index));
    // Sorted as display text, where a backslash comes before "c", so the escaped folder is first.
    // In the byte order of rowNames the same folder comes last, since 0xFF is above every letter.
    paths.sort();
    const QString base = NameBytes::display(root);
    QCOMPARE(paths, (QStringList{base + "/\\xFF\\xFE/x.json", base + "/caf\\xE9.json"}));
    for (int row = 0; row < 2; ++row) {
        const QByteArray path = model->localPath(model->index(row, 0, index));
        // Succeeds only if the path still holds the original bytes; the escaped display form names
        // no file on disk.
        QVERIFY2(::access(path.constData(), F_OK) == 0, path.constData());
    }
    // The file contains "hello", hence a size of 5.
    QCOMPARE(model->data(rowNamed(*model, index, "\xff\xfe/x.json", 1), Qt::DisplayRole),
             QVariant("5"));
}

void TestSearchResults::resultsGoneFromDiskDropOut()
{
    SearchQuery query;
    query.names = QStringLiteral("*.json");
    const QModelIndex index = startSearch(query);
    QTRY_COMPARE(model->rowCount(index), findBelow(root, "-iname '*.json'").size());
    QVERIFY(::unlink(root + "/sub/a.json") == 0);
    // A result is tied to the path at which it was found: other/d.json still exists as
    // moved/d.json, inside the tree, yet its row must go and no new one may appear.
    QVERIFY(::rename(root + "/other", root + "/moved") == 0);
    // Moves a folder with a result right out of the searched tree. The target name is fixed, so a
    // second test could not reuse it: rename fails on a folder that is not empty.
    QVERIFY(::rename(root + "/sub/deeper", QFile::encodeName(dir.root()) + "/away") == 0);
    QTRY_COMPARE(
        shown(rowNames(*model, index)),
        (QStringList{"caf\\xE9.json", "link.json", "sub/B.JSON", "top.json", "\\xFF\\xFE/x.json"}));
    // Made again under its name, as an editor saves, a result comes back.
    QVERIFY(testutil::writeRaw(root + "/sub/a.json.tmp", "[1]"));
    // The temporary name ends in .tmp and does not match *.json, so it is the rename that brings
    // the row back.
    QVERIFY(::rename(root + "/sub/a.json.tmp", root + "/sub/a.json") == 0);
    QTRY_VERIFY(rowNames(*model, index).contains("sub/a.json"));
}

void TestSearchResults::changedResultShowsItsNewSize()
{
    SearchQuery query;
    query.names = QStringLiteral("top.json");
    const QModelIndex index = startSearch(query);
    QTRY_COMPARE(model->rowCount(index), 1);
    const QModelIndex size = model->index(0, 1, index);
    QCOMPARE(model->data(size, Qt::DisplayRole), QVariant("2"));
    QVERIFY(testutil::writeRaw(root + "/top.json", QByteArray(1500, ' ')));
    // The index is fetched again on every retry instead of reusing the earlier one, which may not
    // survive a change to the rows.
    QTRY_COMPARE(model->data(model->index(0, 1, index), Qt::DisplayRole), QVariant("1,500"));
}

// A file that appears in a folder of results after the search is not one of them.
void TestSearchResults::newFilesAreNoResults()
{
    SearchQuery query;
    query.names = QStringLiteral("*.json");
    const QModelIndex index = startSearch(query);
    const int found = findBelow(root, "-iname '*.json'").size();
    QTRY_COMPARE(model->rowCount(index), found);
    // Both new names match the pattern and one lies beside existing results, so only their late
    // creation keeps them out.
    QVERIFY(testutil::writeRaw(root + "/sub/new.json", "{}"));
    QVERIFY(testutil::writeRaw(root + "/new.json", "{}"));
    // The change of a result that follows shows that the events before it were applied.
    QVERIFY(testutil::writeRaw(root + "/top.json", "{ }"));
    QTRY_COMPARE(model->data(rowNamed(*model, index, "top.json", 1), Qt::DisplayRole),
                 QVariant("3"));
    QCOMPARE(model->rowCount(index), found);
}

void TestSearchResults::summaryCountsWithSeparators()
{
    // More than 999 matches are needed for the count to show a thousands separator.
    for (int i = 0; i < 1200; ++i)
        QVERIFY(testutil::writeRaw(root + "/other/n" + QByteArray::number(i) + ".log", "x"));
    SearchQuery query;
    query.names = QStringLiteral("*.log");
    const QModelIndex index = startSearch(query);
    QTRY_COMPARE(model->rowCount(index), 1200);
    // Everything that is not a folder counts as a file, the symbolic link included: 11 from the
    // tree plus 1200 logs gives "1,211".
    const int files = findBelow(root, "! -type d").size();
    // The extra one is the root itself, which find's list leaves out: four folders below it make
    // 5.
    const int folders = findBelow(root, "-type d").size() + 1;
    QCOMPARE(source->summary(), QStringLiteral("1,200 found in %1 files, %2 folders")
                                    .arg(QLocale(QLocale::English).toString(files))
                                    .arg(folders));
    QVERIFY(!source->isSearching());
}

// Thousands of results, a folder's at a time, reach the views as runs of rows, in the model's
// order, not as one insertion each.
void TestSearchResults::manyResultsGoInAsRuns()
{
    for (int d = 0; d < 30; ++d) {
        const QByteArray folder = root + "/many/d" + QByteArray::number(d);
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
        for (int i = 0; i < 100; ++i)
            QVERIFY(testutil::writeRaw(folder + "/n" + QByteArray::number(i) + ".log", "x"));
    }
    SearchQuery query;
    query.names = QStringLiteral("*.log");
    // The setup of startSearch is repeated here because the spy on rowsInserted must be attached
    // after the model exists but before setRootPath, or early insertions would go uncounted.
    SearchSource::defineSearch(root, query);
    auto owned = std::make_unique<SearchSource>();
    source = owned.get();
    model = std::make_unique<myFileSystemModel>(std::move(owned));
    model->setFilter(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDot);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    const QModelIndex index = model->setRootPath(root);
    QTRY_COMPARE(model->rowCount(index), 3000);
    // 30 folders of 100 files make 3000 rows, so the limit demands more than ten rows per
    // insertion on average.
    QVERIFY2(inserted.count() < 300, qPrintable(QString::number(inserted.count())));
    QStringList shownOrder;
    for (int row = 0; row < 3000; ++row)
        shownOrder << model->fileName(model->index(row, 0, index));
    QStringList natural = shownOrder;
    // Sorting a copy with the comparison from EntryOrder checks the whole order; the fixed names
    // below then pin what that order is. Numbers compare by value: plain text order would put n10
    // right after n1, and d9 after d29.
    std::sort(natural.begin(), natural.end(), [](const QString &a, const QString &b) {
        return EntryOrder::compareNames(a, b) < 0;
    });
    QCOMPARE(shownOrder, natural);
    QCOMPARE(shownOrder.first(), QStringLiteral("many/d0/n0.log"));
    QCOMPARE(shownOrder.at(1), QStringLiteral("many/d0/n1.log"));
    QCOMPARE(shownOrder.at(2), QStringLiteral("many/d0/n2.log"));
    QCOMPARE(shownOrder.last(), QStringLiteral("many/d29/n99.log"));
}

void TestSearchResults::titleNamesPatternAndRoot()
{
    SearchQuery query;
    query.names = QStringLiteral("*.json");
    // The trailing slash of the root is dropped, and a name pattern appears without quotes.
    QCOMPARE(SearchSource::title("/home/alex/src/", query),
             QStringLiteral("Search: *.json in /home/alex/src"));
    query.names.clear();
    query.text = QStringLiteral("needle");
    // With no name pattern the searched text takes its place, in quotes, and a stray byte in the
    // root is shown escaped.
    QCOMPARE(SearchSource::title("/tmp/caf\xe9", query),
             QStringLiteral("Search: \"needle\" in /tmp/caf\\xE9"));
}

QTEST_MAIN(TestSearchResults)
#include "tst_searchresults.moc"
