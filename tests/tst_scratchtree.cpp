// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>

#include "scratchtree.h"
#include "treesnapshot.h"

// The tests' own fixture and walk: a tree made from its description reads back as the same
// lines, names that are not UTF-8 and folders left locked included, and the fixture leaves
// nothing behind. Every other test trusts these two to see the disk as it is.
class TestScratchTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void namesAreBytes();
    void snapshotSeesChanges();
    void removedWhateverIsLeft();
};

// Default modes depend on the umask. With 022 a file made with 0666 gets 0644 and a folder made
// with 0777 gets 0755, the modes the rows expect where none is given.
void TestScratchTree::initTestCase()
{
    ::umask(022);
}

// made is in the order of creation; described is sorted as whole lines. That is why d|d/e stands
// before d|d|0750: a slash sorts before a bar.
void TestScratchTree::roundTrip_data()
{
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QStringList>("described");

    QTest::newRow("a file with its default mode")
        << QStringList{"f|a|abc"} << QStringList{"f|a|abc|0644"};
    QTest::newRow("folders and files with their modes")
        << QStringList{"d|d|0750", "f|d/x|1|0600", "d|d/e", "f|d/e/y||0755"}
        << QStringList{"d|d/e|0755", "d|d|0750", "f|d/e/y||0755", "f|d/x|1|0600"};
    // Mode 0500 forbids its owner to add files, so it has to be set after the file is inside,
    // although the folder's line comes first.
    QTest::newRow("a folder its owner may not write, filled first")
        << QStringList{"d|locked|0500", "f|locked/in|x|0644"}
        << QStringList{"d|locked|0500", "f|locked/in|x|0644"};
    QTest::newRow("links, dangling and to a folder")
        << QStringList{"d|d", "l|d/up|..", "l|gone|nowhere"}
        << QStringList{"d|d|0755", "l|d/up|..", "l|gone|nowhere"};
    // A hard link shares its file's content and mode, so the later chmod of a shows on b too, and
    // b reads back as an ordinary file.
    QTest::newRow("a pipe, a hard link, a later chmod")
        << QStringList{"p|fifo|0640", "f|a|same|0644", "h|b|a", "m|a|0600"}
        << QStringList{"f|a|same|0600", "f|b|same|0600", "p|fifo|0640"};
    // The expected text comes from shownContent() itself, so the row need not spell out a digest.
    QTest::newRow("a long content by size and digest")
        << QStringList{"f|long|" + QString(41, QLatin1Char('x'))}
        << QStringList{"f|long|" + TreeSnapshot::shownContent(QByteArray(41, 'x')) + "|0644"};
}

void TestScratchTree::roundTrip()
{
    QFETCH(QStringList, made);
    QFETCH(QStringList, described);
    ScratchTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.make(made));
    QCOMPARE(TreeSnapshot(tree.root()).describe(), described);
}

void TestScratchTree::namesAreBytes()
{
    ScratchTree tree;
    // The bytes e9 and ff alone are not valid UTF-8, so the byte version of make() is used and the
    // root is encoded to match.
    const QByteArray root = QFile::encodeName(tree.root());
    QVERIFY(ScratchTree::make(root, QByteArrayList{"d|caf\xe9", "f|caf\xe9/\xff|raw"}));
    const TreeSnapshot walked(root);
    QCOMPARE(walked.entries().size(), 2);
    QVERIFY(walked.find("caf\xe9") && walked.find("caf\xe9")->isDir());
    const TreeSnapshot::Entry *file = walked.find("caf\xe9/\xff");
    QVERIFY(file);
    QCOMPARE(file->head, QByteArray("raw"));
    QCOMPARE(file->digest, QCryptographicHash::hash("raw", QCryptographicHash::Md5));
}

// What a job would change shows: bytes of the same size, a mode, a time, a link's target. A
// second look changes nothing the first saw.
void TestScratchTree::snapshotSeesChanges()
{
    ScratchTree tree;
    QVERIFY(tree.make({"f|f|one|0644", "t|f|1000000000"}));
    const TreeSnapshot before(tree.root(), TreeSnapshot::WithXattrs);
    // Walking an unchanged tree twice must give equal metadata, or a difference found later would
    // prove nothing.
    QCOMPARE(TreeSnapshot(tree.root(), TreeSnapshot::WithXattrs).metadata(), before.metadata());
    QVERIFY(tree.make({"f|f|two|0644"}));
    QVERIFY(TreeSnapshot(tree.root()).describe() != before.describe());
    // "two" is as long as "one", and now the time is set back as well. The metadata must differ
    // all the same.
    QVERIFY(tree.make({"t|f|1000000000"}));
    QCOMPARE(TreeSnapshot(tree.root()).describe(), QStringList({"f|f|two|0644"}));
    QVERIFY(TreeSnapshot(tree.root(), TreeSnapshot::WithXattrs).metadata() != before.metadata());
    QVERIFY(tree.make({"m|f|0600", "t|f|1000000000"}));
    QCOMPARE(TreeSnapshot(tree.root()).describe(), QStringList({"f|f|two|0600"}));
    QVERIFY(tree.make({"l|l|t"}));
    // A symbolic link cannot be pointed elsewhere in place, so the old one is removed before the
    // new one is made.
    QVERIFY(::unlink(QFile::encodeName(tree.path("l")).constData()) == 0);
    QVERIFY(tree.make({"l|l|elsewhere"}));
    QCOMPARE(TreeSnapshot(tree.root()).describe(), QStringList({"f|f|two|0600", "l|l|elsewhere"}));
}

void TestScratchTree::removedWhateverIsLeft()
{
    // Kept outside the block, because the tree is destroyed at its closing brace and the path is
    // checked afterwards.
    QString root;
    {
        ScratchTree tree;
        root = tree.root();
        // A folder with no permissions, a read-only one with a file inside and names that are not
        // UTF-8 are what a plain recursive removal could fail on.
        QVERIFY(ScratchTree::make(QFile::encodeName(root),
                                  QByteArrayList{"d|a", "d|a/b|0000", "d|\xfe", "f|\xfe/\xff|x",
                                                 "d|ro|0555", "f|ro/f|x"}));
        QVERIFY(QFileInfo::exists(root));
    }
    QVERIFY2(!QFileInfo::exists(root), qPrintable(root));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestScratchTree)

#include "tst_scratchtree.moc"
