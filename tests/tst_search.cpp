// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "filesearch.h"
#include "fileutil.h"
#include "findutil.h"
#include "namebytes.h"
#include "treeutil.h"

// The search engine against the trusted tools: every filter's results compared with what find
// and grep give on the same tree, the folders it could not read reported once at the end, and a
// search stopped half-way.

namespace {

// The fixture: names in two cases, hidden entries, excluded folders, links (one to "/", one to a
// folder inside), a pipe, a binary file, names that are not UTF-8, files of known sizes and
// times, an empty file, an unreadable folder and file.
const QStringList kTree = {
    "f|a.txt|hello world",
    "f|B.TXT|Hello World",
    "f|notes.md|nothing to see",
    "f|data.json|{\"k\": \"hello\"}",
    "f|empty.txt|",
    "f|big.log|" + QString(5000, QLatin1Char('x')),
    "f|mid.txt|" + QString(60, QLatin1Char('y')) + "\nhello\n",
    "d|.git",
    "f|.git/config|hello git",
    "d|node_modules",
    "f|node_modules/x.txt|hello",
    "d|node_modules/inner",
    "f|node_modules/inner/y.md|hello",
    "f|.hidden.txt|hello",
    "d|.config",
    "f|.config/c.txt|HELLO there",
    "d|deep",
    "d|deep/er",
    "d|deep/er/est",
    "f|deep/er/c.txt|say hello_world",
    "f|deep/er/words.txt|worldly hellos",
    "f|deep/er/est/z.txt|hello, deepest",
    "f|deep/er/est/w.md|a line\nhello at the start\n",
    "l|link.txt|a.txt",
    "l|dirlink|deep",
    "l|toroot|/",
    "l|dangling.txt|nowhere",
    "p|pipe.txt|644",
    "t|a.txt|1000000000",
    "t|notes.md|1500000000",
    "t|deep/er/c.txt|1300000000",
    "t|big.log|1700000000",
    "t|link.txt|1100000000",
    "d|locked|000",
    "f|locked/inside.txt|hello",
    "f|secret.txt|hello|000",
};

// The search takes its root as bytes, so paths held as QString go through here.
QByteArray enc(const QString &s)
{
    return s.toUtf8();
}

// Query fields as "key=value" strings, so that a table row shows the query it runs.
SearchQuery queryFrom(const QStringList &fields)
{
    // Fields a row does not name keep the defaults of SearchQuery. Each field is split at its
    // first =, so a value may hold another one. An unknown key ends the program, so a misspelt
    // field cannot run as a query without that filter.
    SearchQuery q;
    for (const QString &field : fields) {
        const int eq = field.indexOf(QLatin1Char('='));
        const QString key = field.left(eq);
        const QString value = field.mid(eq + 1);
        // For the switches "1" means on and anything else off, as in hidden=0 or onefs=0.
        const bool on = value == QLatin1String("1");
        if (key == QLatin1String("names"))
            q.names = value;
        else if (key == QLatin1String("nameregex"))
            q.nameSyntax = on ? SearchQuery::RegularExpression : SearchQuery::Wildcards;
        else if (key == QLatin1String("namecase"))
            q.namesCaseSensitive = on;
        else if (key == QLatin1String("excluded"))
            q.excluded = value;
        else if (key == QLatin1String("text"))
            q.text = value;
        else if (key == QLatin1String("regex"))
            q.textIsRegex = on;
        else if (key == QLatin1String("textcase"))
            q.textCaseSensitive = on;
        else if (key == QLatin1String("word"))
            q.wholeWord = on;
        else if (key == QLatin1String("not"))
            q.notContaining = on;
        else if (key == QLatin1String("binary"))
            q.searchBinary = on;
        else if (key == QLatin1String("utf16"))
            q.utf16 = on;
        else if (key == QLatin1String("min"))
            q.minSize = value.toLongLong();
        else if (key == QLatin1String("max"))
            q.maxSize = value.toLongLong();
        else if (key == QLatin1String("after"))
            q.modifiedAfter = QDateTime::fromSecsSinceEpoch(value.toLongLong());
        else if (key == QLatin1String("before"))
            q.modifiedBefore = QDateTime::fromSecsSinceEpoch(value.toLongLong());
        else if (key == QLatin1String("within"))
            q.modifiedWithinDays = value.toInt();
        else if (key == QLatin1String("types"))
            q.types = (value.contains('f') ? SearchQuery::Files : 0)
                      | (value.contains('d') ? SearchQuery::Folders : 0)
                      | (value.contains('l') ? SearchQuery::Links : 0);
        else if (key == QLatin1String("depth"))
            q.maxDepth = value.toInt();
        else if (key == QLatin1String("hidden"))
            q.hidden = on;
        else if (key == QLatin1String("onefs"))
            q.oneFileSystem = on;
        else
            qFatal("unknown query field %s", qPrintable(field));
    }
    return q;
}

// What one search gave. Entry i of paths and of kinds belong to the same result. The counts start
// at -1, so a search that did not start or finish cannot be taken for one that ran and found
// nothing.
struct Outcome
{
    QList<QByteArray> paths;
    QList<SearchResult::Kind> kinds;
    QStringList errors;
    qint64 found = -1;
    qint64 folders = -1;
    qint64 files = -1;
    qint64 errorCount = -1;
    bool stopped = false;
};

// Runs a search to its end as a consumer in the main thread sees it: batches queued, then
// finished. Paths come back sorted.
Outcome search(const QByteArray &root, const SearchQuery &query, int threads = 0,
               const std::function<void(FileSearch &)> &onBatch = nullptr)
{
    Outcome out;
    FileSearch s;
    s.setThreadCount(threads);
    QList<SearchResult> results;
    // Queued to this thread, as a view receives them.
    QObject::connect(&s, &FileSearch::resultsFound, &s,
                     [&](const QVector<SearchResult> &batch) { results += batch.toList(); });
    // Connected directly, so it runs in the thread that emits, at the moment a batch leaves.
    // Queued, a stop() called from it would come after the search had gone on. The callback must
    // therefore do just what is allowed from that thread.
    if (onBatch) {
        QObject::connect(
            &s, &FileSearch::resultsFound, &s, [&](const QVector<SearchResult> &) { onBatch(s); },
            Qt::DirectConnection);
    }
    // Queued as well, so that it comes after the last batch; a QSignalSpy would record it in the
    // emitting thread.
    QEventLoop loop;
    // Tells a real end from the timeout below, since both quit the loop.
    bool finished = false;
    QObject::connect(&s, &FileSearch::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // A limit of 20 seconds, so that a search that hangs fails its test instead of blocking the
    // whole run.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QString error;
    // Returns before the loop is entered: a refused search emits no finished, and the loop would
    // run until the timeout.
    if (!s.start(root, query, &error)) {
        qWarning("search did not start: %s", qPrintable(error));
        return out;
    }
    loop.exec();
    if (!finished) {
        qWarning("search did not finish");
        return out;
    }
    // The threads have to be done before the counts are read and before s is destroyed at the end
    // of this function.
    s.wait();
    // With several threads the order of the batches is not fixed; sorting by path makes two runs
    // comparable.
    std::sort(results.begin(), results.end(),
              [](const SearchResult &a, const SearchResult &b) { return a.path < b.path; });
    for (const SearchResult &r : qAsConst(results)) {
        out.paths << r.path;
        out.kinds << r.kind;
    }
    for (const SearchError &e : s.errors())
        out.errors << e.message();
    out.found = s.foundCount();
    out.folders = s.foldersLookedAt();
    out.files = s.filesLookedAt();
    out.errorCount = s.errorCount();
    out.stopped = s.wasStopped();
    return out;
}

// Shows what differs, rather than two long lists.
void compareSets(const QList<QByteArray> &ours, const QList<QByteArray> &theirs,
                 const QByteArray &root)
{
    QStringList onlyOurs, onlyTheirs;
    for (const QByteArray &p : ours) {
        // A linear lookup for each path, which is fast enough for the small trees compared here
        // and needs no particular order.
        if (!theirs.contains(p))
            onlyOurs << NameBytes::display(p.mid(root.size()));
    }
    for (const QByteArray &p : theirs) {
        if (!ours.contains(p))
            onlyTheirs << NameBytes::display(p.mid(root.size()));
    }
    QVERIFY2(onlyOurs.isEmpty(), qPrintable("found by the search alone: " + onlyOurs.join(", ")));
    QVERIFY2(onlyTheirs.isEmpty(), qPrintable("found by the tool alone: " + onlyTheirs.join(", ")));
    // Catches duplicates, which the two checks above let through: a path found twice by the search
    // and once by the tool is in both lists, but the sizes are 2 and 1.
    QCOMPARE(ours.size(), theirs.size());
}

// Writes a byte order mark and then each 16-bit unit as two bytes. The letter ü, U+00FC, becomes
// 00 FC in big endian and FC 00 in little endian. Characters outside the basic plane are already
// two units in a QString and need no special case.
bool writeUtf16(const QByteArray &path, const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    bytes.reserve(2 + 2 * text.size());
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return testutil::writeRaw(path, bytes);
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void filters_data();
    void filters();
    void unreadableReportedAtTheEnd();
    void missingRootReported();
    void utf16_data();
    void utf16();
    void oneFileSystem_data();
    void oneFileSystem();
    void stopHalfWay_data();
    void stopHalfWay();
    void badPatternsRefused_data();
    void badPatternsRefused();

private:
    // Shared by all tests. The filters run on the subfolder tree alone; utf16, fs and wide are
    // made beside it, so they do not show up in those results.
    QTemporaryDir m_dir;
    QByteArray m_root;
    // Set once the tmpfs is mounted, so that later rows reuse it and cleanupTestCase() knows to
    // unmount it.
    bool m_mounted = false;
};

// Builds the tree once, as the filter tests just read it. Names that are not UTF-8 are written as
// raw bytes, since the QString lines of kTree cannot hold them. Content with a NUL is given its
// length, because a C string would end there: abc, the NUL and hello world make 15 bytes.
void TestSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = enc(m_dir.path()) + "/tree";
    QVERIFY(::mkdir(m_root.constData(), 0755) == 0);
    // Bytes that are no UTF-8: a Latin-1 file name, and a folder whose name is two stray bytes.
    QVERIFY(testutil::writeRaw(m_root + "/caf\xe9.txt", "hello from Latin-1"));
    QVERIFY(::mkdir(m_root + "/\xff\xfe", 0755) == 0);
    QVERIFY(testutil::writeRaw(m_root + "/\xff\xfe/inner.txt", "hello inside"));
    QVERIFY(testutil::writeRaw(m_root + "/\xff\xfe/Caf\xc9.MD", "nothing"));
    // A NUL in the first block makes a file binary, even with the text right after it.
    QVERIFY(testutil::writeRaw(m_root + "/bin.dat", QByteArray("abc\0hello world", 15)));
    // A NUL beyond it does not, as for grep, which stops at the first match before reading it.
    QVERIFY(testutil::writeRaw(m_root + "/late-nul.txt",
                               "hello\n" + QByteArray(200000, 'a') + QByteArray("\0x", 2)));
    QVERIFY(ScratchTree::make(QString::fromUtf8(m_root), kTree));
}

// Undoes what would keep m_dir from removing its tree when it is destroyed: the mount and the
// missing permissions.
void TestSearch::cleanupTestCase()
{
    // MNT_DETACH takes the mount out of the tree at once, even if something still has it in use.
    if (m_mounted)
        ::umount2((m_dir.path() + "/fs/mnt").toLocal8Bit().constData(), MNT_DETACH);
    ScratchTree::unlock(m_dir.path());
    ::chmod(m_root + "/secret.txt", 0600);
}

// Each row pairs a query with a shell command that must list the same paths, where $ROOT is the
// tree. The paths are separated by NUL bytes, the one byte a path cannot hold. -mindepth 1 leaves
// out the root itself, which the search does not report either.
void TestSearch::filters_data()
{
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<QString>("oracle");

    const QString everything = "find \"$ROOT\" -mindepth 1 ";
    const QString files = "find \"$ROOT\" -mindepth 1 -type f ";
    // grep reads what find lists as a regular file; -I skips a file with a NUL.
    const QString grepFiles = files + "-exec grep -lZ ";
    QTest::newRow("everything") << QStringList() << everything + "-print0";
    QTest::newRow("wildcards in any case")
        << QStringList{"names=*.txt"} << everything + "-iname '*.txt' -print0";
    QTest::newRow("wildcards in their case")
        << QStringList{"names=*.TXT", "namecase=1"} << everything + "-name '*.TXT' -print0";
    // Patterns are parted by semicolons, the spaces around them do not count, and a name has to
    // match one of them.
    QTest::newRow("two patterns, spaces around")
        << QStringList{"names=*.md ; *.json"}
        << everything + "\\( -iname '*.md' -o -iname '*.json' \\) -print0";
    QTest::newRow("brackets and question marks")
        << QStringList{"names=[a-c].tx?"} << everything + "-iname '[a-c].tx?' -print0";
    QTest::newRow("negated bracket")
        << QStringList{"names=[!a-c]*.txt"} << everything + "-iname '[!a-c]*.txt' -print0";
    // Aimed at the file whose name has the lone byte E9 in place of a letter.
    QTest::newRow("a name that is not UTF-8")
        << QStringList{"names=caf?.txt"} << everything + "-name 'caf?.txt' -print0";
    QTest::newRow("regular expression on a name that is not UTF-8")
        << QStringList{"names=^caf.\\.TXT$", "nameregex=1"}
        << everything + "-regextype posix-extended -iregex '.*/caf.\\.txt' -print0";
    // [^/]* keeps the match within the last part of the path; with .* a folder starting with a, b
    // or c could satisfy the bracket.
    QTest::newRow("regular expression on names")
        << QStringList{"names=^[a-c].*\\.txt$", "nameregex=1"}
        << everything + "-regextype posix-extended -iregex '.*/[a-c][^/]*\\.txt' -print0";
    // -prune keeps find from entering a match, and the -o leaves the match itself unprinted. So an
    // excluded folder goes with all it holds, and a pattern such as *.md drops files in the same
    // way.
    QTest::newRow("excluded folders and names")
        << QStringList{"excluded=.git; node_modules;*.md"}
        << everything
               + "\\( -iname .git -o -iname node_modules -o -iname '*.md' \\) -prune -o -print0";
    // Leaving out a hidden folder leaves out its content too: .config/c.txt goes although its own
    // name has no dot in front.
    QTest::newRow("hidden left out")
        << QStringList{"hidden=0"} << everything + "-name '.*' -prune -o -print0";
    QTest::newRow("depth 1") << QStringList{"depth=1"} << everything + "-maxdepth 1 -print0";
    QTest::newRow("depth 3") << QStringList{"depth=3"} << everything + "-maxdepth 3 -print0";
    QTest::newRow("files") << QStringList{"types=f"} << files + "-print0";
    QTest::newRow("folders") << QStringList{"types=d"} << everything + "-type d -print0";
    // The links themselves are listed. Following dirlink would list deep a second time, and toroot
    // would lead out into the whole disk.
    QTest::newRow("links, never followed")
        << QStringList{"types=l"} << everything + "-type l -print0";
    QTest::newRow("files and links")
        << QStringList{"types=fl"} << everything + "\\( -type f -o -type l \\) -print0";
    // find's + and - mean strictly more and strictly less, so +10c and -63c are the bounds 11 and
    // 62 with both ends included. a.txt has exactly 11 bytes and belongs to the result; mid.txt
    // with 67 does not.
    QTest::newRow("size from 11 to 62 bytes")
        << QStringList{"min=11", "max=62"} << files + "-size +10c -size -63c -print0";
    // big.log has exactly 5000 bytes, which tests that the lower bound is included.
    QTest::newRow("size at least 5000")
        << QStringList{"min=5000"} << files + "-size +4999c -print0";
    // A maximum of 0 is a real limit, which empty files alone meet, and does not stand for no
    // limit.
    QTest::newRow("size at most 0") << QStringList{"max=0"} << files + "-empty -print0";
    // The bounds of the time rows lie between the times set in the tree, as 1200000000 does
    // between 1100000000 and 1300000000, so they do not depend on whether a time equal to the
    // bound counts. Entries without a set time date from the start of the run.
    QTest::newRow("modified after")
        << QStringList{"after=1200000000"} << everything + "-newermt @1200000000 -print0";
    QTest::newRow("modified before")
        << QStringList{"before=1400000000"} << everything + "! -newermt @1400000000 -print0";
    QTest::newRow("modified between")
        << QStringList{"after=1050000000", "before=1600000000"}
        << everything + "-newermt @1050000000 ! -newermt @1600000000 -print0";
    QTest::newRow("modified in the last 30 days")
        << QStringList{"within=30"} << everything + "-newermt '30 days ago' -print0";
    // -l prints the names of matching files and not the lines, and -Z ends each name with a NUL as
    // -print0 does. -i is there because the search ignores case unless textcase is set.
    QTest::newRow("text in any case")
        << QStringList{"text=hello"} << grepFiles + "-I -i -F hello {} +";
    QTest::newRow("text in its case")
        << QStringList{"text=Hello", "textcase=1"} << grepFiles + "-I -F Hello {} +";
    // The underscore counts as part of a word, so "say hello_world" does not match, and neither
    // does "worldly hellos".
    QTest::newRow("whole word") << QStringList{"text=hello", "word=1"}
                                << grepFiles + "-I -i -w -F hello {} +";
    QTest::newRow("whole word with punctuation")
        << QStringList{"text=hello,", "word=1"} << grepFiles + "-I -i -w -F 'hello,' {} +";
    QTest::newRow("regular expression")
        << QStringList{"text=hel+o w.rld", "regex=1"} << grepFiles + "-I -i -E 'hel+o w.rld' {} +";
    // The anchor has to match at each line: in w.md the word begins the second line.
    QTest::newRow("regular expression at line starts")
        << QStringList{"text=^hello", "regex=1"} << grepFiles + "-I -i -E '^hello' {} +";
    QTest::newRow("regular expression in its case")
        << QStringList{"text=H[a-z]+o", "regex=1", "textcase=1"}
        << grepFiles + "-I -E 'H[a-z]+o' {} +";
    // grep -L lists the files without a match, and with -I binary files are among them. The second
    // grep drops those by keeping the files with no NUL byte. xargs -0 reads the names as the
    // first grep ends them, and -r runs nothing when there are none.
    QTest::newRow("not containing, binary files left out")
        << QStringList{"text=hello", "not=1"}
        << files + "-exec grep -LZ -I -i -F hello {} + | xargs -0r grep -LZ -a -P '\\x00'";
    // -a makes grep read binary files as text, so bin.dat, with its NUL before the word, has to be
    // found.
    QTest::newRow("binary files too")
        << QStringList{"text=hello", "binary=1"} << grepFiles + "-a -i -F hello {} +";
    QTest::newRow("text and names") << QStringList{"names=*.txt", "text=world"}
                                    << files + "-iname '*.txt' -exec grep -lZ -I -i -F world {} +";
    QTest::newRow("text near the top") << QStringList{"text=hello", "depth=2"}
                                       << files + "-maxdepth 2 -exec grep -lZ -I -i -F hello {} +";
    QTest::newRow("text, excluded folders")
        << QStringList{"text=hello", "excluded=.git;node_modules"}
        << everything
               + "\\( -name .git -o -name node_modules \\) -prune -o -type f -exec grep "
                 "-lZ -I -i -F hello {} +";
}

void TestSearch::filters()
{
    QFETCH(QStringList, query);
    QFETCH(QString, oracle);
    const Outcome ours = search(m_root, queryFrom(query));
    // The engine's own count must equal the results delivered, so none was lost or sent twice on
    // the way here.
    QCOMPARE(ours.found, qint64(ours.paths.size()));
    compareSets(ours.paths, findutil::shellPaths(m_root, oracle), m_root);
}

void TestSearch::unreadableReportedAtTheEnd()
{
    // A process that passes over permission bits would read both locked entries, and there would
    // be no error to report.
    if (!testutil::permissionsEnforced(m_dir.path()))
        QSKIP("permission bits are not enforced for this process (root with its capabilities)");
    // A search by name does not open files, so secret.txt is found without an error and just the
    // folder that cannot be listed is reported.
    const Outcome names = search(m_root, queryFrom({"names=*.txt"}));
    QCOMPARE(names.errors, QStringList{"Cannot read " + QString::fromUtf8(m_root)
                                       + "/locked: Permission denied"});
    QVERIFY(names.paths.contains(m_root + "/secret.txt"));
    QVERIFY(!names.paths.contains(m_root + "/locked/inside.txt"));

    // A search for text has to open the files, so secret.txt now adds a second error and drops out
    // of the results.
    const Outcome text = search(m_root, queryFrom({"text=hello"}));
    QCOMPARE(text.errors,
             (QStringList{"Cannot read " + QString::fromUtf8(m_root) + "/locked: Permission denied",
                          "Cannot read " + QString::fromUtf8(m_root)
                              + "/secret.txt: Permission denied"}));
    QVERIFY(!text.paths.contains(m_root + "/secret.txt"));
    QCOMPARE(text.errorCount, qint64(2));
}

void TestSearch::missingRootReported()
{
    const QByteArray gone = m_root + "/gone";
    // A missing root does not make start() refuse; it comes back as an error of a search that ran.
    const Outcome ours = search(gone, SearchQuery());
    QCOMPARE(ours.errors,
             QStringList{"Cannot read " + QString::fromUtf8(gone) + ": No such file or directory"});
    QCOMPARE(ours.paths, QList<QByteArray>());
    // Zero folders looked at, and not the -1 of an Outcome whose search never ended.
    QCOMPARE(ours.folders, qint64(0));
}

void TestSearch::utf16_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<bool>("expected");

