// SPDX-License-Identifier: GPL-2.0-or-later
#include <QtTest>

#include "location.h"

// Exercises a value class holding a folder, its view settings and a visit history, through its
// public calls. Two tests are table driven: a slot ending in _data fills the rows, and the slot
// without that ending runs once for each. The history tests turn on one rule: the row handed to a
// move is stored with the visit being left, and rowToRestore() reads the row stored with the visit
// arrived at. Every test builds its own objects, so none depends on another having run.
Q_DECLARE_METATYPE(Location)

// What a folder view shows, as a value: copies stay apart, the URL names the source and the
// folder's exact bytes, and the history steps back and forward with each folder's row.
class TestLocation : public QObject
{
    Q_OBJECT

private slots:
    void copiesAreIndependent();
    void urlRoundTrip_data();
    void urlRoundTrip();
    void fromUrl_data();
    void fromUrl();
    void backAndForwardKeepRows();
    void enteringDropsTheVisitsAhead();
    void sameFolderIsNoNewVisit();
    void goToVisitFromAMenu();
    void historyKeepsTheNewest();
};

void TestLocation::copiesAreIndependent()
{
    Location a(QByteArrayLiteral("/home"));
    a.setFilter(QStringLiteral("*.txt"));
    a.setSort(2, Qt::DescendingOrder);
    a.setShowDotFiles(false);
    a.setRootLimit(QByteArrayLiteral("/home"));
    Location b = a;
    QVERIFY(a == b);
    // Entering a folder adds a visit to b alone, so a.canGoBack() staying false below shows that
    // the history was copied too, not just the settings.
    b.enter(QByteArrayLiteral("/home/me"), QByteArrayLiteral("me"));
    b.setSort(0, Qt::AscendingOrder);
    QVERIFY(a != b);
    QCOMPARE(a.folder(), QByteArrayLiteral("/home"));
    QCOMPARE(a.sortColumn(), 2);
    QCOMPARE(a.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(a.filter(), QStringLiteral("*.txt"));
    QVERIFY(!a.showsDotFiles());
    QVERIFY(!a.canGoBack());
    QCOMPARE(b.folder(), QByteArrayLiteral("/home/me"));
    QVERIFY(b.canGoBack());
    // Here b already differs in folder, sort and history, so assignment has to replace all of
    // these for the two to compare equal again.
    b = a;
    QVERIFY(a == b);
}

void TestLocation::urlRoundTrip_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("url");
    QTest::newRow("root") << QByteArray("/") << "file"
                          << "file:///";
    QTest::newRow("plain") << QByteArray("/home/me") << "file"
                           << "file:///home/me";
    // A literal percent sign has to become %25, or reading the URL back would take it for the
    // start of an escape.
    QTest::newRow("space and percent") << QByteArray("/a b/100%") << "file"
                                       << "file:///a%20b/100%25";
    // The bytes ff and fe never occur in UTF-8, so decoding the folder as text would lose them;
    // escaping byte by byte brings them back unchanged.
    QTest::newRow("not UTF-8") << QByteArray("/x\xff\xfey") << "file"
                               << "file:///x%FF%FEy";
    // Left bare, # would start a fragment and ? a query, and the folder would be cut short at /a.
    QTest::newRow("hash and question mark") << QByteArray("/a#b?c") << "file"
                                            << "file:///a%23b%3Fc";
    QTest::newRow("another scheme") << QByteArray("/t/in.tar/docs") << "archive"
                                    << "archive:///t/in.tar/docs";
}

void TestLocation::urlRoundTrip()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, scheme);
    QFETCH(QString, url);
    const Location location(folder, scheme);
    QCOMPARE(location.url(), url);
    const Location back = Location::fromUrl(url);
    QVERIFY(back.isValid());
    QCOMPARE(back.folder(), folder);
    QCOMPARE(back.scheme(), scheme);
}

void TestLocation::fromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("bare path") << "/usr/share" << true << "file" << QByteArray("/usr/share");
    QTest::newRow("typed UTF-8") << QString::fromUtf8("file:///h\xc3\xa9") << true << "file"
                                 << QByteArray("/h\xc3\xa9");
    QTest::newRow("scheme case") << "FILE:///tmp" << true << "file" << QByteArray("/tmp");
    // From here on the input is refused, and each row expects the same result: not valid, scheme
    // "file" and an empty folder.
    QTest::newRow("empty") << "" << false << "file" << QByteArray();
    QTest::newRow("relative") << "home/me" << false << "file" << QByteArray();
    QTest::newRow("no scheme") << ":///tmp" << false << "file" << QByteArray();
    QTest::newRow("bad scheme") << "fi le:///tmp" << false << "file" << QByteArray();
    // The scheme expected is "file", not "sftp": a refused URL leaves none of its parts behind.
    QTest::newRow("host, no path") << "sftp://host" << false << "file" << QByteArray();
}

