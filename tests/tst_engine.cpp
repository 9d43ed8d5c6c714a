// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "aglobal.h"
#include "engineutil.h"
#include "fileutil.h"
#include "invariants.h"
#include "jobtable.h"
#include "treeutil.h"

using engineutil::Progress;
using engineutil::RUN;
using engineutil::runEngine;
using transferutil::chainDepth;
using transferutil::makeChain;

// The transfer engine alone, without a widget: what another process does to the tree while a job
// runs never makes it touch anything outside the job; a file reaches its name only whole; deep
// trees, mount points and the root directory.

using transferutil::pattern;

namespace {

QString strerr(int err)
{
    return QString::fromUtf8(std::strerror(err));
}

// A file by the bytes of its path, which need not be UTF-8.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QByteArray readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[64];
    const ssize_t n = fd >= 0 ? ::read(fd, buffer, sizeof buffer) : -1;
    if (fd >= 0)
        ::close(fd);
    return n < 0 ? QByteArray("<missing>") : QByteArray(buffer, int(n));
}

// The change time of a file, in nanoseconds.
qint64 stamp(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Hidden temporaries of the engine left anywhere below root.
QStringList debris(const QString &root)
{
    QStringList out;
    const invariants::TREE tree = invariants::snapshot(root);
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
        if (it.key().contains(QLatin1String(".quorvel-")))
            out << it.key();
    }
    return out;
}

// "/in/.f2.quorvel-AbCdEf" belongs to "/in/f2"; any other path to itself.
QString tempOwner(const QString &path)
{
    const int iSlash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(iSlash + 1);
    const int iMark = name.lastIndexOf(QLatin1String(".quorvel-"));
    if (!name.startsWith(QLatin1Char('.')) || iMark < 0)
        return path;
    return path.left(iSlash + 1) + name.mid(1, iMark - 1);
}

// Whether every data extent of the file is shared with another file (a clone), and there is at
// least one.
bool allExtentsShared(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr int kExtents = 64;
    std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    const bool bMapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!bMapped || map->fm_mapped_extents == 0)
        return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
            return false;
    }
    return true;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deleteJob_data();
    void deleteJob();
    void agreedDelete_data();
    void agreedDelete();
    void job_data();
    void job();
    void abortDuringCounting();
    void deleteSwappedForLink();
    void swappedWhileAsked_data();
    void swappedWhileAsked();
    void copyIntoLink_data();
    void copyIntoLink();
    void copyDestinationSwapped();
    void sourceSwappedAfterListing_data();
    void sourceSwappedAfterListing();
    void sourceChanges_data();
    void sourceChanges();
    void deepTree_data();
    void deepTree();
    void rootNeverDeleted();
    void mountPointLeft_data();
    void mountPointLeft();
    void replaceWithoutFreeInode();
    void replaceInPlace_data();
    void replaceInPlace();
    void renameFits_data();
    void renameFits();
    void killedAtRandom_data();
    void killedAtRandom();
    void copyKeepsWhatCpKeeps();
    void sharedExtents_data();
    void sharedExtents();
    void questionsInFixedOrder();

private:
    QString root() const { return pTree->root(); }
    QString at(const QString &text) const { return pTree->at(text); }
    QStringList at(const QStringList &texts) const { return pTree->at(texts); }
    QStringList items(const QStringList &names) const
    {
        return transferutil::itemsUnder(root(), names);
    }
    bool mountHere(const QString &name, const char *type, const char *source, const char *options,
                   unsigned long flags = 0);

    ScratchTree *pTree = nullptr;
    QStringList slMounts;
};

void TestEngine::init()
{
    ::umask(022);
    pTree = new ScratchTree;
    QVERIFY(pTree->isValid());
}

void TestEngine::cleanup()
{
    for (const QString &mount : qAsConst(slMounts))
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    slMounts.clear();
    delete pTree;
    pTree = nullptr;
}

bool TestEngine::mountHere(const QString &name, const char *type, const char *source,
                           const char *options, unsigned long flags)
{
    const QString dir = at("@/") + name;
    if (!QDir().mkpath(dir)
        || ::mount(source, QFile::encodeName(dir).constData(), type, flags, options) != 0)
        return false;
    slMounts << dir;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Jobs through the engine alone: the questions asked, and the tree afterwards.

void TestEngine::deleteJob_data()
{
    jobtable::addDeleteRows();
}

void TestEngine::deleteJob()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, after);
    if (::geteuid() != 0 && QByteArray(QTest::currentDataTag()).contains("read-only"))
        QSKIP("deleting inside a read-only directory needs root");
    QVERIFY(ScratchTree::make(root(), tree));

    const RUN run = runEngine(kDelete, items(names), QString(), answers);

    transferutil::compareTexts(run.slTexts, at(texts));
    QCOMPARE(run.slUnused, QStringList());
    after.sort();
    QCOMPARE(TreeSnapshot(root()).describe(), after);
}