    // 18 MB of UTF-16 before the text: it is read in more than one piece.
    const int many = 90000;

    QTest::newRow("little endian, literal")
        << false << 0 << QStringList{"text=grüße", "utf16=1"} << true;
    QTest::newRow("big endian, literal")
        << true << 0 << QStringList{"text=grüße", "utf16=1"} << true;
    // Ü and ü differ in case alone, while the ß is the same letter in both, so no folding of ß to
    // SS is asked for.
    QTest::newRow("any case, same letters")
        << true << 0 << QStringList{"text=GRÜßE", "utf16=1"} << true;
    // The text has two spaces before "aus", which \s+ has to span.
    QTest::newRow("regular expression")
        << false << 0 << QStringList{"text=gr.ße\\s+aus", "regex=1", "utf16=1"} << true;
    // The ASCII letters of a UTF-16 file bring NUL bytes with them, so without the option the file
    // counts as binary and is left out.
    QTest::newRow("not asked: binary") << false << 0 << QStringList{"text=grüße"} << false;
    // The file has to be taken as text to be listed here; as a binary one it would be left out
    // even though it lacks the word.
    QTest::newRow("not containing")
        << true << 0 << QStringList{"text=hallo", "not=1", "utf16=1"} << true;
    QTest::newRow("far into a long file, little endian")
        << false << many << QStringList{"text=grüße", "utf16=1"} << true;
    // The anchor has to hold at a line start far behind the first piece read, as well as at the
    // top of the file.
    QTest::newRow("far into a long file, big endian, regular expression")
        << true << many << QStringList{"text=^viele gr.ße", "regex=1", "utf16=1"} << true;
    QTest::newRow("a long file without it")
        << false << many << QStringList{"text=hallo", "not=1", "utf16=1"} << true;
}