void TestLocation::fromUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QString, scheme);
    QFETCH(QByteArray, folder);
    const Location location = Location::fromUrl(url);
    QCOMPARE(location.isValid(), valid);
    QCOMPARE(location.scheme(), scheme);
    QCOMPARE(location.folder(), folder);
}

void TestLocation::backAndForwardKeepRows()
{
    Location l(QByteArrayLiteral("/"));
    l.enter("/usr", "usr");
    l.enter("/usr/share", "share");
    // This stores "doc" with /usr/share. The row restored in /usr is "share", stored when that
    // folder was left by enter().
    QVERIFY(l.back("doc"));
    QCOMPARE(l.folder(), QByteArrayLiteral("/usr"));
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("share"));
    QVERIFY(l.back("lib"));
    QCOMPARE(l.folder(), QByteArrayLiteral("/"));
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("usr"));
    QVERIFY(!l.canGoBack());
    QVERIFY(!l.back());
    QCOMPARE(l.folder(), QByteArrayLiteral("/"));
    // Leaving / now replaces its row "usr" with "etc", which the last check of this test reads
    // back.
    QVERIFY(l.forward("etc"));
    QCOMPARE(l.folder(), QByteArrayLiteral("/usr"));
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("lib"));
    QVERIFY(l.forward("bin"));
    QCOMPARE(l.folder(), QByteArrayLiteral("/usr/share"));
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("doc"));
    QVERIFY(!l.canGoForward());
    QVERIFY(!l.forward());
    QVERIFY(l.back());
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("bin"));
    QVERIFY(l.back());
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("etc"));
}

void TestLocation::enteringDropsTheVisitsAhead()
{
    Location l(QByteArrayLiteral("/a"));
    l.enter("/b");
    l.enter("/c");
    QVERIFY(l.back());
    QVERIFY(l.back());
    // The history is /a, /b, /c with /a current. Entering /d stores "x" with /a, drops /b and /c
    // and appends /d, so two visits remain and the index is 1.
    l.enter("/d", "x");
    QVERIFY(!l.canGoForward());
    QCOMPARE(l.history().size(), 2);
    QCOMPARE(l.history().at(0).folder, QByteArrayLiteral("/a"));
    QCOMPARE(l.history().at(0).row, QByteArrayLiteral("x"));
    QCOMPARE(l.history().at(1).folder, QByteArrayLiteral("/d"));
    QCOMPARE(l.visitIndex(), 1);
}

void TestLocation::sameFolderIsNoNewVisit()
{
    Location l(QByteArrayLiteral("/a"));
    // Entering the current folder adds no visit but still updates the row kept for it.
    l.enter("/a", "row");
    QCOMPARE(l.history().size(), 1);
    QVERIFY(!l.canGoBack());
    QCOMPARE(l.rowToRestore(), QByteArrayLiteral("row"));
}

void TestLocation::goToVisitFromAMenu()
{
    Location l(QByteArrayLiteral("/a"));
    l.enter("/b");
    l.enter("/c");
    // A jump from index 2 to 0 keeps the visits between and after, unlike enter().
    QVERIFY(l.goToVisit(0, "in c"));
    QCOMPARE(l.folder(), QByteArrayLiteral("/a"));
    QCOMPARE(l.history().at(2).row, QByteArrayLiteral("in c"));
    // Refused in turn are the current visit, the index just past the last one, and a negative
    // index.
    QVERIFY(!l.goToVisit(0));
    QVERIFY(!l.goToVisit(3));
    QVERIFY(!l.goToVisit(-1));
    QVERIFY(l.goToVisit(2));
    QCOMPARE(l.folder(), QByteArrayLiteral("/c"));
    QCOMPARE(l.history().size(), 3);
}

void TestLocation::historyKeepsTheNewest()
{
    Location l(QByteArrayLiteral("/0"));
    // With a limit of N this makes N + 6 visits, /0 included. The six oldest, /0 to /5, fall out
    // and /6 becomes the first.
    for (int i = 1; i <= Location::maxHistory + 5; ++i)
        l.enter("/" + QByteArray::number(i));
    QCOMPARE(l.history().size(), Location::maxHistory);
    QCOMPARE(l.history().front().folder, "/" + QByteArray::number(6));
    QCOMPARE(l.folder(), "/" + QByteArray::number(Location::maxHistory + 5));
    QCOMPARE(l.visitIndex(), Location::maxHistory - 1);
    int steps = 0;
    while (l.back())
        ++steps;
    QCOMPARE(steps, Location::maxHistory - 1);
    QCOMPARE(l.folder(), "/" + QByteArray::number(6));
}

// No application object is created, so tests added here can't rely on an event loop or on widgets.
QTEST_APPLESS_MAIN(TestLocation)
#include "tst_location.moc"