void TestEngine::agreedDelete_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("after");
    const QStringList tree{"d|t|0755", "f|t/a|a|0644", "d|t/s|0700", "f|t/s/b|b|0600", "l|t/l|a"};
    QTest::newRow("a tree goes without a question")
        << tree << QStringList{"t"} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("several items go without a question")
        << QStringList{"f|a|a|0644", "f|b|b|0644", "d|e|0755"} << QStringList{"a", "b", "e"}
        << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a read-only file is still asked about, Yes deletes it")
        << QStringList{"d|t|0755", "f|t/r|r|0444"} << QStringList{"t"} << QStringList{"Yes"}
        << QStringList{"Delete read-only file:\n@/t/r"} << QStringList{};
    QTest::newRow("No keeps the read-only file and its folder")
        << QStringList{"f|a|a|0644", "d|t|0755", "f|t/r|r|0400"} << QStringList{"a", "t"}
        << QStringList{"No", "Ignore"}
        << QStringList{"Delete read-only file:\n@/t/r",
                       "Error deleting directory:\n@/t\nDirectory not empty",
                       jobtable::summary(1, 1, 1)}
        << QStringList{"d|t|0755", "f|t/r|r|0400"};
    QTest::newRow("YesAll asks about no later read-only file")
        << QStringList{"f|r1|1|0444", "f|w|w|0644", "f|r2|2|0555"} << QStringList{"r1", "w", "r2"}
        << QStringList{"YesAll"} << QStringList{"Delete read-only file:\n@/r1"} << QStringList{};
    QTest::newRow("Abort keeps the rest")
        << QStringList{"f|r1|1|0444", "f|w|w|0644"} << QStringList{"r1", "w"}
        << QStringList{"Abort"} << QStringList{"Delete read-only file:\n@/r1"}
        << QStringList{"f|r1|1|0444", "f|w|w|0644"};
    QTest::newRow("a link to a read-only file is no read-only file")
        << QStringList{"f|r|r|0444", "l|l|r"} << QStringList{"l"} << QStringList{} << QStringList{}
        << QStringList{"f|r|r|0444"};
    QTest::newRow("a failure still warns")
        << QStringList{} << QStringList{"gone"} << QStringList{"Ignore"}
        << QStringList{"Error accessing directory:\n@/gone\nNo such file or directory",
                       jobtable::summary(0, 0, 1)}
        << QStringList{};
}

// A delete the user agreed to before it started asks about no file one by one, only about files
// made read-only, and still reports what fails.
void TestEngine::agreedDelete()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, after);
    QVERIFY(ScratchTree::make(root(), tree));

    const RUN run = runEngine(kDelete, items(names), QString(), answers, {}, nullptr, true);

    transferutil::compareTexts(run.slTexts, at(texts));
    QCOMPARE(run.slUnused, QStringList());
    after.sort();
    QCOMPARE(TreeSnapshot(root()).describe(), after);
}

void TestEngine::job_data()
{
    // The dialog's own table of copies and moves first, then deletes and a few more.
    jobtable::addJobRows();

    const QStringList two{"f|a|1|0644", "f|b|2|0644"};
    QTest::newRow("delete: one question per file, No keeps it")
        << kDelete << two << QStringList{"a", "b"} << "" << QStringList{"No", "Yes"}
        << QStringList{"Delete file:\n@/a", "Delete file:\n@/b", jobtable::summary(1, 1, 0)}
        << QStringList{"f|a|1|0644"};
    QTest::newRow("delete: YesAll asks no more")
        << kDelete << two << QStringList{"a", "b"} << "" << QStringList{"YesAll"}
        << QStringList{"Delete file:\n@/a"} << QStringList{};
    QTest::newRow("delete: a link goes, its target stays")
        << kDelete << QStringList{"d|t|0755", "f|t/x|x|0644", "l|l|t"} << QStringList{"l"} << ""
        << QStringList{} << QStringList{} << QStringList{"d|t|0755", "f|t/x|x|0644"};
    const QStringList tree{"d|s|0750", "f|s/f|data|0640", "l|s/l|f", "p|s/p|0600", "d|dst|0755"};
    QTest::newRow("copy: a tree with a link and a pipe")
        << kCopy << tree << QStringList{"s"} << "@/dst" << QStringList{} << QStringList{}
        << QStringList{"d|dst|0755",      "d|dst/s|0750", "d|s|0750", "f|dst/s/f|data|0640",
                       "f|s/f|data|0640", "l|dst/s/l|f",  "l|s/l|f",  "p|dst/s/p|0600",
                       "p|s/p|0600"};
    const QStringList conflict{"f|a|new|0644", "d|dst|0755", "f|dst/a|old|0600"};
    QTest::newRow("copy: Yes replaces, with the source's mode")
        << kCopy << conflict << QStringList{"a"} << "@/dst" << QStringList{"Yes"}
        << QStringList{"Replace file:\n@/dst/a"}
        << QStringList{"d|dst|0755", "f|a|new|0644", "f|dst/a|new|0644"};
    QTest::newRow("copy: No keeps the old file")
        << kCopy << conflict << QStringList{"a"} << "@/dst" << QStringList{"No"}
        << QStringList{"Replace file:\n@/dst/a", jobtable::summary(0, 1, 0)}
        << QStringList{"d|dst|0755", "f|a|new|0644", "f|dst/a|old|0600"};
    QTest::newRow("copy: a directory into itself stops at its copy")
        << kCopy << QStringList{"d|s|0755", "f|s/f|x|0644"} << QStringList{"s"} << "@/s"
        << QStringList{"Ignore"}
        << QStringList{"Cannot copy a directory into itself:\n@/s/s", jobtable::summary(1, 0, 1)}
        << QStringList{"d|s|0755", "d|s/s|0755", "f|s/f|x|0644", "f|s/s/f|x|0644"};
    QTest::newRow("move: a rename")
        << kMove << QStringList{"d|s|0755", "f|s/f|x|0644", "d|dst|0755"} << QStringList{"s"}
        << "@/dst" << QStringList{} << QStringList{}
        << QStringList{"d|dst|0755", "d|dst/s|0755", "f|dst/s/f|x|0644"};
    // One item to a new name: a folder as a whole tree, into folders made on the way.
    const QStringList one{"d|s|0750", "f|s/f|x|0640", "l|s/l|f", "f|a|a|0600"};
    QTest::newRow("copy to a new name: a folder")
        << kCopyFileTo << one << QStringList{"s"} << "@/new/t" << QStringList{} << QStringList{}
        << one + QStringList{"d|new|0755", "d|new/t|0750", "f|new/t/f|x|0640", "l|new/t/l|f"};
    QTest::newRow("copy to a new name: a file")
        << kCopyFileTo << one << QStringList{"a"} << "@/b" << QStringList{} << QStringList{}
        << one + QStringList{"f|b|a|0600"};
    QTest::newRow("move to a new name: a folder")
        << kMoveTo << one << QStringList{"s"} << "@/new/t" << QStringList{} << QStringList{}
        << QStringList{"f|a|a|0600", "d|new|0755", "d|new/t|0750", "f|new/t/f|x|0640",
                       "l|new/t/l|f"};
    QTest::newRow("move to a new name: a file")
        << kMoveTo << one << QStringList{"a"} << "@/s/b" << QStringList{} << QStringList{}
        << QStringList{"d|s|0750", "f|s/f|x|0640", "l|s/l|f", "f|s/b|a|0600"};
    QTest::newRow("move to the name of a file asks before it replaces it")
        << kMoveTo << one << QStringList{"a"} << "@/s/f" << QStringList{"No"}
        << QStringList{"Replace file:\n@/s/f", jobtable::summary(0, 1, 0)} << one;
}