void TestSearch::utf16()
{
    QFETCH(bool, bigEndian);
    QFETCH(int, linesBefore);
    QFETCH(QStringList, query);
    QFETCH(bool, expected);
    const QByteArray dir = enc(m_dir.path()) + "/utf16";
    // The folder is made anew for each row, so u.txt of this row is the one file in it.
    ScratchTree::remove(dir);
    QVERIFY(::mkdir(dir.constData(), 0755) == 0);
    // One line is 100 characters or 200 bytes in UTF-16, so 90000 lines make 18,000,000 bytes.
    const QString padding = QString(99, QLatin1Char('a')) + QLatin1Char('\n');
    QVERIFY(writeUtf16(dir + "/u.txt",
                       padding.repeated(linesBefore) + QStringLiteral("viele grüße  aus Köln\n"),
                       bigEndian));
    const Outcome ours = search(dir, queryFrom(query));
    QCOMPARE(ours.paths, expected ? QList<QByteArray>{dir + "/u.txt"} : QList<QByteArray>());
}

// -xdev still lists the mount point but does not enter it, so fs/mnt belongs to the first result
// and the files on the tmpfs do not. In the text row that leaves top.txt as the match.
void TestSearch::oneFileSystem_data()
{
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<QString>("oracle");
    QTest::newRow("stays") << QStringList{"onefs=1"} << "find \"$ROOT\" -mindepth 1 -xdev -print0";
    QTest::newRow("crosses") << QStringList{"onefs=0"} << "find \"$ROOT\" -mindepth 1 -print0";
    QTest::newRow("stays, text")
        << QStringList{"onefs=1", "text=mounted"}
        << "find \"$ROOT\" -mindepth 1 -xdev -type f -exec grep -lZ -i -F mounted {} +";
}

