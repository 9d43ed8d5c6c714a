// SPDX-License-Identifier: GPL-2.0-or-later
// The archive layer on archives the test makes with libarchive itself: listing each format by its
// content, extraction checked on the disk (and against bsdtar where installed), hostile entries,
// abort and kill mid-extract, passwords, the replace question, testing and packing.

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "archiveentry.h"
#include "archiveextractor.h"
#include "archivereader.h"
#include "archivetester.h"
#include "archiveutil.h"
#include "archivewriter.h"
#include "engineutil.h"
#include "treeutil.h"

using namespace archiveutil;
using transferutil::pattern;

// Qt Test calls init() before and cleanup() after every data row, so a row starts from an empty
// tree and leaves nothing for the next one. The _data functions run before init(), which means
// that the paths below are not yet set for the row when its data is built.
class TestArchive : public QObject
{
    Q_OBJECT

private:
    // Owned by this object: made in init(), deleted and reset in cleanup(). A pointer is used
    // because every row needs a new folder.
    QTemporaryDir *pTemp = nullptr;
    QByteArray scratch;
    // Two tests list this folder and expect to find nothing but the packed archive, so helper
    // files belong in scratch instead.
    QByteArray archives;
    // The folder around dest. hostile() checks that dest is the one thing in it, so an entry that
    // climbs one level up shows here.
    QByteArray outer;
    QByteArray dest;

