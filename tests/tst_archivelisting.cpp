// SPDX-License-Identifier: GPL-2.0-or-later
// Archives as folders: each format the tests can write, read through the archive source folder
// by folder (names, types, sizes, modes, times), the archive told by its content, listed once and
// again only when its file changes, damaged and hostile archives, and a listing model over the
// source (rows, sort, filter).

#include <cerrno>
#include <sys/stat.h>
#include <utime.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "archivelisting.h"
#include "archivereader.h"
#include "archiveutil.h"
#include "direntry.h"
#include "listingload.h"
#include "myfilesystemmodel.h"
#include "testutil.h"

using namespace archiveutil;

namespace {

struct Listed
{
    int error = -1;
    std::vector<DirEntry> entries;

    const DirEntry *find(const QByteArray &name) const
    {
        for (const DirEntry &entry : entries) {
            if (entry.name == name)
                return &entry;
        }
        return nullptr;
    }
    QStringList names() const
    {
        QStringList out;
        for (const DirEntry &entry : entries)
            out << QString::fromUtf8(entry.name) + (entry.dir ? "/" : "");
        return out;
    }
};

// One folder read through the source, awaited on its answer.
Listed readFolder(ListingSource &source, const QByteArray &path,
                  const ReadOptions &options = ReadOptions())
{
    QObject receiver;
    Listed listed;
    bool bDone = false;
    const std::shared_ptr<ListingLoad> load = source.read(
        path, options, &receiver, [&](int error, const ListingSource::Entries &entries) {
            listed.error = error;
            listed.entries = *entries;
            bDone = true;
        });
    if (!QTest::qWaitFor([&] { return bDone; }, 10000))
        listed.error = ETIMEDOUT;
    return listed;
}

} // namespace

class TestArchiveListing : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir temp;
    QByteArray archives;

    QByteArray path(const char *name) const { return archives + '/' + name; }