void TestEngine::job()
{
    QFETCH(int, op);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, names);
    QFETCH(QString, base);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, after);
    QVERIFY(ScratchTree::make(root(), tree));

    const RUN run = runEngine(op, items(names), at(base), answers);

    transferutil::compareTexts(run.slTexts, at(texts));
    QCOMPARE(run.slUnused, QStringList());
    after.sort();
    QCOMPARE(TreeSnapshot(root()).describe(), after);
    QCOMPARE(debris(root()), QStringList());
}

// Stopped while it counts: the count ends at once, and nothing is touched.
void TestEngine::abortDuringCounting()
{
    QStringList t{"d|s|0755", "d|dst|0755"};
    for (int i = 0; i < 50; ++i)
        t << QStringLiteral("f|s/f%1|x|0644").arg(i);
    QVERIFY(ScratchTree::make(root(), t));
    const QStringList before = TreeSnapshot(root()).describe();
    Progress progress;
    progress.onTotal = [](Progress &p) {
        if (p.iTotalCalls == 5)
            p.abort();
    };

    const RUN run = runEngine(kDelete, items({"s"}), QString(), {}, {}, &progress);

    QVERIFY(run.bAborted);
    QCOMPARE(progress.iTotalCalls, 5);
    QCOMPARE(run.slTexts, QStringList());
    QCOMPARE(TreeSnapshot(root()).describe(), before);
}

// ---------------------------------------------------------------------------------------------
// Races: another process swaps a directory of the job for a link to one outside it.

// The directory is swapped after the engine examined it and before it opens it: the open refuses
// the link, the job says so, and the directory outside keeps every file.
void TestEngine::deleteSwappedForLink()
{
    QVERIFY(
        ScratchTree::make(root(), {"d|s|0755", "d|s/sub|0755", "f|s/sub/x|x|0644", "f|s/y|y|0644",
                                   "d|outside|0755", "f|outside/keep|keep|0644"}));
    Progress progress;
    bool bSwapped = false;
    progress.onPath = [&](const QString &path) {
        if (bSwapped || path != at("@/s/sub"))
            return;
        bSwapped = QDir().rename(at("@/s/sub"), at("@/away"))
                   && QFile::link(at("@/outside"), at("@/s/sub"));
    };

    const RUN run = runEngine(kDelete, items({"s"}), QString(), {"YesAll", "Ignore", "Ignore"}, {},
                              &progress);

    QVERIFY(bSwapped);
    QVERIFY2(!run.slTexts.isEmpty(), "the swapped directory was not reported");
    QVERIFY2(
        run.slTexts.contains(at("Error accessing directory:\n@/s/sub\n") + strerr(ELOOP))
            || run.slTexts.contains(at("Error accessing directory:\n@/s/sub\n") + strerr(ENOTDIR)),
        qPrintable(run.slTexts.join(" | ")));
    QCOMPARE(TreeSnapshot(at("@/outside")).describe(), QStringList{"f|keep|keep|0644"});
    QCOMPARE(TreeSnapshot(at("@/away")).describe(), QStringList{"f|x|x|0644"});
}

// While a question waits for its answer, another process swaps a directory of the job for a link
// to one outside: the link is handled as a link (deleted, or copied as a link), never entered.
void TestEngine::swappedWhileAsked_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("delete") << kDelete << QStringList{"YesAll"};
    QTest::newRow("copy") << kCopy << QStringList{"Yes"};
}

void TestEngine::swappedWhileAsked()
{
    QFETCH(int, op);
    QFETCH(QStringList, answers);
    QVERIFY(ScratchTree::make(root(), {"f|a|a|0644", "d|t|0755", "d|t/sub|0755", "f|t/sub/x|x|0644",
                                       "d|dst|0755", "f|dst/a|old|0644", "d|outside|0755",
                                       "f|outside/keep|keep|0644"}));
    bool bSwapped = false;
    const auto swap = [&](const QString &) {
        bSwapped = bSwapped
                   || (QDir().rename(at("@/t/sub"), at("@/away"))
                       && QFile::link(at("@/outside"), at("@/t/sub")));
    };

    const RUN run
        = runEngine(op, items({"a", "t"}), op == kCopy ? at("@/dst") : QString(), answers, swap);

    QVERIFY(bSwapped);
    QCOMPARE(run.slTexts.size(), 1);
    QCOMPARE(TreeSnapshot(at("@/outside")).describe(), QStringList{"f|keep|keep|0644"});
    QCOMPARE(TreeSnapshot(at("@/away")).describe(), QStringList{"f|x|x|0644"});
    if (op == kCopy)
        QCOMPARE(TreeSnapshot(at("@/dst")).describe(),
                 (QStringList{"d|t|0755", "f|a|a|0644", "l|t/sub|" + at("@/outside")}));
    else
        QVERIFY(!QFileInfo::exists(at("@/t")) && !QFileInfo::exists(at("@/a")));
}