    // Paths are kept as bytes, since names in these tests need not be valid in any text encoding.
    QByteArray archivePath(const char *name) const { return archives + '/' + name; }
    // Selection, abort flag, progress and password callbacks have to be set on the extractor
    // before this call.
    bool extract(ArchiveExtractor &extractor, const QByteArray &archive)
    {
        return extractor.extract(archive, dest);
    }

private slots:
    void init()
    {
        pTemp = new QTemporaryDir;
        QVERIFY(pTemp->isValid());
        scratch = QFile::encodeName(pTemp->path());
        archives = scratch + "/archives";
        outer = scratch + "/outer";
        dest = outer + "/dest";
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(archives)));
        // mkpath also makes the missing parents, so this creates outer on the way to dest.
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(dest)));
    }

    void cleanup()
    {
        // QDir cannot remove names that are not valid in the locale.
        QProcess::execute(QStringLiteral("chmod"), {"-R", "u+rwx", pTemp->path()});
        // The chmod must come first: extractMatchesBsdtar leaves a folder with mode 555, and
        // without write permission on it an ordinary user could not remove the file inside.
        QProcess::execute(QStringLiteral("rm"), {"-rf", pTemp->path()});
        delete pTemp;
        pTemp = nullptr;
    }

    void listFormats_data()
    {
        QTest::addColumn<QVariant>("setup");
        QTest::addColumn<bool>("bLinks");
        // A Setup travels through the data table as a void pointer to a heap copy. The row owns
        // that copy until listFormats() takes it over, so a pointer must be used by one row and
        // fetched once.
        const auto row = [](const char *name, const Setup &setup, bool bLinks) {
            QTest::newRow(name) << QVariant::fromValue<void *>(new Setup(setup)) << bLinks;
        };
        for (const Format &format : formats())
            row(format.name, format.setup, true);
    }

    // Each format is found by its content: the archive is named as if it were plain data.
    void listFormats()
    {
        QFETCH(QVariant, setup);
        QFETCH(bool, bLinks);
        // The scoped pointer frees the copy made for this row, also when QSKIP or a failed check
        // returns early.
        QScopedPointer<Setup> make(static_cast<Setup *>(setup.value<void *>()));
        const QByteArray path = archivePath("archive.data");
        // A format that cannot be written here is skipped rather than failed, since the test is
        // about reading.
        if (!makeArchive(path, *make, sampleItems()))
            QSKIP("this libarchive cannot write the format");
        QVERIFY(ArchiveReader::isArchive(path));
        QVector<ArchiveEntry> entries;
        QString error;
        QVERIFY2(ArchiveReader::list(path, entries, error), qPrintable(error));
        // As a view keeps them: an explicit entry takes the place of the folder implied before.
        QMap<QByteArray, QString> byName;
        for (const ArchiveEntry &e : entries) {
            // An implied folder that comes after an entry of the same name must not cover it. The
            // opposite order needs no check, because the assignment at the end of the loop
            // overwrites the implied one.
            if (e.implied && byName.contains(e.name))
                continue;
            QString line = QString::fromUtf8(e.name) + QLatin1Char(' ');
            switch (e.type) {
            case ArchiveEntry::Type::Directory:
                line += QStringLiteral("dir");
                break;
            case ArchiveEntry::Type::Symlink:
                line += QStringLiteral("-> ") + QString::fromUtf8(e.linkTarget);
                break;
            default:
                // A file line holds size, octal permissions and time: 6 bytes with mode 0640 gives
                // "6 640 @1500000000". The mask drops the file type bits. Folder lines carry
                // neither mode nor time, so those are not compared here.
                line += QStringLiteral("%1 %2 @%3")
                            .arg(e.size)
                            .arg(e.mode & 0777, 0, 8)
                            .arg(e.mtime);
                break;
            }
            if (e.implied)
                line += QStringLiteral(" implied");
            byName[e.name] = line;
        }
        // The map returns its values in key order, not sorted as lines. Both orders agree here
        // because a space sorts before a slash, which puts "dir dir" ahead of "dir/a.txt".
        QStringList seen = byName.values();
        // dir/sub is expected as implied: it appears through the path of b.bin. These lines mirror
        // sampleItems() and must change together with it.
        QStringList expected{"dir dir", "dir/a.txt 6 640 @1500000000", "dir/sub dir implied",
                             "dir/sub/b.bin 100000 755 @1500000000", "top 0 644 @1500000000"};
        if (bLinks)
            expected << "dir/l -> a.txt";
        // The link was appended at the end, so the list has to be sorted again before it can match
        // the map's order.
        expected.sort();
        // Some formats store every folder of a path themselves.
        seen.replaceInStrings(QRegularExpression(QStringLiteral("^dir/sub dir$")),
                              QStringLiteral("dir/sub dir implied"));
        QCOMPARE(seen, expected);
    }

    void recognisedByContent_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("bArchive");
        QTest::newRow("text named .zip")
            << QByteArray("notes.zip") << QByteArray("just text\n") << false;
        QTest::newRow("empty named .tar") << QByteArray("empty.tar") << QByteArray() << false;
        // The signature alone must not be enough. In the literal, the hex escape \x04 ends where
        // it should because the g that follows is not a hex digit; a letter from a to f there
        // would be swallowed into the number.
        QTest::newRow("zip magic, then garbage")
            << QByteArray("broken.zip") << QByteArray("PK\x03\x04garbage garbage garbage") << false;
        // Compression around plain data does not make an archive. The bytes are given in hex
        // because they contain zeros, at which a QByteArray built from a plain C string would end.
        QTest::newRow("gzip of text") << QByteArray("t.gz")
                                      << QByteArray::fromHex("1f8b0800000000000003cb48cdc9c9e702"
                                                             "00201a3a3606000000")
                                      << false;
    }

    // Only what libarchive can list counts as an archive; a name ending in .zip does not.
    void recognisedByContent()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, bArchive);
        const QByteArray path = archivePath(name.constData());
        QFile f(QString::fromLocal8Bit(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // QFile buffers what is written, so the file must be closed before the reader opens it by
        // path, or it could see an empty file.
        f.close();
        QCOMPARE(ArchiveReader::isArchive(path), bArchive);
        QVector<ArchiveEntry> entries;
        QString error;
        // This expects list() to fail without looking at bArchive, which fits as long as the rows
        // all have false there. A row with a real archive would need its own branch.
        QVERIFY(!ArchiveReader::list(path, entries, error));
        QVERIFY(!error.isEmpty());
    }

    // The worker hands the entries over in batches on the caller's thread, implied folders first.
    void listsInBatches()
    {
        QList<Item> items;
        // The remainder spreads the files over d0 to d6: f0 and f7 go to d0, f8 goes to d1. No
        // folder is stored, so the reader has to derive them from the paths.
        for (int i = 0; i < 2500; ++i)
            items << file("many/d" + QByteArray::number(i % 7) + "/f" + QByteArray::number(i),
                          QByteArray::number(i));
        const QByteArray path = archivePath("many.tar.zst");
        QVERIFY(makeArchive(path, tarWith(archive_write_add_filter_zstd), items));
        ArchiveReader reader;
        QVector<ArchiveEntry> got;
        int iBatches = 0;
        // Passing this object as context makes Qt run the lambda in the thread the test lives in,
        // which the comparison inside confirms.
        connect(&reader, &ArchiveReader::entriesRead, this,
                [&](const QVector<ArchiveEntry> &batch) {
                    // A failed comparison returns from the lambda alone, not from the test. It
                    // still marks the test as failed, and the size check below then misses that
                    // batch too.
                    QCOMPARE(QThread::currentThread(), thread());
                    got += batch;
                    ++iBatches;
                });
        // The spy is made before start(), so the signal cannot be missed however fast the worker
        // is.
        QSignalSpy finished(&reader, &ArchiveReader::finished);
        reader.start(path);
        // wait() runs the event loop, and without it the queued batches would never be delivered.
        // It gives up after 20 seconds.
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        // At least three signals for 2508 entries prove that the list is not held back and
        // delivered in one piece at the end.
        QVERIFY(iBatches >= 3);
        // 2500 files, the folder "many" and its seven subfolders make 2508. A folder named by
        // hundreds of paths must be reported once.
        QCOMPARE(got.size(), 2500 + 1 + 7);
        // The first three entries fix the order: a parent comes before its child, and a folder
        // just before the first file that needs it, so a view can insert them as they come.
        QCOMPARE(got.at(0).name, QByteArray("many"));
        QVERIFY(got.at(0).implied);
        QCOMPARE(got.at(1).name, QByteArray("many/d0"));
        QCOMPARE(got.at(2).name, QByteArray("many/d0/f0"));
    }

    // The writer is given nothing but the path, so the ending of the name is what selects the
    // format.
    void extractMatchesBsdtar_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("tar.zst") << QByteArray("t.tar.zst");
        QTest::newRow("zip") << QByteArray("t.zip");
        QTest::newRow("7z") << QByteArray("t.7z");
        QTest::newRow("tar.gz") << QByteArray("t.tar.gz");
    }

    // Our extraction and bsdtar's give the same tree: names, bytes, modes, times, links.
    void extractMatchesBsdtar()
    {
        QFETCH(QByteArray, name);
        const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
        if (bsdtar.isEmpty())
            QSKIP("bsdtar is not installed (package libarchive-tools)");
        // The data goes a long way: libarchive makes a tar, bsdtar unpacks it into src,
        // ArchiveWriter packs src, and then bsdtar and ArchiveExtractor each unpack that archive.
        // The two resulting trees must be equal.
        const QByteArray src = scratch + "/src";
        QList<Item> items = sampleItems();
        // The read-only folder comes before the file in it. An extractor that set mode 555 at once
        // could not create ro/inside as an ordinary user, and creating the file afterwards would
        // change the folder's time. Both must be applied last.
        items << folder("ro", 0555) << file("ro/inside", "x", 0444)
              << file("big", pattern(3 << 20, 7), 0600) << hardlink("big2", "big");
        const QByteArray path = archivePath(name.constData());
        // Packed by the writer, so that the extractor reads what the program itself makes.
        QVERIFY(makeArchive(src + ".tmp", tarWith(nullptr), items));
        // bsdtar changes into the folder given with -C and does not create it, so it has to exist
        // before the call.
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(src)));
        QCOMPARE(QProcess::execute(bsdtar, {"-xpf", QString::fromLocal8Bit(src + ".tmp"), "-C",
                                            QString::fromLocal8Bit(src)}),
                 0);
        // The top-level entries are packed one by one, so the archive holds "dir" and "top"
        // without a leading "src". Hidden and System make sure that dot files and links with no
        // target are not left out.
        QList<QByteArray> packItems;
        for (const QString &entry :
             QDir(QString::fromLocal8Bit(src))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            packItems << src + '/' + QFile::encodeName(entry);
        ArchiveWriter writer;
        QVERIFY2(writer.pack(packItems, path), qPrintable(writer.error()));
        const QByteArray theirs = scratch + "/theirs";
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(theirs)));
        QCOMPARE(QProcess::execute(bsdtar, {"-xpf", QString::fromLocal8Bit(path), "-C",
                                            QString::fromLocal8Bit(theirs)}),
                 0);
        // An asker with no answers prepared. The check of slTexts below proves that extraction
        // into an empty folder raises no question.
        engineutil::TableAsker asker({});
        ArchiveExtractor extractor(asker);
        QVERIFY2(extract(extractor, path), qPrintable(extractor.error()));
        QCOMPARE(extractor.summary(), QStringList());
        QCOMPARE(asker.slTexts, QStringList());
        // The second argument adds the modification times to the lines, such as "@1500000100"; the
        // other tests call describe() without it.
        const QStringList ours = describe(dest, true);
        QCOMPARE(ours, describe(theirs, true));
        // Equal trees alone would not reveal something the writer had lost, since it would be
        // missing on both sides. The content, mode and time of the hard link are therefore also
        // checked against the values that went in.
        QVERIFY(ours.contains(
            "f big2 "
            + QString::fromLatin1(
                QCryptographicHash::hash(pattern(3 << 20, 7), QCryptographicHash::Md5).toHex())
            + " 600 @1500000000"));
        // The time is the one to watch: it survives only if it is set after ro/inside has been
        // created.
        QVERIFY(ours.contains("d ro 555 @1500000100"));
    }

    void extractChosen_data()
    {
        QTest::addColumn<QList<QByteArray>>("chosen");
        QTest::addColumn<QStringList>("tree");
        // describe() prints short contents as they are but gives an MD5 sum for this 100000 byte
        // file. The pattern arguments must match those behind dir/sub/b.bin in sampleItems().
        const QString big = QString::fromLatin1(
            QCryptographicHash::hash(pattern(100000, 1), QCryptographicHash::Md5).toHex());
        QTest::newRow("a folder, with all it holds")
            << QList<QByteArray>{"dir"}
            << QStringList{"d dir 755", "d dir/sub 755", "f dir/a.txt hello\n 640",
                           "f dir/sub/b.bin " + big + " 755", "l dir/l -> a.txt"};
        // The two spaces are right: top is empty, so nothing stands between the one after the name
        // and the one before the mode.
        QTest::newRow("one file") << QList<QByteArray>{"top"} << QStringList{"f top  644"};
        // The folder dir was not chosen, yet it appears because the file needs a parent. Its other
        // contents stay out.
        QTest::newRow("a file inside a folder")
            << QList<QByteArray>{"dir/a.txt"}
            << QStringList{"d dir 755", "f dir/a.txt hello\n 640"};
        // Names must be compared by whole components: "di" begins "dir" but is not a folder above
        // anything. A selection that matches nothing is no error, it just extracts nothing.
        QTest::newRow("a name's prefix is not its folder")
            << QList<QByteArray>{"di"} << QStringList();
    }

    // Only the chosen entries are extracted, a folder with everything below it.
    void extractChosen()
    {
        QFETCH(QList<QByteArray>, chosen);
        QFETCH(QStringList, tree);
        const QByteArray path = archivePath("chosen.tar.gz");
        QVERIFY(makeArchive(path, tarWith(archive_write_add_filter_gzip), sampleItems()));
        engineutil::TableAsker asker({});
        ArchiveExtractor extractor(asker);
        extractor.setSelection(chosen);
        QVERIFY2(extract(extractor, path), qPrintable(extractor.error()));
        tree.sort();
        QCOMPARE(describe(dest), tree);
    }

    // "lines" is the exact summary expected, in archive order, and "tree" is what must be on the
    // disk afterwards. %OUTER% stands for the temporary path, which does not exist yet when the
    // rows are built; hostile() fills it in.
    void hostile_data()
    {
        QTest::addColumn<QList<QVariant>>("entries");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("tree");
        // The items become heap copies behind void pointers, which hostile() takes over and frees.
        // Their order is kept, and it matters where a link has to come before the file that goes
        // through it.
        const auto items = [](std::initializer_list<Item> list) {
            QList<QVariant> out;
            for (const Item &item : list)
                out << QVariant::fromValue<void *>(new Item(item));
            return out;
        };
        // The second item shows that a refused entry does not stop the extraction: "ok" still
        // arrives.
        QTest::newRow("../x") << items({file("../x", "evil"), file("ok", "fine")})
                              << QStringList{"Unsafe name in the archive, not extracted: ../x"}
                              << QStringList{"f ok fine 644"};
        // The whole entry is refused, not cleaned up into a shorter name, so not even the folder
        // "a" is made.
        QTest::newRow("a/../../x") << items({file("a/../../x", "evil")})
                                   << QStringList{"Unsafe name in the archive, not extracted: "
                                                  "a/../../x"}
                                   << QStringList();
        // The byte E9 alone is not valid UTF-8, and the summary has to show it as the four
        // characters \xE9 rather than lose it.
        QTest::newRow("../ with bytes that are not UTF-8")
            << items({file("../caf\xe9", "evil")})
            << QStringList{"Unsafe name in the archive, not extracted: ../caf\\xE9"}
            << QStringList();
        QTest::newRow("/etc/x") << items({file("/etc/x", "evil")})
                                << QStringList{"Unsafe name in the archive, not extracted: /etc/x"}
                                << QStringList();
        // An ordinary user could not write to /etc anyway, so that row alone might pass for the
        // wrong reason. This path is writable by the test, and a file escaping to it would be
        // noticed.
        QTest::newRow("absolute into the scratch folder")
            << items({file("%OUTER%/abs", "evil")})
            << QStringList{"Unsafe name in the archive, not extracted: %OUTER%/abs"}
            << QStringList();
        // As the link is refused, "l" is free to become a plain folder. With outer at /tmp/t/outer
        // the file ends up as l/tmp/t/outer/escaped below the destination, not at
        // /tmp/t/outer/escaped.
        QTest::newRow("link to / then a file through it")
            << items({linkItem("l", "/"), file("l%OUTER%/escaped", "evil")})
            << QStringList{"Link leading out of the destination, not extracted: l -> /"}
            << QStringList{"f l%OUTER%/escaped evil 644"};
        QTest::newRow("relative link out") << items({linkItem("d/up", "../../..")})
                                           << QStringList{"Link leading out of the destination, "
                                                          "not extracted: d/up -> ../../.."}
                                           << QStringList{"d d 755"};
        // Taken as text, u/.. never leaves d. On the disk u leads to the top of the destination
        // and the .. after it leads one level above, so d/v has to be refused although d/u alone
        // is fine.
        QTest::newRow("link up through a link inside")
            << items({linkItem("d/u", ".."), linkItem("d/v", "u/..")})
            << QStringList{"Link leading out of the destination, not extracted: d/v -> u/.."}
            << QStringList{"d d 755", "l d/u -> .."};
        // The link points inside and is kept, but writing through it is still refused, so sub
        // stays empty.
        QTest::newRow("file through a link inside")
            << items({folder("sub"), linkItem("l", "sub"), file("l/f", "through")})
            << QStringList{"Unsafe name in the archive, not extracted: l/f"}
            << QStringList{"d sub 755", "l l -> sub"};
        QTest::newRow("hard link out") << items({hardlink("h", "../../x")})
                                       << QStringList{"Link leading out of the destination, not "
                                                      "extracted: h -> ../../x"}
                                       << QStringList();
        QTest::newRow("device node") << items({special('c', "null"), file("after", "a")})
                                     << QStringList{"Device node in the archive, not extracted: "
                                                    "null"}
                                     << QStringList{"f after a 644"};
        QTest::newRow("pipe") << items({special('p', "fifo")})
                              << QStringList{"Special file in the archive, not extracted: fifo"}
                              << QStringList();
        // Just the special bits are dropped, and the rest of the mode stays: 04755 becomes 755 and
        // 02750 becomes 750. The files themselves are extracted.
        QTest::newRow("set-uid file") << items({file("su", "#!", 04755), file("sg", "#!", 02750)})
                                      << QStringList{"Set-uid and set-gid bits not kept: su",
                                                     "Set-uid and set-gid bits not kept: sg"}
                                      << QStringList{"f sg #! 750", "f su #! 755"};
        // The bytes reach the disk unchanged; the percent signs come from describe(), which
        // encodes them so that the lines can be compared as text. No summary line is expected, as
        // such names are allowed.
        QTest::newRow("name not UTF-8")
            << items({file("caf\xe9/\xff\xfe", "bytes")}) << QStringList()
            << QStringList{"d caf%E9 755", "f caf%E9/%FF%FE bytes 644"};
        QTest::newRow("hard link inside")
            << items({file("a", "same"), hardlink("b", "a")}) << QStringList()
            << QStringList{"f a same 644", "f b same 644"};
    }

    // Each hostile entry is refused or made harmless, with its line in the summary, and nothing
    // appears outside the destination.
    void hostile()
    {
        QFETCH(QList<QVariant>, entries);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, tree);
        const QString outerText = QString::fromLocal8Bit(outer);
        QList<Item> list;
        for (const QVariant &v : entries) {
            // Takes over the copy made in hostile_data(), which is freed at the end of each pass
            // once the item has been copied into the list.
            QScopedPointer<Item> item(static_cast<Item *>(v.value<void *>()));
            item->name.replace("%OUTER%", outer);
            list << *item;
        }
        // A machine may have its own /etc/x. Its state is noted first, so that the check at the
        // end runs only where the file was absent.
        const bool bEtcBefore = QFileInfo::exists(QStringLiteral("/etc/x"));
        const QByteArray path = archivePath("hostile.tar");
        QVERIFY(makeArchive(path, tarWith(nullptr), list));
        engineutil::TableAsker asker({});
        ArchiveExtractor extractor(asker);
        QVERIFY2(extract(extractor, path), qPrintable(extractor.error()));
        // The summary shows the path as text, while the tree lines below need it percent-encoded,
        // so the placeholder is filled in two ways.
        lines.replaceInStrings(QStringLiteral("%OUTER%"), outerText);
        QCOMPARE(extractor.summary(), lines);
        QCOMPARE(asker.slTexts, QStringList());
        QStringList expected;
        for (QString line : tree) {
            // Slash, space and brackets are exempt from the encoding, to give the same text that
            // describe() produces for the names on disk.
            line.replace(QStringLiteral("%OUTER%"),
                         QString::fromLatin1(outer.toPercentEncoding("/ ()")));
            // Folders that only a path named are made with the default mode.
            const QStringList parts = line.split(QLatin1Char(' '));
            QString folderPath;
            // The name is the second word of a line: "f caf%E9/%FF%FE bytes 644" yields the
            // components caf%E9 and %FF%FE.
            const QStringList comps = parts.at(1).split(QLatin1Char('/'));
            // Adds a line for each parent of the name. For l/tmp/escaped these are "d l 755" and
            // "d l/tmp 755"; the last component is left out because the line itself describes it.
            for (int i = 1; i < comps.size(); ++i) {
                folderPath = comps.mid(0, i).join(QLatin1Char('/'));
                const QString implied = QStringLiteral("d ") + folderPath + QStringLiteral(" 755");
                // A folder shared by several names, or already listed in the row such as "d d
                // 755", must be expected once.
                if (!expected.contains(implied) && !tree.contains(implied))
                    expected << implied;
            }
            expected << line;
        }
        expected.sort();
        QCOMPARE(describe(dest), expected);
        // Looks beside the destination. An entry such as ../x would land here and make a second
        // name next to dest.
        QCOMPARE(
            QDir(QString::fromLocal8Bit(outer))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"dest"});
        if (!bEtcBefore)
            QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/x")));
    }

    // A bomb: far more zeros than the file system holds are reported before anything is written.
    void bombOnSmallTmpfs()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        // The small file system is mounted over dest itself, so the free space the extractor finds
        // there is at most 16 MiB.
        if (::mount("tmpfs", dest.constData(), "tmpfs", 0, "size=16m") != 0)
            QSKIP(qPrintable(QStringLiteral("tmpfs mount refused: ") + qt_error_string(errno)));
        // The guard unmounts on every way out, including a failed check, so that cleanup() can
        // remove the folder. MNT_DETACH works even while something still holds a file open there.
        const auto unmount = qScopeGuard([this] { ::umount2(dest.constData(), MNT_DETACH); });
        const QByteArray path = archivePath("bomb.tar.zst");
        // 256 << 20 is 268,435,456 zeros, and the one byte of "small" brings the total to the
        // 268,435,457 named in the message below.
        QVERIFY(makeArchive(path, tarWith(archive_write_add_filter_zstd),
                            {file("small", "s"), file("zeros", QByteArray(256 << 20, '\0'))}));
        // Confirms that the archive really is a bomb: under 1 MiB packed, so its own size could
        // not have caused the refusal.
        QVERIFY(QFileInfo(QString::fromLocal8Bit(path)).size() < 1 << 20);
        engineutil::TableAsker asker({});
        ArchiveExtractor extractor(asker);
        QVERIFY(!extract(extractor, path));
        QVERIFY2(extractor.error().startsWith(QStringLiteral(
                     "Not enough free space to extract the archive: 268,435,457 bytes needed, ")),
                 qPrintable(extractor.error()));
        QCOMPARE(extractor.summary(), QStringList{extractor.error()});
        // Not even "small" is there, although it would fit: the check covers the whole archive
        // before the first entry is written.
        QCOMPARE(describe(dest), QStringList());
    }

    // Stopped in the middle of a file: that file has no name, those before it are whole.
    void abortLeavesNoPartialFile()
    {
        const QByteArray path = archivePath("abort.tar.gz");
        QVERIFY(makeArchive(
            path, tarWith(archive_write_add_filter_gzip),
            {file("a", "first"), file("big", pattern(8 << 20, 3)), file("c", "after")}));
        // Atomic because the extractor holds a pointer to it and reads it while the callback sets
        // it. It has to outlive the extraction.
        std::atomic<bool> bAbort{false};
        engineutil::TableAsker asker({});
        ArchiveExtractor extractor(asker);
        extractor.setAbortFlag(&bAbort);
        qint64 llSeen = 0;
        // The first report for "big" raises the flag, so the extractor must notice it between two
        // blocks of the same file.
        extractor.setProgress([&](const QByteArray &name, qint64 done) {
            if (name == "big") {
                llSeen = done;
                bAbort = true;
            }
        });
        QVERIFY(!extract(extractor, path));
        QCOMPARE(extractor.error(), QStringLiteral("Aborted"));
        // The last count seen lies strictly between nothing and 8 MiB, which proves that the stop
        // fell inside the file and not before or after it.
        QVERIFY(llSeen > 0 && llSeen < (8 << 20));
        QCOMPARE(describe(dest), QStringList{"f a first 644"});
        // Hidden files are listed too, because an abort must also clear away the temporary file,
        // which has a name starting with a dot when it is visible. After a kill that cannot be
        // asked.
        QCOMPARE(QDir(QString::fromLocal8Bit(dest)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"a"});
    }

    // Killed in the middle of a file: no partial file at a final name.
    void killLeavesNoPartialFile()
    {
        const QByteArray path = archivePath("kill.zip");
        QVERIFY(makeArchive(path, formatOnly(archive_write_set_format_zip),
                            {file("a", "first"), file("big", pattern(8 << 20, 4))}));
        // The extraction runs in a child process, since SIGKILL cannot be caught and would
        // otherwise end the test program itself. No destructor or cleanup code runs in the child.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            engineutil::TableAsker asker({});
            ArchiveExtractor extractor(asker);
            extractor.setProgress([](const QByteArray &name, qint64) {
                if (name == "big")
                    ::raise(SIGKILL);
            });
            // Should the signal never come, the child leaves through _exit(0) without returning
            // into the test framework, and the parent's check for a death by SIGKILL fails.
            extractor.extract(path, dest);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(describe(dest), QStringList{"f a first 644"});
        // A leftover under a temporary name is tolerated, as nobody was left to remove it. What
        // must not exist is a file called "big" with part of its content.
        for (const QString &name :
             QDir(QString::fromLocal8Bit(dest)).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == "a" || name.startsWith(QStringLiteral(".big.quorvel-")),
                     qPrintable(name));
    }

    void replaceQuestion_data()
    {
        // Answers are used up one per question. The mode in the tree tells the files apart: those
        // already there have 600, those from the archive 644.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("Yes") << QStringList{"Yes", "Yes"}
                             << QStringList{"f a new 644", "f b new too 644"};
        QTest::newRow("No") << QStringList{"No", "No"}
                            << QStringList{"f a old 600", "f b old too 600"};
        // One answer has to do for both files; a second question would find the list empty.
        QTest::newRow("YesAll") << QStringList{"YesAll"}
                                << QStringList{"f a new 644", "f b new too 644"};
        QTest::newRow("No to All")
            << QStringList{"No to All"} << QStringList{"f a old 600", "f b old too 600"};
        // The new copy of a is written as "a (2)" beside the old one. Rename applies to that file
        // alone, so b brings its own question, answered with No.
        QTest::newRow("Rename") << QStringList{"Rename", "No"}
                                << QStringList{"f a old 600", "f a (2) new 644", "f b old too 600"};
        // The archive's copies are dated 1500000000. File a, at 1400000000, is older and gets
        // replaced; b, at 1600000000, is newer and stays.
        QTest::newRow("Older") << QStringList{"Older"}
                               << QStringList{"f a new 644", "f b old too 600"};
    }

    // Existing files are replaced only as the user answers, with the engine's answers.
    void replaceQuestion()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, tree);
        for (const char *name : {"a", "b"}) {
            // The file object is closed at the end of each pass, which writes its buffer. Were it
            // still open when the times are set, a later write would change them again.
            QFile f(QString::fromLocal8Bit(dest + '/' + name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name == QByteArray("a") ? "old" : "old too");
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // a is older than its copy in the archive, b newer.
        const struct timespec older[2] = {{1400000000, 0}, {1400000000, 0}};
        // The two values are the access time and the modification time, in the order utimensat
        // takes them.
        const struct timespec newer[2] = {{1600000000, 0}, {1600000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, (dest + "/a").constData(), older, 0), 0);
        QCOMPARE(::utimensat(AT_FDCWD, (dest + "/b").constData(), newer, 0), 0);
        const QByteArray path = archivePath("replace.tar");
        QVERIFY(makeArchive(path, tarWith(nullptr), {file("a", "new"), file("b", "new too")}));
        engineutil::TableAsker asker(answers);
        ArchiveExtractor extractor(asker);
        QVERIFY2(extract(extractor, path), qPrintable(extractor.error()));
        tree.sort();
        QCOMPARE(describe(dest), tree);
        QVERIFY(asker.slTexts.value(0).startsWith(QStringLiteral("Replace file:\na")));
        QVERIFY(asker.slDetails.value(0).contains(QStringLiteral("\n\nWith file:\na\n")));
        // No answer may be left over, as that would mean fewer questions than the row planned for.
        QCOMPARE(asker.slAnswers, QStringList());
    }

    void passwords_data()
    {
        // The passwords to hand over, one per question. When the list has run out, the callback
        // returns false, which means giving up.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("bExtracted");
        // One prompt for two encrypted entries: the password that opened s.txt is tried on t.txt
        // first.
        QTest::newRow("right at once")
            << QStringList{"secret"} << QStringList{"Password for s.txt"} << true;
        QTest::newRow("wrong, then right")
            << QStringList{"guess", "secret"}
            << QStringList{"Password for s.txt", "Wrong password for s.txt"} << true;
        // After giving up, t.txt brings no further prompt, so the list ends with the second
        // question about s.txt.
        QTest::newRow("wrong, then given up")
            << QStringList{"guess"} << QStringList{"Password for s.txt", "Wrong password for s.txt"}
            << false;
        QTest::newRow("none") << QStringList() << QStringList{"Password for s.txt"} << false;
    }

    void passwords()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, prompts);
        QFETCH(bool, bExtracted);
        const QByteArray path = archivePath("secret.zip");
        if (!makeArchive(path, aesZip(), {file("s.txt", "the secret text"), file("t.txt", "more")},
                         "secret"))
            QSKIP("this libarchive cannot write encrypted zip files");
        engineutil::TableAsker asker({});
        ArchiveExtractor extractor(asker);
        QStringList asked;
        // Returning true means that a password was filled in and should be tried, false that the
        // user declined. The prompts are recorded in order so that their wording can be compared.
        extractor.setPasswordAsk([&](const QString &prompt, QByteArray &password) {
            asked << prompt;
            if (given.isEmpty())
                return false;
            password = given.takeFirst().toUtf8();
            return true;
        });
        // The call succeeds even when no password was given. Entries that stay locked are reported
        // in the summary and do not count as a failed extraction.
        QVERIFY2(extract(extractor, path), qPrintable(extractor.error()));
        // The second entry takes the password that opened the first without asking.
        QCOMPARE(asked, prompts);
        if (bExtracted) {
            QCOMPARE(extractor.summary(), QStringList());
            QCOMPARE(describe(dest),
                     (QStringList{"f s.txt the secret text 644", "f t.txt more 644"}));
        } else {
            // Both entries get a line, though there was no question about the second. The reason
            // in brackets is left out of the comparison.
            QCOMPARE(extractor.summary().size(), 2);
            QVERIFY(extractor.summary().at(0).startsWith(
                QStringLiteral("Encrypted entry not extracted: s.txt (")));
            QCOMPARE(describe(dest), QStringList());
        }
    }

    // A name starting with "flip" is what makes testArchive() damage the file, so the file name in
    // a row must agree with its list of broken entries.
    void testArchive_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("setup");
        QTest::addColumn<QStringList>("broken");
        const auto row
            = [](const char *tag, const char *name, const Setup &setup, const QStringList &broken) {
                  QTest::newRow(tag) << QByteArray(name)
                                     << QVariant::fromValue<void *>(new Setup(setup)) << broken;
              };
        row("zip whole", "whole.zip", formatOnly(archive_write_set_format_zip), {});
        row("zip with a flipped byte", "flip.zip", formatOnly(archive_write_set_format_zip),
            {"Broken entry in the archive: two.bin ("});
        row("tar.xz with a flipped byte", "flip.tar.xz", tarWith(archive_write_add_filter_xz),
            {"Broken entry in the archive: two.bin ("});
        row("7z with a flipped byte", "flip.7z", formatOnly(archive_write_set_format_7zip),
            {"Broken entry in the archive: two.bin ("});
    }

    // Every entry is read to its end and its checksum checked; broken ones are named.
    void testArchive()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, setup);
        QFETCH(QStringList, broken);
        QScopedPointer<Setup> make(static_cast<Setup *>(setup.value<void *>()));
        const QByteArray path = archivePath(name.constData());
        // The entry holds this twice, 400000 bytes against 11 for the first one, so that a point
        // two thirds into the file falls into the second entry's data.
        const QByteArray two = pattern(200000, 9);
        QVERIFY(
            makeArchive(path, *make, {file("one.txt", "first entry"), file("two.bin", two + two)}));
        if (name.startsWith("flip")) {
            QFile f(QString::fromLocal8Bit(path));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // In the data of the second entry, away from any header.
            const int at = bytes.size() * 2 / 3;
            // XOR with a value other than zero always changes the byte, whatever it was, so the
            // damage cannot turn out to be nothing.
            bytes[at] = char(bytes.at(at) ^ 0x55);
            // readAll() left the position at the end. Without going back, the write would append a
            // second copy instead of replacing the bytes in place.
            f.seek(0);
            f.write(bytes);
        }
        ArchiveTester tester;
        const bool bOk = tester.test(path);
        QStringList lines = tester.broken();
        // Cuts each line after the opening bracket, since the reason that follows is not part of
        // the expected text. A line with no bracket becomes empty and so fails the comparison.
        for (QString &line : lines)
            line = line.left(line.indexOf(QLatin1Char('(')) + 1);
        if (broken.isEmpty()) {
            QVERIFY2(bOk, qPrintable(tester.error()));
            QCOMPARE(tester.tested(), qint64(2));
        } else {
            QVERIFY(!bOk);
            // Damage may also make the archive fail as a whole, with no entry to name. An error
            // text is then enough, but silence is not.
            if (lines.isEmpty())
                QVERIFY2(!tester.error().isEmpty(), "a damaged archive passed its test");
            else
                QCOMPARE(lines, broken);
        }
    }

    void packThenList_data()
    {
        QTest::addColumn<QByteArray>("name");
        // True for the tar rows, which also get a name with the single byte E9 that is not valid
        // UTF-8.
        QTest::addColumn<bool>("bRawNames");
        QTest::newRow("zip") << QByteArray("p.zip") << false;
        QTest::newRow("7z") << QByteArray("p.7z") << false;
        QTest::newRow("tar.gz") << QByteArray("p.tar.gz") << true;
        QTest::newRow("tar.xz") << QByteArray("p.tar.xz") << true;
        QTest::newRow("tar.zst") << QByteArray("p.tar.zst") << true;
    }

    // What is packed lists back with the same names (bytes that are not UTF-8 too, in tar),
    // modes and times; the archive appears only complete.
    void packThenList()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, bRawNames);
        const QByteArray src = scratch + "/src";
        // tree/sub is deliberately not an item of its own: it comes into being through tree/sub/x,
        // and its line is added separately further down.
        QList<Item> items{folder("tree", 0750), file("tree/a", "alpha", 0640),
                          file("tree/sub/x", pattern(70000, 2), 0755), linkItem("tree/l", "a"),
                          file("single", "one", 0600)};
        if (bRawNames)
            items << file("tree/caf\xe9", "latin-1 name", 0644);
        // The helper tar goes into scratch because the archives folder is listed below and must
        // hold the packed file alone.
        QVERIFY(makeArchive(src + ".tar", tarWith(nullptr), items));
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(src)));
        engineutil::TableAsker asker({});
        ArchiveExtractor unpack(asker);
        // The source tree is made by the program's own extractor, so a fault there shows up here
        // as well; in return the test does not depend on bsdtar.
        QVERIFY(unpack.extract(src + ".tar", src));
        const QByteArray path = archivePath(name.constData());
        ArchiveWriter writer;
        writer.setLevel(1);
        QVERIFY2(writer.pack({src + "/tree", src + "/single"}, path), qPrintable(writer.error()));
        // Hidden files are included, so a temporary file left behind by the writer would be
        // noticed.
        QCOMPARE(QDir(QString::fromLocal8Bit(archives)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QString::fromLatin1(name)});
        QVector<ArchiveEntry> entries;
        QString error;
        QVERIFY2(ArchiveReader::list(path, entries, error), qPrintable(error));
        QMap<QByteArray, QString> byName;
        // The same rule as in listFormats(): an entry stored in the archive wins over a folder
        // implied by a path, in whichever order they come.
        for (const ArchiveEntry &e : entries)
            if (!e.implied || !byName.contains(e.name))
                byName[e.name] = QString::fromLatin1(e.name.toPercentEncoding("/"))
                                 + QLatin1Char(' ') + QString::number(e.mode & 0777, 8)
                                 + QLatin1Char(' ') + QString::number(e.mtime)
                                 + (e.type == ArchiveEntry::Type::Symlink
                                        ? QStringLiteral(" -> ") + QString::fromUtf8(e.linkTarget)
                                        : QString());
        const QStringList seen = byName.values();
        QStringList expected;
        // The expectation comes straight from the items, so names, modes and times must survive
        // being extracted, packed and listed. Percent-encoding keeps the byte E9 visible as %E9.
        for (const Item &item : items)
            expected << QString::fromLatin1(item.name.toPercentEncoding("/")) + QLatin1Char(' ')
                            + QString::number(item.mode & 0777, 8) + QLatin1Char(' ')
                            + QString::number(item.mtime)
                            + (item.type == 'l' ? QStringLiteral(" -> ") + item.link : QString());
        // No item gives tree/sub a time, so it has the moment it was created. That is read from
        // the disk, and the archive must have stored the same value.
        expected << QStringLiteral("tree/sub 755 ")
                        + QString::number(QFileInfo(QString::fromLocal8Bit(src + "/tree/sub"))
                                              .lastModified()
                                              .toSecsSinceEpoch());
        expected.sort();
        QCOMPARE(seen, expected);
    }

    // An archive already at the name stays as it was unless the user says to replace it.
    void packNeverReplacesUnasked()
    {
        const QByteArray path = archivePath("keep.tar.zst");
        QFile f(QString::fromLocal8Bit(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
        f.close();
        const QByteArray item = scratch + "/item";
        QFile g(QString::fromLocal8Bit(item));
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write("data");
        g.close();
        // This writer has no asker. With nobody to ask, an existing file has to be treated as not
        // to be replaced.
        ArchiveWriter refusing;
        QVERIFY(!refusing.pack({item}, path));
        QCOMPARE(refusing.error(),
                 QStringLiteral("Not replaced:\n") + QString::fromLocal8Bit(path));
        // The file is read again after the refusal to show that its bytes were not touched, since
        // an error message alone would not prove it.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("precious"));
        f.close();
        engineutil::TableAsker yes({"Yes"});
        ArchiveWriter replacing(&yes);
        QVERIFY2(replacing.pack({item}, path), qPrintable(replacing.error()));
        QVector<ArchiveEntry> entries;
        QString error;
        QVERIFY(ArchiveReader::list(path, entries, error));
        // A single entry called "item" means that the folders leading to it are not stored, nor
        // implied by its name.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).name, QByteArray("item"));
        QCOMPARE(QDir(QString::fromLocal8Bit(archives)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"keep.tar.zst"});
        // An ending the writer has no format for must make pack() fail; libarchive can read rar
        // but not write it.
        QVERIFY(!ArchiveWriter(nullptr).pack({item}, archivePath("x.rar")));
    }

    void namesChecked_data()
    {
        QTest::addColumn<QByteArray>("target");
        // The number of folders above the link inside the archive: a link at d/up has depth 1, one
        // at the top has 0.
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("bInside");
        QTest::newRow("sibling") << QByteArray("a") << 0 << true;
        // From a folder one level down, one step up reaches the top of the destination, which
        // still counts as inside. The next row takes the same step from the top and leaves.
        QTest::newRow("up from a folder") << QByteArray("../a") << 1 << true;
        QTest::newRow("up past the top") << QByteArray("../a") << 0 << false;
        // Depth does not help an absolute target: it is refused even three folders down.
        QTest::newRow("absolute") << QByteArray("/a") << 3 << false;
        // Counted as text, this target would stay inside. It is refused because x could itself be
        // a link, and the .. after it would then start from wherever x leads.
        QTest::newRow("down then up") << QByteArray("x/../a") << 2 << false;
        // Single dots name no folder, so they neither add to the depth nor use any of it up.
        QTest::newRow("dots only") << QByteArray("./././b") << 0 << true;
        QTest::newRow("empty") << QByteArray() << 0 << false;
    }

    // ".." only leads a target: after a component, that component may be a link leading up.
    void namesChecked()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, depth);
        QFETCH(bool, bInside);
        QCOMPARE(ArchiveEntry::linkStaysInside(target, depth), bInside);
    }
};

// The guiless main creates a QCoreApplication: it gives listsInBatches() the event loop it needs
// and lets the tests run without a display.
QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