void TestSearch::oneFileSystem()
{
    QFETCH(QStringList, query);
    QFETCH(QString, oracle);
    const QByteArray fs = enc(m_dir.path()) + "/fs";
    // The first row to get this far mounts the tmpfs and the rows after it reuse it. A row that
    // cannot mount is skipped rather than failed.
    if (!m_mounted) {
        if (::geteuid() != 0)
            QSKIP("mounting a tmpfs needs root");
        QVERIFY(
            ScratchTree::make(QString::fromUtf8(fs.left(fs.lastIndexOf('/'))),
                              {"d|fs", "d|fs/mnt", "f|fs/top.txt|mounted here too", "d|fs/side"}));
        if (::mount("tmpfs", fs + "/mnt", "tmpfs", 0, "size=1m") != 0)
            QSKIP(qPrintable("cannot mount a tmpfs: " + QString::fromLocal8Bit(strerror(errno))));
        // Set before the files are made, so that the mount is undone at the end even if making
        // them fails.
        m_mounted = true;
        // Made after mounting, so the files lie on the tmpfs; made earlier, they would be hidden
        // beneath it.
        QVERIFY(ScratchTree::make(QString::fromUtf8(fs),
                                  {"d|mnt/in", "f|mnt/in/a.txt|mounted", "f|mnt/b.txt|mounted"}));
    }
    const Outcome ours = search(fs, queryFrom(query));
    const QList<QByteArray> theirs = findutil::shellPaths(fs, oracle);
    compareSets(ours.paths, theirs, fs);
}