// A link to a directory outside stands where a copied directory goes; whatever the answer, the
// directory outside gets nothing.
void TestEngine::copyIntoLink_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("Ignore") << QStringList{"Ignore"};
    QTest::newRow("IgnoreAll") << QStringList{"IgnoreAll"};
    QTest::newRow("Retry, then Ignore") << QStringList{"Retry", "Ignore"};
}

void TestEngine::copyIntoLink()
{
    QFETCH(QStringList, answers);
    QVERIFY(ScratchTree::make(root(), {"d|s|0755", "d|s/sub|0700", "f|s/sub/x|x|0644", "d|dst|0755",
                                       "d|dst/s|0755", "d|outside|0755"}));
    QVERIFY(QFile::link(at("@/outside"), at("@/dst/s/sub")));

    const RUN run = runEngine(kCopy, items({"s"}), at("@/dst"), answers);

    QCOMPARE(run.slTexts.first(), at("Error creating directory:\n@/dst/s/sub\n") + strerr(EEXIST));
    QCOMPARE(TreeSnapshot(at("@/outside")).describe(), QStringList());
    QCOMPARE(testutil::modeOf(at("@/outside")), mode_t(0755));
}

// The destination directory the job made is swapped for a link while its files go in: they go
// to the directory the job made (wherever it is now), and its mode too; nothing reaches the
// directory behind the link. The walk shows each file; threads working on several folders at once
// show the folder before its files, and wait until it was shown.
void TestEngine::copyDestinationSwapped()
{
    QVERIFY(ScratchTree::make(root(), {"d|s|0755", "d|s/sub|0700", "f|s/sub/x|x|0644",
                                       "f|s/sub/y|y|0644", "d|dst|0755", "d|outside|0755"}));
    Progress progress;
    bool bSwapped = false;
    progress.onPath = [&](const QString &path) {
        if (bSwapped || (path != at("@/s/sub") && !path.startsWith(at("@/s/sub/"))))
            return;
        bSwapped = QDir().rename(at("@/dst/s/sub"), at("@/away"))
                   && QFile::link(at("@/outside"), at("@/dst/s/sub"));
    };

    const RUN run = runEngine(kCopy, items({"s"}), at("@/dst"), {}, {}, &progress);

    QVERIFY(bSwapped);
    QCOMPARE(run.slTexts, QStringList());
    QCOMPARE(TreeSnapshot(at("@/outside")).describe(), QStringList());
    QCOMPARE(testutil::modeOf(at("@/outside")), mode_t(0755));
    QCOMPARE(TreeSnapshot(at("@/away")).describe(), (QStringList{"f|x|x|0644", "f|y|y|0644"}));
    QCOMPARE(testutil::modeOf(at("@/away")), mode_t(0700));
}

// A file that another process replaces after its directory was listed as holding a regular file,
// and before the copy opens it, is copied as what it is by then, with no warning.
void TestEngine::sourceSwappedAfterListing_data()
{
    QTest::addColumn<QString>("swapIn");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a link") << "l|target"
                            << "l|%1|target";
    QTest::newRow("a pipe") << "p|0640"
                            << "p|%1|0640";
}

void TestEngine::sourceSwappedAfterListing()
{
    QFETCH(QString, swapIn);
    QFETCH(QString, expected);
    // The window is the walk's, between its listing and its open, which it shows: threads that
    // copy several folders at once show only folders.
    const engineutil::Workers one("1");
    QVERIFY(ScratchTree::make(root(), {"d|s|0755", "f|s/x|x|0644", "f|s/y|y|0644", "d|dst|0755"}));
    Progress progress;
    QString swapped;
    progress.onPath = [&](const QString &path) {
        if (!swapped.isEmpty() || !path.startsWith(at("@/s/")))
            return;
        // The one not being copied yet; the listing of s already holds both names.
        const QString other = path.endsWith(QLatin1Char('x')) ? "y" : "x";
        if (QFile::remove(at("@/s/") + other)
            && ScratchTree::make(at("@/s"), {swapIn.section('|', 0, 0) + '|' + other + '|'
                                             + swapIn.section('|', 1)}))
            swapped = other;
    };

    const RUN run = runEngine(kCopy, items({"s"}), at("@/dst"), {}, {}, &progress);

    QVERIFY(!swapped.isEmpty());
    QCOMPARE(run.slTexts, QStringList());
    const QString kept = swapped == "x" ? "y" : "x";
    QStringList want{expected.arg(swapped), "f|" + kept + '|' + kept + "|0644"};
    want.sort();
    QCOMPARE(TreeSnapshot(at("@/dst/s")).describe(), want);
}

// A source that shrinks, grows or is rewritten while it is copied is reported; its copy never takes
// the name, and a file it was to replace stays as it was. A sparse source cut short after its
// first data is not taken for one whose rest is a hole; one rewritten to the same length is
// noticed by its change time.
void TestEngine::sourceChanges_data()
{
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<qint64>("newLength");
    const qint64 kRewritten = -1;
    QTest::newRow("shrinks, replacing") << false << true << qint64(3 << 19);
    QTest::newRow("shrinks, new file") << false << false << qint64(3 << 19);
    QTest::newRow("grows, replacing") << false << true << qint64(4 << 20);
    QTest::newRow("rewritten to the same length") << false << false << kRewritten;
    QTest::newRow("sparse, cut before its last data") << true << false << qint64(1 << 20);
    QTest::newRow("sparse, cut before its last data, replacing") << true << true << qint64(1 << 20);
    QTest::newRow("sparse, grows") << true << false << qint64(5 << 20);
    QTest::newRow("sparse, rewritten to the same length") << true << false << kRewritten;
}

