// SPDX-License-Identifier: GPL-2.0-or-later
// Archive jobs run by the job queue: an extraction compared with bsdtar's, a selection, the
// replace question's answers, hostile entries still refused, passwords asked through the job's
// asker, the free-space check, packing then listing, and testing that names the broken entries.

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "archiveentry.h"
#include "archivereader.h"
#include "archiveutil.h"
#include "engineutil.h"
#include "fileutil.h"
#include "jobqueue.h"

using engineutil::TableAsker;
using namespace archiveutil;

namespace {

// Waits at most 200 times 100 ms, about 20 seconds, and returns as soon as the job has ended. The
// status is read before each wait because the job may have ended before the spy was connected; no
// signal would come then. False means the job was still going.
bool waitEnded(JobQueue &queue, int iId)
{
    QSignalSpy spy(&queue, &JobQueue::jobFinished);
    for (int i = 0; i < 200 && !queue.status(iId).hasEnded(); ++i)
        spy.wait(100);
    return queue.status(iId).hasEnded();
}

// Fills in what the tests have in common; entries or iLevel are set on the result before it is
// submitted. The destination is a folder for an extraction, the archive's own path for packing,
// and stays empty for testing.
TransferJob archiveJob(ArchiveOp op, const QList<QByteArray> &sources,
                       const QByteArray &destination = QByteArray())
{
    TransferJob job;
    job.archive = op;
    job.sources = sources;
    job.destination = destination;
    return job;
}

} // namespace

class TestArchiveJobs : public QObject
{
    Q_OBJECT

private:
    // Made in init and deleted in cleanup, so each test starts on an empty folder and cleanup can
    // restore permissions before the removal.
    QTemporaryDir *pTemp = nullptr;
    QByteArray scratch;
    QByteArray dest;

    QByteArray at(const char *name) const { return scratch + '/' + name; }