void TestSearch::stopHalfWay_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<QString>("text");
    QTest::newRow("names, one thread") << 1 << QString();
    QTest::newRow("names, four threads") << 4 << QString();
    QTest::newRow("text, one thread") << 1 << QStringLiteral("needle");
}

void TestSearch::stopHalfWay()
{
    QFETCH(int, threads);
    QFETCH(QString, text);
    constexpr int kFolders = 1000, kFiles = 10;
    const QByteArray wide = enc(m_dir.path()) + "/wide";
    // The first row builds the tree of 1,000 folders with 10 files each, and the later rows search
    // the same one. Each file holds the word the text row looks for, so a full run would find
    // 10,000 files.
    if (::access(wide.constData(), F_OK) != 0) {
        QVERIFY(::mkdir(wide.constData(), 0755) == 0);
        for (int d = 0; d < kFolders; ++d) {
            const QByteArray dir = wide + "/d" + QByteArray::number(d);
            QVERIFY(::mkdir(dir.constData(), 0755) == 0);
            for (int f = 0; f < kFiles; ++f)
                QVERIFY(testutil::writeRaw(dir + "/f" + QByteArray::number(f), "a needle"));
        }
    }
    SearchQuery q;
    q.text = text;
    // Stopped from inside the stream, as the first batch leaves: the rest is never read.
    const Outcome ours = search(wide, q, threads, [](FileSearch &s) { s.stop(); });
    QVERIFY(ours.stopped);
    // Fewer than 500 of the 1,000 folders were opened, which shows that the search stopped and did
    // not merely keep quiet.
    QVERIFY2(ours.folders < kFolders / 2, qPrintable(QString::number(ours.folders)));
    // The first batch leaves at 1,000 results or after 50 ms, whichever comes first: a loaded
    // machine may hand over fewer.
    QVERIFY(ours.found > 0);
    QVERIFY(ours.found < kFolders * kFiles / 2);
    // Results already counted when the stop came still have to arrive.
    QCOMPARE(qint64(ours.paths.size()), ours.found);
    const QList<QByteArray> all = findutil::shellPaths(wide, "find \"$ROOT\" -mindepth 1 -print0");
    for (const QByteArray &p : ours.paths)
        QVERIFY2(all.contains(p), p.constData());
    // Stopping is not an error and must not be reported as one.
    QCOMPARE(ours.errors, QStringList());
}