void TestEngine::sourceChanges()
{
    QFETCH(bool, sparse);
    QFETCH(bool, replace);
    QFETCH(qint64, newLength);
    // Plain: 3 MiB of data. Sparse: 4 MiB with 64 KiB of data at 0 and at 3 MiB.
    const QByteArray path = QFile::encodeName(at("@/big"));
    QVERIFY(QDir().mkdir(at("@/dst")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    const auto fill = [fd, sparse](int seed) {
        if (!sparse) {
            const QByteArray data = pattern(3 << 20, seed);
            return ::pwrite(fd, data.constData(), size_t(data.size()), 0) == data.size();
        }
        const QByteArray data = pattern(1 << 16, seed);
        return ::pwrite(fd, data.constData(), size_t(data.size()), 0) == data.size()
               && ::pwrite(fd, data.constData(), size_t(data.size()), 3 << 20) == data.size();
    };
    QVERIFY(fill(5) && (!sparse || ::ftruncate(fd, 4 << 20) == 0));
    struct stat st;
    QVERIFY(::fstat(fd, &st) == 0);
    if (sparse && qint64(st.st_blocks) * 512 >= st.st_size)
        QSKIP("the scratch file system keeps no holes");
    // A kernel with coarse file times gives a write within the same tick the same change time:
    // the rewrite must come after one.
    QTRY_VERIFY(testutil::writeFile(at("@/tick"), "t") && stamp(at("@/tick")) > stamp(at("@/big")));
    if (replace)
        QVERIFY(testutil::writeFile(at("@/dst/big"), "old"));
    Progress progress;
    bool bChanged = false;
    progress.onDone = [&](Progress &p) {
        if (bChanged || p.llDone == 0)
            return;
        bChanged = newLength < 0 ? fill(6) : ::ftruncate(fd, newLength) == 0;
    };

    const QStringList answers = replace ? QStringList{"Yes", "Ignore"} : QStringList{"Ignore"};
    const RUN run = runEngine(kCopy, items({"big"}), at("@/dst"), answers, {}, &progress);
    ::close(fd);

    QVERIFY(bChanged);
    QCOMPARE(run.slTexts.mid(run.slTexts.size() - 2),
             QStringList({at("Source file changed while it was copied:\n@/big"),
                          jobtable::summary(0, 0, 1)}));
    QCOMPARE(TreeSnapshot(at("@/dst")).describe(),
             replace ? QStringList{"f|big|old|0644"} : QStringList());
    QCOMPARE(debris(at("@/dst")), QStringList());
}

// ---------------------------------------------------------------------------------------------
// A tree deeper than any path: copied and deleted whole, like cp -r and rm -rf do.

void TestEngine::deepTree_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("copy") << kCopy;
    QTest::newRow("delete") << kDelete;
}

void TestEngine::deepTree()
{
    QFETCH(int, op);
    const int kLevels = 3000;
    QVERIFY(QDir().mkdir(at("@/s")) && QDir().mkdir(at("@/dst")));
    QVERIFY(makeChain(at("@/s"), kLevels));

    const RUN run = op == kCopy ? runEngine(kCopy, items({"s"}), at("@/dst"), {})
                                : runEngine(kDelete, items({"s"}), QString(), {"YesAll"});

    QByteArray bottom;
    if (op == kCopy) {
        QCOMPARE(run.slTexts, QStringList());
        QCOMPARE(chainDepth(at("@/dst/s"), bottom), kLevels);
        QCOMPARE(bottom, QByteArray("bottom"));
    } else {
        QCOMPARE(run.slTexts.size(), 1);
        QVERIFY(run.slTexts.first().startsWith(at("Delete file:\n@/s/d/d/d/")));
        QVERIFY(!QFileInfo::exists(at("@/s")));
    }
    QCOMPARE(run.llDirs, qint64(kLevels + 1));
}

// ---------------------------------------------------------------------------------------------
// The root directory: as root, inside a scratch directory made the root of a child process, so
// that nothing but the scratch tree could ever be at stake.

void TestEngine::rootNeverDeleted()
{
    if (::geteuid() != 0)
        QSKIP("making a scratch directory the root of a process needs root");
    QVERIFY(ScratchTree::make(root(), {"d|jail|0755", "f|jail/f|x|0644", "d|jail/d|0755"}));
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::chroot(QFile::encodeName(at("@/jail")).constData()) != 0 || ::chdir("/") != 0)
            ::_exit(2);
        const RUN run = runEngine(kDelete, {"/"}, QString(), {"Ignore"});
        // What the count found: nothing, since "/" is left out before it.
        const QByteArray texts = (run.slTexts.join(QLatin1Char('|'))
                                  + QStringLiteral("|counted %1 files, %2 folders, %3 units")
                                        .arg(run.llFiles)
                                        .arg(run.llDirs)
                                        .arg(run.llTotal))
                                     .toUtf8();
        ::_exit(::write(pipeFds[1], texts.constData(), size_t(texts.size())) == texts.size() ? 0
                                                                                             : 3);
    }
    ::close(pipeFds[1]);
    QByteArray texts;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        texts.append(buffer, int(n));
    ::close(pipeFds[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(QString::fromUtf8(texts),
             QStringLiteral("The root directory is never deleted:\n/|") + jobtable::summary(0, 0, 1)
                 + QStringLiteral("|counted 0 files, 0 folders, 0 units"));
    QCOMPARE(TreeSnapshot(at("@/jail")).describe(), (QStringList{"d|d|0755", "f|f|x|0644"}));
}

// ---------------------------------------------------------------------------------------------
// Another file system mounted inside a deleted tree is reported and left whole: one of another
// device, and a bind mount of the same one.

void TestEngine::mountPointLeft_data()
{
    QTest::addColumn<bool>("bind");
    QTest::addColumn<bool>("agreed");
    QTest::newRow("tmpfs") << false << false;
    QTest::newRow("bind mount") << true << false;
    QTest::newRow("tmpfs, the delete agreed to before it started") << false << true;
}

void TestEngine::mountPointLeft()
{
    QFETCH(bool, bind);
    QFETCH(bool, agreed);
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    QVERIFY(ScratchTree::make(root(), {"d|t|0755", "f|t/a|a|0644", "d|t/inner|0755",
                                       "d|elsewhere|0755", "f|elsewhere/keep|keep|0644"}));
    if (bind)
        QVERIFY(mountHere("t/inner", nullptr, QFile::encodeName(at("@/elsewhere")).constData(),
                          nullptr, MS_BIND));
    else
        QVERIFY(mountHere("t/inner", "tmpfs", "tmpfs", "size=1m"));
    QVERIFY(testutil::writeFile(at("@/t/inner/mounted"), "m"));

    QStringList answers{"Ignore", "Ignore"};
    if (!agreed)
        answers.prepend("YesAll");
    const RUN run = runEngine(kDelete, items({"t"}), QString(), answers, {}, nullptr, agreed);

    QVERIFY2(run.slTexts.contains(at("Mount point not deleted:\n@/t/inner")),
             qPrintable(run.slTexts.join(" | ")));
    const QStringList inner = bind ? QStringList{"f|keep|keep|0644", "f|mounted|m|0644"}
                                   : QStringList{"f|mounted|m|0644"};
    QCOMPARE(TreeSnapshot(at("@/t/inner")).describe(), inner);
    QVERIFY(!QFileInfo::exists(at("@/t/a")));
}

// A file system without a free inode takes no replacement: the old file stays whole, and the
// job says why, instead of truncating it and then failing.
void TestEngine::replaceWithoutFreeInode()
{
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root");
    QVERIFY(mountHere("full", "tmpfs", "tmpfs", "size=4m,nr_inodes=2"));
    QVERIFY(testutil::writeFile(at("@/full/a"), "old contents"));
    QVERIFY(testutil::writeFile(at("@/a"), "new"));

    const RUN run = runEngine(kCopy, items({"a"}), at("@/full"), {"Yes", "Ignore"});

    QCOMPARE(run.slTexts.value(1),
             at("Unable to open destination file:\n@/full/a\n") + strerr(ENOSPC));
    QCOMPARE(TreeSnapshot(at("@/full")).describe(), QStringList{"f|a|old contents|0644"});
}

// A replace in a folder that takes no new entries overwrites the old file in place, on a small
// tmpfs: only once the room for the whole new file is set aside, so a disk too full for it
// leaves the old file as it was; the new file, shorter or longer, dense or sparse, ends up
// exactly as its source.
void TestEngine::replaceInPlace_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<QStringList>("texts");
    const QStringList full{"Error writing file:\n@/small/ro/a\nNo space left on device",
                           jobtable::summary(0, 0, 1)};
    QTest::newRow("no room for the new file") << (256 << 10) << (2 << 20) << false << full;
    QTest::newRow("shorter") << (512 << 10) << 100 << false << QStringList{};
    QTest::newRow("longer") << 1000 << (600 << 10) << false << QStringList{};
    QTest::newRow("sparse over data") << (512 << 10) << (512 << 10) << true << QStringList{};
}