    // Runs job to its end; the status it ended with.
    JobStatus run(const TransferJob &job, TableAsker &asker)
    {
        // The queue lives for this one job and goes on return, once the status has been taken from
        // it. The asker belongs to the caller and outlives the queue, so the texts it recorded can
        // be checked afterwards.
        JobQueue queue;
        const int iId = queue.submit(job, asker);
        if (!waitEnded(queue, iId))
            return JobStatus();
        return queue.status(iId);
    }

private slots:
    void init()
    {
        pTemp = new QTemporaryDir;
        QVERIFY(pTemp->isValid());
        scratch = QFile::encodeName(pTemp->path());
        dest = at("dest");
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(dest)));
    }

    void cleanup()
    {
        ::umount2(dest.constData(), MNT_DETACH);
        // The bsdtar test leaves a folder of mode 0555 behind, twice. Without write permission on
        // it, a user other than root could not remove the file inside, and deleting the temporary
        // folder would leave it on the disk.
        QProcess::execute(QStringLiteral("chmod"), {"-R", "u+rwx", pTemp->path()});
        delete pTemp;
        pTemp = nullptr;
    }

    void extractMatchesBsdtar_data()
    {
        QTest::addColumn<QVariant>("setup");
        // A void pointer fits in a QVariant without registering Setup as a metatype. The copy made
        // here is owned by nobody until the test function takes it out of its row.
        const auto row = [](const char *name, const Setup &setup) {
            QTest::newRow(name) << QVariant::fromValue<void *>(new Setup(setup));
        };
        row("zip", formatOnly(archive_write_set_format_zip));
        row("tar.zst", tarWith(archive_write_add_filter_zstd));
        row("7z", formatOnly(archive_write_set_format_7zip));
        row("cpio", formatOnly(archive_write_set_format_cpio_newc));
    }

    // The job's tree and bsdtar's are the same: names, bytes, modes, times, links; the progress
    // reached the bytes the headers gave.
    void extractMatchesBsdtar()
    {
        QFETCH(QVariant, setup);
        // Takes ownership of the row's Setup before the skip below, so it is freed on that path
        // too.
        const std::unique_ptr<Setup> make(static_cast<Setup *>(setup.value<void *>()));
        const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
        if (bsdtar.isEmpty())
            QSKIP("bsdtar is not installed (package libarchive-tools)");
        // Every folder with a time of its own: one made up at extraction would differ by when
        // each tool ran.
        QList<Item> items = sampleItems();
        // The file in ro follows its folder in the archive: an extractor that applied 0555 at once
        // could not, unless run by root, create inside. The big file is 3 << 20 = 3,145,728 bytes.
        items << folder("dir/sub") << folder("ro", 0555) << file("ro/inside", "x", 0444)
              << file("big", pattern(3 << 20, 7), 0600);
        const QByteArray archive = at("a.archive");
        QVERIFY(makeArchive(archive, *make, items));
        const QByteArray theirs = at("theirs");
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(theirs)));
        // With -p bsdtar restores the modes stored in the archive instead of masking them with the
        // umask, so modes can be compared too.
        QCOMPARE(QProcess::execute(bsdtar, {"-xpf", QString::fromLocal8Bit(archive), "-C",
                                            QString::fromLocal8Bit(theirs)}),
                 0);
        TableAsker asker({});
        const JobStatus status = run(archiveJob(ArchiveOp::Extract, {archive}, dest), asker);
        QCOMPARE(status.state, JobState::Done);
        QCOMPARE(status.archive, ArchiveOp::Extract);
        QCOMPARE(asker.slTexts, QStringList());
        QCOMPARE(describe(dest, true), describe(theirs, true));
        // dir/a.txt has 6 bytes, dir/sub/b.bin 100,000, ro/inside 1 and big 3,145,728, which makes
        // 3,245,735. The file top is empty, and folders and the link count for nothing.
        const qint64 llBytes = 6 + 100000 + 1 + (3 << 20);
        QCOMPARE(status.llTotal, llBytes);
        QCOMPARE(status.llDone, llBytes);
    }

    // Only the entries chosen, with what lies under a folder among them.
    void extractsTheSelection()
    {
        const QByteArray archive = at("s.zip");
        QVERIFY(makeArchive(archive, formatOnly(archive_write_set_format_zip), sampleItems()));
        TransferJob job = archiveJob(ArchiveOp::Extract, {archive}, dest);
        // A folder and a file. The folder brings b.bin with it, and dir appears in the result
        // because dir/sub needs a parent, while dir/a.txt and dir/l stay out. In the expected rows
        // b.bin stands as its MD5, and top has two spaces because its content is empty.
        job.entries = {"dir/sub", "top"};
        TableAsker asker({});
        QCOMPARE(run(job, asker).state, JobState::Done);
        QCOMPARE(
            describe(dest),
            (QStringList{"d dir 755", "d dir/sub 755",
                         "f dir/sub/b.bin "
                             + QString::fromLatin1(QCryptographicHash::hash(pattern(100000, 1),
                                                                            QCryptographicHash::Md5)
                                                       .toHex())
                             + " 755",
                         "f top  644"}));
    }

    void replaceAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<JobState>("state");
        // In the rows "old 600" is the file on disk and "new 644" the archive's. The file b meets
        // nothing on disk and raises no question, so one answer is enough; after Abort it is not
        // written, as a comes first in the archive.
        QTest::newRow("Yes") << "Yes" << QStringList{"f a new 644", "f b new 644"}
                             << JobState::Done;
        QTest::newRow("No") << "No" << QStringList{"f a old 600", "f b new 644"} << JobState::Done;
        QTest::newRow("Rename") << "Rename"
                                << QStringList{"f a (2) new 644", "f a old 600", "f b new 644"}
                                << JobState::Done;
        QTest::newRow("Abort") << "Abort" << QStringList{"f a old 600"} << JobState::Aborted;
    }

    // The replace question comes through the job's asker, and each answer does what it says.
    void replaceAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, tree);
        QFETCH(JobState, state);
        QVERIFY(testutil::writeFile(QString::fromLocal8Bit(dest + "/a"), "old", 0600));
        const QByteArray archive = at("r.tar");
        QVERIFY(makeArchive(archive, tarWith(nullptr), {file("a", "new"), file("b", "new")}));
        TableAsker asker({answer});
        const JobStatus status = run(archiveJob(ArchiveOp::Extract, {archive}, dest), asker);
        QCOMPARE(status.state, state);
        QVERIFY(asker.slTexts.value(0).startsWith(QStringLiteral("Replace file:\na")));
        QCOMPARE(describe(dest), tree);
    }

    // The extractor's refusals hold through the queue, and the job's note names each one.
    void hostileEntriesRefused()
    {
        const QByteArray outer = scratch;
        const QByteArray archive = at("hostile.tar");
        // The order matters: the link l to / comes before the entry that goes through it, whose
        // name would resolve to the scratch folder on disk. The outside targets all lie in the
        // scratch folder, so cleanup would remove whatever got there.
        QVERIFY(makeArchive(archive, tarWith(nullptr),
                            {file("../x", "evil"), file(outer + "/abs", "evil"), linkItem("l", "/"),
                             file("l" + outer + "/through", "evil"), special('c', "null"),
                             file("su", "#!", 04755), file("ok", "fine")}));
        TableAsker asker({});
        const JobStatus status = run(archiveJob(ArchiveOp::Extract, {archive}, dest), asker);
        QCOMPARE(status.state, JobState::Done);
        // The refusals are gathered in a single closing note, and the job still counts as done
        // because the remaining entries were written.
        QCOMPARE(asker.slTexts.size(), 1);
        const QString note = asker.slTexts.at(0);
        QVERIFY2(note.contains("Unsafe name in the archive, not extracted: ../x"),
                 qPrintable(note));
        QVERIFY(note.contains("Unsafe name in the archive, not extracted: "
                              + QString::fromLocal8Bit(outer) + "/abs"));
        QVERIFY(note.contains("Link leading out of the destination, not extracted: l -> /"));
        QVERIFY(note.contains("Device node in the archive, not extracted: null"));
        QVERIFY(note.contains("Set-uid and set-gid bits not kept: su"));
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(scratch + "/x")));
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(outer + "/abs")));
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(outer + "/through")));
        const QStringList tree = describe(dest);
        QVERIFY(tree.contains("f ok fine 644"));
        // A set-uid file is still extracted, without the special bit: 04755 becomes 755.
        QVERIFY(tree.contains("f su #! 755"));
        QVERIFY(!tree.join(' ').contains("null"));
    }

    void passwords_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("bExtracted");
        QTest::newRow("right at once")
            << QStringList{"secret"} << QStringList{"Password for s.txt"} << true;
        QTest::newRow("wrong, asked again")
            << QStringList{"guess", "secret"}
            << QStringList{"Password for s.txt", "Wrong password for s.txt"} << true;
        // An empty list stands for a user who gives no password: the question is put once, the
        // entry is skipped and the job fails.
        QTest::newRow("none given") << QStringList() << QStringList{"Password for s.txt"} << false;
    }

    // The password question goes through the job's asker; a wrong one is asked again.
    void passwords()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, prompts);
        QFETCH(bool, bExtracted);
        const QByteArray archive = at("secret.zip");
        if (!makeArchive(archive, aesZip(), {file("s.txt", "the secret text")}, "secret"))
            QSKIP("this libarchive cannot write encrypted zip files");
        TableAsker asker({});
        asker.slPasswords = given;
        const JobStatus status = run(archiveJob(ArchiveOp::Extract, {archive}, dest), asker);
        QCOMPARE(asker.slPrompts, prompts);
        if (bExtracted) {
            QCOMPARE(status.state, JobState::Done);
            QCOMPARE(describe(dest), QStringList{"f s.txt the secret text 644"});
        } else {
            QCOMPARE(status.state, JobState::Failed);
            QVERIFY(asker.slTexts.value(0).startsWith("Encrypted entry not extracted: s.txt"));
            // Not even an empty s.txt may be left where the entry could not be decrypted.
            QCOMPARE(describe(dest), QStringList());
        }
        QVERIFY(!asker.slTexts.join(' ').contains("secret text"));
        QVERIFY(!asker.slTexts.join(' ').contains("guess"));
    }

    // More than the destination holds is said before anything is written.
    void freeSpaceCheckedFirst()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        if (::mount("tmpfs", dest.constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP(qPrintable(QStringLiteral("tmpfs mount refused: ") + qt_error_string(errno)));
        const QByteArray archive = at("bomb.tar.zst");
        // The zeros compress to a small archive, so its own size gives no hint; the sizes in the
        // headers do. They add up to 1 + (64 << 20) = 67,108,865 bytes, against a file system of 4
        // MiB.
        QVERIFY(makeArchive(archive, tarWith(archive_write_add_filter_zstd),
                            {file("small", "s"), file("zeros", QByteArray(64 << 20, '\0'))}));
        TableAsker asker({});
        const JobStatus status = run(archiveJob(ArchiveOp::Extract, {archive}, dest), asker);
        QCOMPARE(status.state, JobState::Failed);
        QVERIFY2(asker.slTexts.value(0).startsWith(
                     "Not enough free space to extract the archive: 67,108,865 bytes needed"),
                 qPrintable(asker.slTexts.value(0)));
        // The one-byte entry comes first and would have fitted, so an empty folder shows that the
        // check came before the first write.
        QCOMPARE(describe(dest), QStringList());
    }

    void packThenList_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("iLevel");
        QTest::newRow("zip") << QByteArray("p.zip") << 9;
        QTest::newRow("7z") << QByteArray("p.7z") << -1;
        QTest::newRow("tar.gz") << QByteArray("p.tar.gz") << 1;
        QTest::newRow("tar.xz") << QByteArray("p.tar.xz") << -1;
        QTest::newRow("tar.zst") << QByteArray("p.tar.zst") << 19;
    }

    // A pack job gives an archive whose listing has the tree's names, modes and times, and
    // nothing else is left in the folder it went into.
    void packThenList()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, iLevel);
        const QByteArray tree = at("tree");
        const QString treeText = QString::fromLocal8Bit(tree);
        QVERIFY(QDir().mkpath(treeText + "/docs/deep"));
        QVERIFY(testutil::writeFile(treeText + "/docs/a.txt", "alpha", 0640));
        QVERIFY(testutil::writeFile(treeText + "/docs/deep/b.bin", pattern(200000, 4), 0755));
        QVERIFY(testutil::writeFile(treeText + "/single", "one", 0600));
        const struct timespec when[2] = {{1500000000, 0}, {1500000000, 0}};
        // Times are set once the whole tree exists, since creating a file in a folder changes the
        // folder's own time. Setting a time on a child leaves the parent's alone.
        for (const char *entry :
             {"/docs/a.txt", "/docs/deep/b.bin", "/single", "/docs/deep", "/docs"})
            QCOMPARE(::utimensat(AT_FDCWD, (tree + entry).constData(), when, 0), 0);
        // The archive gets a folder of its own, so a temporary file left beside it would show up
        // in the listing below.
        const QByteArray out = at("out");
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(out)));
        TransferJob job
            = archiveJob(ArchiveOp::Pack, {tree + "/docs", tree + "/single"}, out + '/' + name);
        job.iLevel = iLevel;
        TableAsker asker({});
        const JobStatus status = run(job, asker);
        QCOMPARE(status.state, JobState::Done);
        QCOMPARE(asker.slTexts, QStringList());
        QCOMPARE(status.llTotal, qint64(5 + 200000 + 3));
        QCOMPARE(status.llDone, status.llTotal);
        QCOMPARE(QDir(QString::fromLocal8Bit(out))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QString::fromLatin1(name)});
        QVector<ArchiveEntry> entries;
        QString error;
        QVERIFY2(ArchiveReader::list(out + '/' + name, entries, error), qPrintable(error));
        QStringList listed;
        // Folders known from paths alone are left out, so docs and docs/deep count only if the
        // pack job wrote entries for them.
        for (const ArchiveEntry &entry : qAsConst(entries)) {
            if (!entry.implied)
                listed << QStringLiteral("%1 %2 %3")
                              .arg(QString::fromUtf8(entry.name))
                              .arg(entry.mode & 07777, 0, 8)
                              .arg(entry.mtime);
        }
        listed.sort();
        QCOMPARE(listed, (QStringList{"docs 755 1500000000", "docs/a.txt 640 1500000000",
                                      "docs/deep 755 1500000000", "docs/deep/b.bin 755 1500000000",
                                      "single 600 1500000000"}));
    }

    // A test job reads everything and its note names the broken entry.
    void testNamesBrokenEntries()
    {
        const QByteArray archive = at("t.zip");
        QVERIFY(makeArchive(archive, formatOnly(archive_write_set_format_zip),
                            {file("good.txt", "fine"), file("bad.bin", pattern(4000, 9))}));
        TableAsker good({});
        // The same archive passes before it is damaged, so the later failure comes from the broken
        // entry and not from how the archive was made.
        const JobStatus fine = run(archiveJob(ArchiveOp::Test, {archive}), good);
        QCOMPARE(fine.state, JobState::Done);
        QCOMPARE(good.slTexts.size(), 1);
        // A test job reports success as well, unlike an extraction, which stays silent when
        // nothing went wrong.
        QVERIFY(good.slTexts.at(0).startsWith("Archive tested, no errors: 2 entries in"));

        QVERIFY(breakEntry(archive, "bad.bin"));
        TableAsker asker({});
        const JobStatus status = run(archiveJob(ArchiveOp::Test, {archive}), asker);
        QCOMPARE(status.state, JobState::Failed);
        QCOMPARE(status.archive, ArchiveOp::Test);
        QCOMPARE(asker.slTexts.size(), 1);
        QVERIFY2(asker.slTexts.at(0).startsWith("Broken entry in the archive: bad.bin"),
                 qPrintable(asker.slTexts.at(0)));
        QVERIFY(!asker.slTexts.at(0).contains("good.txt"));
    }
};

QTEST_GUILESS_MAIN(TestArchiveJobs)
#include "tst_archivejobs.moc"