private slots:
    void initTestCase()
    {
        testutil::installQuietHandler();
        QVERIFY(temp.isValid());
        archives = QFile::encodeName(temp.path());
    }

    void browseFormats_data()
    {
        QTest::addColumn<QVariant>("setup");
        QTest::addColumn<bool>("bOwners");
        const auto row = [](const char *name, const Setup &setup, bool bOwners) {
            QTest::newRow(name) << QVariant::fromValue<void *>(new Setup(setup)) << bOwners;
        };
        // 7z keeps no owners.
        for (const Format &format : formats())
            row(format.name, format.setup, qstrcmp(format.name, "7z") != 0);
    }

    // Every folder of the archive is there, with the entries' own attributes; a folder that only
    // the paths name is there too.
    void browseFormats()
    {
        QFETCH(QVariant, setup);
        QFETCH(bool, bOwners);
        const std::unique_ptr<Setup> make(static_cast<Setup *>(setup.value<void *>()));
        // No suffix: the content alone says what it is.
        const QByteArray archive = path(QTest::currentDataTag()) + ".archive";
        QVERIFY(makeArchive(archive, *make, sampleItems()));
        ArchiveListing source;

        const Listed top = readFolder(source, archive);
        QCOMPARE(top.error, 0);
        QCOMPARE(top.names(), (QStringList{"../", "dir/", "top"}));
        const DirEntry *dir = top.find("dir");
        QCOMPARE(dir->mode & 07777, 0755u);
        QCOMPARE(dir->mtime, qint64(1500000100));

        const Listed inside = readFolder(source, archive + "/dir");
        QCOMPARE(inside.error, 0);
        QCOMPARE(inside.names(), (QStringList{"../", "sub/", "a.txt", "l"}));
        const DirEntry *text = inside.find("a.txt");
        QCOMPARE(text->size, qint64(6));
        QCOMPARE(text->mode & 07777, 0640u);
        QVERIFY(S_ISREG(text->mode));
        QCOMPARE(text->mtime, qint64(1500000000));
        if (bOwners)
            QCOMPARE(text->uid, 1000u);
        QVERIFY(inside.find("l")->link);

        const Listed deep = readFolder(source, archive + "/dir/sub");
        QCOMPARE(deep.error, 0);
        QCOMPARE(deep.names(), (QStringList{"../", "b.bin"}));
        QCOMPARE(deep.find("b.bin")->size, qint64(100000));
        QCOMPARE(deep.find("b.bin")->mode & 07777, 0755u);

        ReadOptions folders;
        folders.bDirsOnly = true;
        folders.bDotDot = false;
        QCOMPARE(readFolder(source, archive + "/dir", folders).names(), QStringList{"sub/"});
        QCOMPARE(readFolder(source, archive + "/dir/none").error, ENOENT);
    }

    // Only a path under an archive's file is the archive's; the folders around it are the disk's.
    void splitsAtTheArchive()
    {
        const QByteArray archive = path("split.zip");
        QVERIFY(makeArchive(archive, formatOnly(archive_write_set_format_zip), sampleItems()));
        QByteArray file;
        QByteArray inside;
        QVERIFY(ArchiveListing::split(archive + "/dir/sub", file, inside));
        QCOMPARE(file, archive);
        QCOMPARE(inside, QByteArray("dir/sub"));
        QVERIFY(ArchiveListing::split(archive, file, inside));
        QCOMPARE(inside, QByteArray());
        int error = -1;
        QVERIFY(!ArchiveListing::split(archives, file, inside, &error));
        QCOMPARE(error, 0);
        QVERIFY(!ArchiveListing::split(archives + "/missing/x", file, inside, &error));
        QCOMPARE(error, ENOENT);

        ArchiveListing source;
        const Listed around = readFolder(source, archives);
        QCOMPARE(around.error, 0);
        QVERIFY(around.find("split.zip"));
        QVERIFY(!around.find("split.zip")->dir);
    }

    // An archive is told by what it holds, not by its name.
    void recognisedByContent()
    {
        const QByteArray zipAsText = path("notes.txt");
        QVERIFY(makeArchive(zipAsText, formatOnly(archive_write_set_format_zip), sampleItems()));
        const QByteArray textAsZip = path("fake.zip");
        QVERIFY(testutil::writeFile(QFile::decodeName(textAsZip), "just some words\n", 0644));
        QVERIFY(ArchiveReader::isArchive(zipAsText));
        QVERIFY(!ArchiveReader::isArchive(textAsZip));
        ArchiveListing source;
        QCOMPARE(readFolder(source, zipAsText).error, 0);
        QCOMPARE(readFolder(source, textAsZip).error, EIO);
        QVERIFY(!source.listingError(textAsZip).isEmpty());
    }

    // Folders that only paths name, the later of two entries of one name, and names that would
    // leave the archive's folder (never listed, as they are never extracted).
    void foldersFromPaths()
    {
        const QByteArray archive = path("paths.tar");
        QVERIFY(
            makeArchive(archive, tarWith(nullptr),
                        {file("x/y/z.txt", "zz"), file("same", "first"), file("same", "second!"),
                         file("../escape", "e"), file("/etc/absolute", "a"), folder("x", 0700)}));
        ArchiveListing source;
        const Listed top = readFolder(source, archive);
        QCOMPARE(top.names(), (QStringList{"../", "x/", "same"}));
        QCOMPARE(top.find("same")->size, qint64(7));
        QCOMPARE(top.find("x")->mode & 07777, 0700u);
        QCOMPARE(readFolder(source, archive + "/x").names(), (QStringList{"../", "y/"}));
        QCOMPARE(readFolder(source, archive + "/x/y").names(), (QStringList{"../", "z.txt"}));
    }

    // Listed once for all its folders; listed again once the file is another.
    void listedOnceUntilChanged()
    {
        const QByteArray archive = path("cached.tar");
        const QByteArray other = path("other.tar");
        QVERIFY(makeArchive(archive, tarWith(nullptr), {file("aaa", "1234")}));
        QVERIFY(makeArchive(other, tarWith(nullptr), {file("bbb", "5678")}));
        ArchiveListing source;
        QCOMPARE(readFolder(source, archive).names(), (QStringList{"../", "aaa"}));
        struct stat before;
        QCOMPARE(::stat(archive.constData(), &before), 0);

        // The same size and time in the same file: nothing says it changed.
        QFile in(QFile::decodeName(other));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QCOMPARE(qint64(bytes.size()), qint64(before.st_size));
        QVERIFY(testutil::writeFile(QFile::decodeName(archive), bytes, 0644));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, archive.constData(), times, 0), 0);
        QCOMPARE(readFolder(source, archive).names(), (QStringList{"../", "aaa"}));
        // Another source (the next folder's list) takes the listing this one holds.
        ArchiveListing next;
        QCOMPARE(readFolder(next, archive).names(), (QStringList{"../", "aaa"}));
        qint64 stamp[3];
        QVERIFY(source.stamp(archive, stamp));

        const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 10, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, archive.constData(), later, 0), 0);
        qint64 changed[3];
        QVERIFY(source.stamp(archive, changed));
        QVERIFY(!std::equal(stamp, stamp + 3, changed));
        QCOMPARE(readFolder(source, archive).names(), (QStringList{"../", "bbb"}));
        QVERIFY(!source.stamp(archive + "/aaa", changed));
    }

    // The listing model over the source: the rows of a folder inside, in the sort asked for, the
    // filter applied.
    void modelRows()
    {
        const QByteArray archive = path("model.zip");
        QVERIFY(makeArchive(archive, formatOnly(archive_write_set_format_zip),
                            {file("docs/small.txt", "s"), file("docs/large.txt", pattern(5000, 2)),
                             file("docs/mid.md", pattern(300, 3)), folder("docs/inner")}));
        std::unique_ptr<ListingSource> source = ListingSource::create(QStringLiteral("archive"));
        QVERIFY(source);
        QCOMPARE(source->scheme(), QStringLiteral("archive"));
        myFileSystemModel model(std::move(source));
        model.setFilter(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDot);
        model.setColumns(4);
        QSignalSpy loaded(&model, &myFileSystemModel::directoryLoaded);
        const QModelIndex root = model.setRootPath(archive + "/docs");
        QVERIFY(root.isValid());
        QTRY_VERIFY(!loaded.isEmpty());
        QCOMPARE(testutil::shownNames(model, root),
                 (QStringList{"..", "inner", "large.txt", "mid.md", "small.txt"}));
        model.sort(1, Qt::DescendingOrder);
        QTRY_COMPARE(testutil::shownNames(model, root),
                     (QStringList{"..", "inner", "large.txt", "mid.md", "small.txt"}));
        model.sort(1, Qt::AscendingOrder);
        QTRY_COMPARE(testutil::shownNames(model, root),
                     (QStringList{"..", "inner", "small.txt", "mid.md", "large.txt"}));
        QCOMPARE(model.data(model.index(4, 1, root), Qt::DisplayRole), QVariant("5,000"));
        model.setFilterText(QStringLiteral(".TXT"));
        QTRY_COMPARE(testutil::shownNames(model, root),
                     (QStringList{"..", "small.txt", "large.txt"}));
    }
};

QTEST_MAIN(TestArchiveListing)
#include "tst_archivelisting.moc"