void TestEngine::replaceInPlace()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(bool, sparse);
    QFETCH(QStringList, texts);
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root");
    QVERIFY(mountHere("small", "tmpfs", "tmpfs", "size=1m"));
    QVERIFY(QDir().mkdir(at("@/small/ro")));
    const QByteArray old = pattern(oldSize, 1);
    QVERIFY(testutil::writeFile(at("@/small/ro/a"), old));
    if (!testutil::setImmutable(at("@/small/ro"), true))
        QSKIP("this tmpfs takes no immutable flag");
    QByteArray fresh = pattern(newSize, 2);
    if (sparse) {
        // 4 KiB of data in the middle, holes around it.
        fresh.fill(0);
        fresh.replace(newSize / 2, 4096, pattern(4096, 3));
        QFile f(at("@/a"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.seek(newSize / 2)
                && f.write(pattern(4096, 3)) == 4096 && f.resize(newSize));
    } else {
        QVERIFY(testutil::writeFile(at("@/a"), fresh));
    }

    const RUN run = runEngine(kCopy, items({"a"}), at("@/small/ro"), {"Yes", "Ignore"});

    QCOMPARE(run.slTexts.value(0), at("Replace file:\n@/small/ro/a"));
    QCOMPARE(run.slTexts.mid(1), at(texts));
    QCOMPARE(testutil::readFile(at("@/small/ro/a")), texts.isEmpty() ? fresh : old);
    QVERIFY(testutil::setImmutable(at("@/small/ro"), false));
}

// Keep both (Rename) beside a name at NAME_MAX: the new name is shortened so that "stem (2).ext"
// fits, cutting the stem at a character boundary in a UTF-8 name and at a byte in any other; an
// extension that leaves no room goes with the stem. Names that are not UTF-8 sit inside a copied
// folder, where the engine works on the entries' own bytes.
void TestEngine::renameFits_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<bool>("inFolder");
    const QByteArray ascii = QByteArray(251, 'a') + ".txt";
    const QByteArray euro("\xe2\x82\xac");
    const QByteArray accented = "xx" + euro.repeated(83) + ".txt";
    // Bytes that would pass for the middle of a UTF-8 character.
    const QByteArray latin1 = QByteArray(251, '\xa9') + ".txt";
    const QByteArray longExtension = "x." + QByteArray(253, 'e');
    for (int op : {kCopy, kMove}) {
        const QString verb = op == kCopy ? "copy" : "move";
        QTest::newRow(qPrintable(verb + ", ASCII"))
            << op << ascii << QByteArray(247, 'a') + " (2).txt" << false;
        // 251 bytes of stem, room for 247: the cut falls on the last byte of a character.
        QTest::newRow(qPrintable(verb + ", UTF-8"))
            << op << accented << "xx" + euro.repeated(81) + " (2).txt" << false;
        QTest::newRow(qPrintable(verb + ", an extension without room"))
            << op << longExtension << longExtension.left(251) + " (2)" << false;
    }
    QTest::newRow("copy, Latin-1")
        << kCopy << latin1 << QByteArray(247, '\xa9') + " (2).txt" << true;
}