// The offset counts characters from the start of the pattern. Both patterns are two characters
// long and turn out incomplete at their end, hence offset 2.
void TestSearch::badPatternsRefused_data()
{
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<QString>("message");
    QTest::newRow("names") << QStringList{"names=(a", "nameregex=1"}
                           << "Invalid name pattern: missing closing parenthesis at offset 2";
    QTest::newRow("text") << QStringList{"text=[a", "regex=1"}
                          << "Invalid text pattern: missing terminating ] for character class "
                             "at offset 2";
}

void TestSearch::badPatternsRefused()
{
    QFETCH(QStringList, query);
    QFETCH(QString, message);
    // Uses the engine directly, because search() would turn a refusal into a warning and an empty
    // Outcome.
    FileSearch s;
    QSignalSpy finished(&s, &FileSearch::finished);
    QString error;
    // A bad pattern is refused by start() itself: the message is there at once, nothing is left
    // running, and no finished follows.
    QVERIFY(!s.start(m_root, queryFrom(query), &error));
    QCOMPARE(error, message);
    QVERIFY(!s.isRunning());
    QCOMPARE(finished.count(), 0);
}

// Written out instead of using a Qt Test main macro, because dropPermissionBypass() has to run
// before the application and the test object exist. The tests on unreadable files need the
// permission bits to hold.
int main(int argc, char *argv[])
{
    testutil::dropPermissionBypass(argc, argv);
    QCoreApplication app(argc, argv);
    TestSearch tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_search.moc"