void TestEngine::renameFits()
{
    QFETCH(int, op);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, kept);
    QFETCH(bool, inFolder);
    QCOMPARE(name.size(), NAME_MAX);
    const QByteArray top = QFile::encodeName(root());
    const QByteArray src = top + (inFolder ? "/s/" : "/") + name;
    const QByteArray dst = top + (inFolder ? "/dst/s/" : "/dst/") + name;
    QVERIFY(ScratchTree::make(root(), {"d|s|0755", "d|dst|0755", "d|dst/s|0755"}));
    QVERIFY(writeRaw(src, "new") && writeRaw(dst, "old"));
    const QString item = inFolder ? at("@/s") : QFile::decodeName(src);

    const RUN run = runEngine(op, {item}, at("@/dst"), {"Rename"});

    QCOMPARE(run.slTexts.size(), 1);
    QVERIFY2(run.slTexts.first().startsWith("Replace file:\n"), qPrintable(run.slTexts.first()));
    QCOMPARE(readRaw(dst), QByteArray("old"));
    QCOMPARE(readRaw(dst.left(dst.lastIndexOf('/') + 1) + kept), QByteArray("new"));
    struct stat st;
    QCOMPARE(::lstat(src.constData(), &st) == 0, op == kCopy);
}

// ---------------------------------------------------------------------------------------------
// A job killed at a random instant: every name holds nothing, the old file or the whole new one.
// A new file leaves no temporary; a replacement, which cannot take the old name without one, may
// leave its hidden temporary, whole, when the kill falls between its two last steps.

void TestEngine::killedAtRandom_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("copy into an empty destination") << false;
    QTest::newRow("replace") << true;
}

void TestEngine::killedAtRandom()
{
    QFETCH(bool, replace);
    QStringList t{"d|s|0755", "d|s/in|0755"};
    QVERIFY(ScratchTree::make(root(), t));
    for (int i = 0; i < 40; ++i) {
        const int size = i % 8 == 0 ? (3 << 20) + i : 1000 * i + 1;
        QVERIFY(testutil::writeFile(at(QStringLiteral("@/s/%1f%2").arg(i % 2 ? "in/" : "").arg(i)),
                                    pattern(size, i)));
    }
    const invariants::TREE source = invariants::subtree(invariants::snapshot(root()), "s");
    for (int round = 0; round < 25; ++round) {
        ScratchTree::unlock(at("@/dst"));
        QVERIFY(QDir(at("@/dst")).removeRecursively());
        QVERIFY(QDir().mkdir(at("@/dst")));
        if (replace) {
            QVERIFY(ScratchTree::make(root(), {"d|dst/s|0755", "d|dst/s/in|0755"}));
            for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
                if (it.value().cType == 'f')
                    QVERIFY(testutil::writeFile(at("@/dst/s") + it.key(), "old"));
            }
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            runEngine(kCopy, items({"s"}), at("@/dst"), {"YesAll"});
            ::_exit(0);
        }
        QThread::usleep(QRandomGenerator::global()->bounded(40000));
        ::kill(pid, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);

        const invariants::TREE copy = invariants::subtree(invariants::snapshot(at("@/dst")), "s");
        for (auto it = copy.constBegin(); it != copy.constEnd(); ++it) {
            if (it.value().cType != 'f')
                continue;
            const QString name = replace ? tempOwner(it.key()) : it.key();
            const bool bWhole
                = source.contains(name) && it.value().baData == source.value(name).baData;
            const bool bOld = replace && testutil::readFile(at("@/dst/s") + it.key()) == "old";
            QVERIFY2(bWhole || bOld,
                     qPrintable(QStringLiteral("round %1: %2 is neither whole nor the old file")
                                    .arg(round)
                                    .arg(it.key())));
        }
        if (!replace)
            QCOMPARE(debris(at("@/dst")), QStringList());
    }
}

// Replace questions in many folders come one at a time in one order, that of the names, whatever
// the threads did first and however many there are: each run with several threads asks the
// sequence of the walk with one, with its folders held up at other moments each time, and leaves
// the same files and the same progress.
void TestEngine::questionsInFixedOrder()
{
    constexpr int kDirs = 12;
    constexpr int kFiles = 6;
    QStringList source{"d|s"};
    QStringList taken;
    for (int d = 0; d < kDirs; ++d) {
        const QString dir = QStringLiteral("s/d%1").arg(d, 2, 10, QLatin1Char('0'));
        source << "d|" + dir << "d|" + dir + "/sub";
        for (int f = 0; f < kFiles; ++f) {
            for (const QString &where : {dir, dir + "/sub"}) {
                const QString file = where + "/f" + QString::number(f);
                source << "f|" + file + "|new " + file + "|0644";
                // Folders from d08 on are not at the destination: the threads make them.
                if (d < 8 && (d + f) % 3 == 0)
                    taken << file;
            }
        }
    }
    QVERIFY(ScratchTree::make(root(), source));
    const auto destination = [&](const QString &dst) {
        QStringList tree{"d|" + dst, "d|" + dst + "/s"};
        for (int d = 0; d < 8; ++d) {
            const QString dir = QStringLiteral("%1/s/d%2").arg(dst).arg(d, 2, 10, QLatin1Char('0'));
            tree << "d|" + dir << "d|" + dir + "/sub";
        }
        for (const QString &file : qAsConst(taken))
            tree << "f|" + dst + '/' + file + "|old|0644";
        return ScratchTree::make(root(), tree);
    };
    QStringList asked;
    for (const QString &file : qAsConst(taken))
        asked << "Replace file:\n@/dst/" + file;
    asked.sort();
    QStringList no;
    for (int i = 0; i < taken.size(); ++i)
        no << QStringLiteral("No");

    QStringList one;
    qint64 llDoneOne = 0;
    int iRun = 0;
    for (const char *workers : {"1", "2", "4", "8", "8", "8"}) {
        const engineutil::Workers count(workers);
        const QString dst = "dst" + QString::number(++iRun);
        QVERIFY(destination(dst));
        Progress progress;
        progress.onPath = [iRun](const QString &path) {
            if (qHash(path) % 4 == uint(iRun) % 4)
                QThread::usleep(2000);
        };
        const RUN run = runEngine(kCopy, items({"s"}), at("@/" + dst), no, {}, &progress);
        QStringList texts = run.slTexts;
        texts.replaceInStrings(at("@/" + dst + '/'), at("@/dst/"));
        if (one.isEmpty()) {
            one = texts;
            llDoneOne = run.llDone;
            QCOMPARE(one.mid(0, asked.size()), at(asked));
            QCOMPARE(one.mid(asked.size()),
                     QStringList{jobtable::summary(kDirs * kFiles * 2 - int(taken.size()),
                                                   int(taken.size()), 0)});
        }
        QCOMPARE(texts, one);
        QCOMPARE(run.llDone, llDoneOne);
        for (const QString &line : source) {
            if (!line.startsWith("f|"))
                continue;
            const QString file = line.section('|', 1, 1);
            QCOMPARE(testutil::readFile(at("@/" + dst + '/' + file)),
                     taken.contains(file) ? QByteArray("old") : ("new " + file).toUtf8());
        }
    }
}

QTEST_GUILESS_MAIN(TestEngine)
// The same tree copied by the engine and by cp -a: the copies agree to the nanosecond of every
// access and modification time, and in modes, holes, link targets and extended attributes. Each
// copy has a source of its own, since reading a link changes its access time.
void TestEngine::copyKeepsWhatCpKeeps()
{
    QVERIFY(ScratchTree::make(root(), {"d|ours|0755", "d|theirs|0755", "d|ref|0755", "d|dst|0755",
                                       "d|dst/ours|0755", "d|dst/theirs|0755"}));
    for (const char *side : {"@/ours", "@/theirs", "@/ref"})
        QVERIFY(transferutil::makeRichTree(QFile::encodeName(at(QLatin1String(side))), "s"));
    const QByteArrayList before = TreeSnapshot(at("@/ref"), TreeSnapshot::WithXattrs).metadata();

    const RUN run = runEngine(kCopy, items({"ours/s"}), at("@/dst/ours"), {});
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {"-a", at("@/theirs/s"), at("@/dst/theirs/")}),
             0);

    QCOMPARE(run.slTexts, QStringList());
    const QByteArrayList ours = TreeSnapshot(at("@/dst/ours"), TreeSnapshot::WithXattrs).metadata();
    QCOMPARE(ours, TreeSnapshot(at("@/dst/theirs"), TreeSnapshot::WithXattrs).metadata());
    QCOMPARE(ours, before);
}

// On a file system that can share extents a copy shares them with its source, and the job says
// so; elsewhere the data are written as before and nothing is said. Either way the bytes, the
// holes and the progress are those of an ordinary copy.
void TestEngine::sharedExtents_data()
{
    QTest::addColumn<bool>("xfs");
    QTest::newRow("XFS image: shared") << true;
    QTest::newRow("the test's own directory: written") << false;
}

void TestEngine::sharedExtents()
{
    QFETCH(bool, xfs);
    QString dst = at("@/dst");
    if (xfs) {
        if (::geteuid() != 0)
            QSKIP("mounting an XFS image needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("mkfs.xfs"), {"/sbin", "/usr/sbin"})
                .isEmpty())
            QSKIP("mkfs.xfs (Debian package xfsprogs) is not installed");
        const QString image = at("@/xfs.img");
        dst = at("@/xfs");
        QVERIFY(QDir().mkpath(dst));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(320LL << 20));
        file.close();
        if (QProcess::execute(QStringLiteral("mkfs.xfs"), {"-q", image}) != 0
            || QProcess::execute(QStringLiteral("mount"), {"-o", "loop", image, dst}) != 0)
            QSKIP("this machine mounts no XFS image (no loop device or no XFS in the kernel)");
        slMounts << dst;
        QVERIFY(QDir().mkpath(dst + "/src"));
    } else {
        QVERIFY(QDir().mkpath(dst + "/src"));
    }
    const QString src = dst + "/src/t";
    QVERIFY(QDir().mkpath(src + "/inner"));
    const QByteArray data = pattern(256 * 1024, 7);
    QVERIFY(testutil::writeFile(src + "/a", data));
    QVERIFY(testutil::writeFile(src + "/inner/b", data.left(5000)));
    QVERIFY(testutil::writeFile(src + "/empty", QByteArray()));
    // A hole between two blocks of data, which the copy keeps as a hole.
    {
        QFile sparse(src + "/sparse");
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.write(data.left(4096)) == 4096 && sparse.seek(1 << 20)
                && sparse.write(data.left(4096)) == 4096);
    }
    QVERIFY(QDir().mkpath(dst + "/out"));

    Progress progress;
    const RUN run = runEngine(kCopy, {src}, dst + "/out", {}, {}, &progress);

    QCOMPARE(run.slTexts, QStringList());
    QCOMPARE(run.bSharing, xfs);
    QCOMPARE(testutil::readFile(dst + "/out/t/a"), data);
    QCOMPARE(testutil::readFile(dst + "/out/t/inner/b"), data.left(5000));
    QCOMPARE(testutil::readFile(dst + "/out/t/empty"), QByteArray());
    QCOMPARE(testutil::readFile(dst + "/out/t/sparse"), testutil::readFile(src + "/sparse"));
    QCOMPARE(run.llDone, run.llTotal);
    QCOMPARE(allExtentsShared(dst + "/out/t/a"), xfs);
    QCOMPARE(allExtentsShared(dst + "/out/t/sparse"), xfs);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dst + "/out/t/sparse").constData(), &st), 0);
    QVERIFY2(st.st_blocks * 512 < (1 << 20), "the copy filled the hole");
}

#include "tst_engine.moc"
