// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "fileutil.h"
#include "trashcan.h"
#include "treesnapshot.h"

namespace {

// What the test does the moment the trash has checked one of its folders, before it writes there.
std::function<void(const QByteArray &)> gOnFolderChecked;

} // namespace

// The trash code calls this with the path of a folder it has just checked; C linkage keeps the
// symbol's name plain, so that both sides meet at link time. The test for an empty function is
// needed because calling an empty std::function throws std::bad_function_call. Only
// folderSwapped() sets one, and cleanup() takes it away again.
extern "C" void quorvelTrashFolderChecked(const char *path)
{
    if (gOnFolderChecked)
        gOnFolderChecked(QByteArray(path));
}

// The trash over a scratch directory T: items in T/items, the home trash in T/data/Trash
// (XDG_DATA_HOME=T/data), and as root a tmpfs at T/mnt for the trash of another file system.
class TestTrashCan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void nameClash();
    void noHomeTrash();
    void otherFileSystem_data();
    void otherFileSystem();
    void readOnlyFileSystem();
    void holdsItsTrash_data();
    void holdsItsTrash();
    void longNames_data();
    void longNames();
    void folderSwapped_data();
    void folderSwapped();
    void mountPoint_data();
    void mountPoint();
    void insideBindMount();
    void unsafeFolder_data();
    void unsafeFolder();

private:
    // Names are relative to T, so t("items/x") is T/items/x. init() sets root, and it runs after
    // the _data functions; those hold relative names and leave t() to the test itself.
    QString t(const QString &name) const { return root + QLatin1Char('/') + name; }
    // The same path as bytes, for direct system calls.
    QByteArray b(const QString &name) const { return QFile::encodeName(t(name)); }
    bool mountScratch();
    bool bindMount(const QString &from, const QString &to);
    QMap<QString, QString> readInfo(const QString &infoPath) const;
    static bool makeFile(const QByteArray &path, const QByteArray &bytes);
    static QByteArray readBytes(const QByteArray &path);
    static bool exists(const QByteArray &path);
    static QByteArray pathLine(const QByteArray &infoPath);
    static QByteArrayList entryNames(const QByteArray &dir);
    QStringList trashFoldersUnder(const QString &dir) const;

    // Owned here: made in init(), deleted in cleanup().
    QTemporaryDir *tmp = nullptr;
    QString root;
    // Mounts still to be undone, oldest first. mountScratch() and bindMount() add to it only once
    // the mount has succeeded.
    QStringList mounts;
};

void TestTrashCan::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    // Canonical, because whole paths built from it are compared with those in error texts and info
    // files, and a symbolic link in the temporary path could make them differ. It follows the
    // isValid() check, as canonicalFilePath() is empty for a path that does not exist.
    root = QFileInfo(tmp->path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(t("items/sub")));
    // T/data itself is not made here: noHomeTrash() puts a file in its place, and mountPoint()
    // checks that a refusal has not made it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(t("data")));
}

// Takes T apart in a fixed order: the hook, the mounts, then the files. The walk visits contents
// before their folder (FTW_DEPTH), so remove() meets folders that are already empty, and it does
// not follow links (FTW_PHYS), so a link goes without its target being walked through it. A
// nonzero result from remove() ends the walk; deleting tmp then tries what is left.
void TestTrashCan::cleanup()
{
    // The function set by folderSwapped() refers to locals of that test, which are gone by now.
    gOnFolderChecked = nullptr;
    // Newest mount first, and all of them before the removal, since a mount point cannot be
    // removed. MNT_DETACH takes a mount away even while something still has it open.
    while (!mounts.isEmpty())
        ::umount2(QFile::encodeName(mounts.takeLast()).constData(), MNT_DETACH);
    qunsetenv("XDG_DATA_HOME");
    // By bytes: the directory's own removal decodes names, and misses those that are not UTF-8.
    ::nftw(
        QFile::encodeName(tmp->path()).constData(),
        [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    delete tmp;
    tmp = nullptr;
}

// Makes T/mnt and puts a small tmpfs on it, which gives a second file system with a top folder of
// its own. On false nothing is added to mounts, though the folder may have been made. Mounting
// needs root, so callers skip first.
bool TestTrashCan::mountScratch()
{
    if (!QDir().mkpath(t("mnt"))
        || ::mount("tmpfs", QFile::encodeName(t("mnt")).constData(), "tmpfs", 0, "size=1m") != 0)
        return false;
    mounts << t("mnt");
    return true;
}

// The target must exist and be of the same kind as the source: folder on folder or file on file.
// MS_BIND ignores the file system type and the data, hence the null pointers.
bool TestTrashCan::bindMount(const QString &from, const QString &to)
{
    if (::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr,
                MS_BIND, nullptr)
        != 0)
        return false;
    mounts << to;
    return true;
}

// Takes the path as bytes, so that names that are not UTF-8 can be made. With O_EXCL an existing
// file is a failure and is never overwritten.
bool TestTrashCan::makeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first in the condition, so the descriptor is closed after a short write too.
    return ::close(fd) == 0 && written;
}

// Opened by descriptor because QFile takes its names as QString; AutoCloseHandle makes f close it
// on return. A file that cannot be opened gives a marker text, as an empty result would look like
// an empty file.
QByteArray TestTrashCan::readBytes(const QByteArray &path)
{
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray("(unreadable)");
    return f.readAll();
}

// lstat() does not follow links, so a link counts as present even if its target is missing. An
// error of any kind reads as absent.
bool TestTrashCan::exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The undecoded Path= value of an info file.
QByteArray TestTrashCan::pathLine(const QByteArray &infoPath)
{
    for (const QByteArray &line : readBytes(infoPath).split('\n')) {
        // mid(5) drops the five characters of "Path=". The first such line wins, and longNames()
        // does the decoding.
        if (line.startsWith("Path="))
            return line.mid(5);
    }
    return QByteArray("(no Path= line)");
}

// The names in dir as bytes, those that are not UTF-8 included.
QByteArrayList TestTrashCan::entryNames(const QByteArray &dir)
{
    QByteArrayList names;
    DIR *stream = ::opendir(dir.constData());
    // A folder that cannot be opened gives an empty list, which longNames() then sees as a wrong
    // count. Otherwise the names come in the order of readdir(), unsorted.
    if (!stream)
        return names;
    while (const struct dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(stream);
    return names;
}

// Every folder below dir (dir included) whose name starts with ".Trash" or is "Trash".
QStringList TestTrashCan::trashFoldersUnder(const QString &dir) const
{
    QStringList found;
    const TreeSnapshot tree(dir, TreeSnapshot::StatOnly);
    for (const TreeSnapshot::Entry &e : tree.entries()) {
        const QString path = dir + QLatin1Char('/') + e.name();
        // e.name() is a path below dir, so only its last part is looked at and matches at any
        // depth are found.
        const QString name = path.section(QLatin1Char('/'), -1);
        if (name.startsWith(QLatin1String(".Trash")) || name == QLatin1String("Trash"))
            found << path.mid(root.size() + 1);
    }
    // The paths are given from T down: with root "/tmp/q", "/tmp/q/mnt/.Trash-0" becomes
    // "mnt/.Trash-0", the + 1 taking the slash. So dir has to be root or lie below it.
    return found;
}

// The key=value lines below the "[Trash Info]" header; "header" holds the first line.
QMap<QString, QString> TestTrashCan::readInfo(const QString &infoPath) const
{
    QMap<QString, QString> fields;
    const QStringList lines
        = QString::fromUtf8(testutil::readFile(infoPath)).split(QLatin1Char('\n'));
    fields.insert(QStringLiteral("header"), lines.value(0));
    for (const QString &line : lines.mid(1)) {
        // Cut at the first "=", so a value may hold further ones. A line without one, or starting
        // with one, is left out, and a key that comes twice keeps its last value.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            fields.insert(line.left(eq), line.mid(eq + 1));
    }
    return fields;
}

void TestTrashCan::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // The name as it must stand in the Path= line: the space, "%", "#" and "?" become %20, %25,
    // %23 and %3F, and the umlaut becomes its two UTF-8 bytes, %C3%BC.
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain file") << "plain.txt"
                                << "file"
                                << "plain.txt";
    QTest::newRow("space, percent, hash, question mark, umlaut")
        << QStringLiteral("a b%#?\u00fc.txt") << "file"
        << "a%20b%25%23%3F%C3%BC.txt";
    QTest::newRow("folder with contents") << "folder"
                                          << "dir"
                                          << "folder";
    QTest::newRow("link, not its target") << "link"
                                          << "link"
                                          << "link";
}

// An item goes to files/, its info file names where it came from, and it can be put back.
void TestTrashCan::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, encoded);
    const QString item = t("items/sub/") + name;
    if (kind == QLatin1String("file")) {
        QVERIFY(testutil::writeFile(item, "bytes"));
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkpath(item + QStringLiteral("/inner")));
        QVERIFY(testutil::writeFile(item + QStringLiteral("/inner/f"), "bytes"));
    } else {
        // The target lies outside items/sub. If the trash followed the link, the target would go
        // and the link would stay.
        QVERIFY(testutil::writeFile(t("items/target"), "bytes"));
        QVERIFY(QFile::link(t("items/target"), item));
    }
    // DeletionDate holds whole seconds: an item trashed at 12:00:05.9 is stamped 12:00:05, earlier
    // than the moment taken just before the call. The second allowed on either side covers that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QString error;
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(item), error) == TrashCan::Moved,
             qPrintable(error));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // exists() follows links, so a link left behind with a missing target would count as gone;
    // isSymLink() catches it.
    QVERIFY(!QFileInfo::exists(item) && !QFileInfo(item).isSymLink());
    const QString trashed = t("data/Trash/files/") + name;
    const QMap<QString, QString> info
        = readInfo(t("data/Trash/info/") + name + QStringLiteral(".trashinfo"));
    QCOMPARE(info.value(QStringLiteral("header")), QStringLiteral("[Trash Info]"));
    // Only the folder goes through Qt's encoder, with "/" left as it is. The last part comes from
    // the row, so the escapes are checked against fixed text.
    const QString expectedPath = QString::fromUtf8(QUrl::toPercentEncoding(t("items/sub"), "/"))
                                 + QLatin1Char('/') + encoded;
    QCOMPARE(info.value(QStringLiteral("Path")), expectedPath);
    const QDateTime date = QDateTime::fromString(info.value(QStringLiteral("DeletionDate")),
                                                 QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    QVERIFY2(date >= before && date <= after, qPrintable(info.value("DeletionDate")));
    // The way back relies on the info file alone: its decoded Path has to be the original name,
    // and a plain rename from files/ to that name restores the item.
    const QString restored = QFile::decodeName(
        QByteArray::fromPercentEncoding(info.value(QStringLiteral("Path")).toLatin1()));
    QCOMPARE(restored, item);
    QVERIFY(QFile::rename(trashed, restored));
    // A folder is checked through the file inside it, and a link through its target, which is
    // empty for anything that is not a link.
    if (kind == QLatin1String("dir"))
        QCOMPARE(testutil::readFile(item + QStringLiteral("/inner/f")), QByteArray("bytes"));
    else if (kind == QLatin1String("link"))
        QCOMPARE(QFileInfo(item).symLinkTarget(), t("items/target"));
    else
        QCOMPARE(testutil::readFile(item), QByteArray("bytes"));
}

// A second item of the same name takes a new name in the trash; neither replaces the other.
void TestTrashCan::nameClash()
{
    QVERIFY(testutil::writeFile(t("items/x"), "first"));
    QVERIFY(testutil::writeFile(t("items/sub/x"), "second"));
    QString error;
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(t("items/x")), error) == TrashCan::Moved,
             qPrintable(error));
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(t("items/sub/x")), error) == TrashCan::Moved,
             qPrintable(error));
    QCOMPARE(testutil::readFile(t("data/Trash/files/x")), QByteArray("first"));
    // The number goes to the end of the name, and the info file follows it: files/x.2 belongs to
    // info/x.2.trashinfo, which holds the second item's own origin.
    QCOMPARE(testutil::readFile(t("data/Trash/files/x.2")), QByteArray("second"));
    QCOMPARE(readInfo(t("data/Trash/info/x.2.trashinfo")).value(QStringLiteral("Path")),
             QString::fromUtf8(QUrl::toPercentEncoding(t("items/sub/x"), "/")));
    // A third info file would be one without an item.
    QCOMPARE(QDir(t("data/Trash/info")).entryList(QDir::Files).size(), 2);
}

// A file where the data directory should be: the home trash cannot be made, nothing moves.
void TestTrashCan::noHomeTrash()
{
    // Making a folder below a plain file fails with ENOTDIR for root as well, so the test runs for
    // any user.
    QVERIFY(testutil::writeFile(t("data"), "in the way"));
    QVERIFY(testutil::writeFile(t("items/keep"), "kept"));
    QString error;
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(t("items/keep")), error), TrashCan::NotMoved);
    QCOMPARE(
        error,
        QStringLiteral("The home trash cannot be made (%1: Not a directory)").arg(t("data/Trash")));
    QCOMPARE(testutil::readFile(t("items/keep")), QByteArray("kept"));
    QCOMPARE(testutil::readFile(t("data")), QByteArray("in the way"));
}

void TestTrashCan::otherFileSystem_data()
{
    QTest::addColumn<QString>("shared");
    QTest::addColumn<QString>("trash");
    const QString uid = QString::number(::geteuid());
    // The fallback that all rows but the sticky one expect. In those the shared .Trash is missing,
    // not sticky or a link, or the user's folder in it belongs to someone else.
    const QString own = QStringLiteral(".Trash-") + uid;
    QTest::newRow("own trash") << "" << own;
    QTest::newRow("sticky shared trash") << "sticky" << QStringLiteral(".Trash/") + uid;
    QTest::newRow("shared trash that is not sticky") << "not sticky" << own;
    QTest::newRow("shared trash that is a link") << "link" << own;
    QTest::newRow("user's folder in the shared trash, of another user") << "taken" << own;
}

// On another file system the item stays there, in the trash at its top, with a relative path.
void TestTrashCan::otherFileSystem()
{
    QFETCH(QString, shared);
    QFETCH(QString, trash);
    if (::geteuid() != 0)
        QSKIP("mounting a second file system needs root");
    QVERIFY(mountScratch());
    if (!shared.isEmpty()) {
        // In the link row the real folder lies elsewhere and is sticky, so being a link is the
        // only thing that rules it out.
        const QString sharedDir = shared == QLatin1String("link") ? t("mnt/real") : t("mnt/.Trash");
        QVERIFY(QDir().mkpath(sharedDir));
        // Set explicitly, because mkpath() gives no sticky bit and is subject to the umask.
        QVERIFY(::chmod(QFile::encodeName(sharedDir).constData(),
                        shared == QLatin1String("not sticky") ? 0777 : 01777)
                == 0);
        if (shared == QLatin1String("link"))
            QVERIFY(QFile::link(sharedDir, t("mnt/.Trash")));
        const QString taken = t("mnt/.Trash/") + QString::number(::geteuid());
        if (shared == QLatin1String("taken")) {
            QVERIFY(QDir().mkpath(taken));
            // The shared folder is the same as in the sticky row; only the owner of the folder
            // inside it differs.
            QVERIFY(::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0);
        }
    }
    QVERIFY(QDir().mkpath(t("mnt/dir one")));
    QVERIFY(testutil::writeFile(t("mnt/dir one/f 1"), "on tmpfs"));
    QString error;
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(t("mnt/dir one/f 1")), error)
                 == TrashCan::Moved,
             qPrintable(error));
    const QString base = t("mnt/") + trash;
    QCOMPARE(testutil::readFile(base + QStringLiteral("/files/f 1")), QByteArray("on tmpfs"));
    // The value counts from the top of the mount, so T/mnt is no part of it: "dir one/f 1" becomes
    // "dir%20one/f%201" with its slash kept.
    QCOMPARE(readInfo(base + QStringLiteral("/info/f 1.trashinfo")).value(QStringLiteral("Path")),
             QStringLiteral("dir%20one/f%201"));
    QVERIFY(!QFileInfo::exists(t("data/Trash/files/f 1")));
    // Counts in the link row: nothing may have been made in the folder behind the link.
    QVERIFY(!QFileInfo::exists(t("mnt/real/") + QString::number(::geteuid())));
    // No row makes this folder beforehand, so 0700 is the mode the trash itself gave it, closed to
    // other users.
    QCOMPARE(testutil::modeOf(base), mode_t(0700));
}

// A file system that takes no trash leaves its item where it is and says why.
void TestTrashCan::readOnlyFileSystem()
{
    if (::geteuid() != 0)
        QSKIP("mounting a second file system needs root");
    QVERIFY(mountScratch());
    // Has to be written before the remount, after which nothing can be created here.
    QVERIFY(testutil::writeFile(t("mnt/f"), "stays"));
    QCOMPARE(::mount("tmpfs", QFile::encodeName(t("mnt")).constData(), "tmpfs",
                     MS_REMOUNT | MS_RDONLY, nullptr),
             0);
    QString error;
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(t("mnt/f")), error), TrashCan::NotMoved);
    // The 0 in ".Trash-0" can be written out because only user id 0 gets past the check at the
    // top.
    QCOMPARE(error, QStringLiteral("No trash can be made on its file system (%1: Read-only file "
                                   "system)")
                        .arg(t("mnt/.Trash-0")));
    QCOMPARE(testutil::readFile(t("mnt/f")), QByteArray("stays"));
}

void TestTrashCan::holdsItsTrash_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("error");
    // T is made by init(), after this function has run, so "." stands for it and the test puts
    // root in its place.
    QTest::newRow("the folder of the data directory") << "."
                                                      << "The trash is inside it";
    QTest::newRow("the root") << "/"
                              << "Not a path that can go to the trash";
    QTest::newRow("a relative path") << "items"
                                     << "Not a path that can go to the trash";
}

// Sending the home directory to its own trash is refused outright, and nothing moves.
void TestTrashCan::holdsItsTrash()
{
    QFETCH(QString, item);
    QFETCH(QString, error);
    const QString path = item == QLatin1String(".") ? root : item;
    QString reason;
    // Refused is the result when the item itself cannot go to a trash, here and for mount points.
    // NotMoved is the one expected when the trash folder cannot be made or used.
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(path), reason), TrashCan::Refused);
    QCOMPARE(reason, error);
    QVERIFY(QFileInfo(t("items/sub")).isDir());
}

void TestTrashCan::longNames_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArrayList>("trashed");
    // A name may have 255 bytes and ".trashinfo" takes 10 of them, which leaves 245 for the item's
    // name in the trash. With ".txt" kept that is 241 + 4. A second item gives up two more bytes
    // for its ".2": 239 + 4 + 2 = 245.
    const QByteArray n241(241, 'n');
    const QByteArray n239(239, 'n');
    const QByteArray n255 = QByteArray(251, 'n') + ".txt";
    QTest::newRow("255 bytes") << QByteArrayList{n255} << QByteArrayList{n241 + ".txt"};
    QTest::newRow("255 bytes, twice")
        << QByteArrayList{n255, n255} << QByteArrayList{n241 + ".txt", n239 + ".txt.2"};
    // 245 bytes fit uncut the first time; the clash alone brings the second down to 239.
    QTest::newRow("245 bytes, twice") << QByteArrayList{n241 + ".txt", n241 + ".txt"}
                                      << QByteArrayList{n241 + ".txt", n239 + ".txt.2"};
    // The names differ only in the ten bytes that are cut away, so they clash in the trash though
    // not before.
    QTest::newRow("two names alike up to the cut")
        << QByteArrayList{n241 + QByteArray(10, 'a') + ".txt", n241 + QByteArray(10, 'b') + ".txt"}
        << QByteArrayList{n241 + ".txt", n239 + ".txt.2"};
    const QByteArray umlaut("\xc3\xa4");
    // At two bytes each, 125 characters and ".txt" make 254 bytes. Of the 241 bytes left before
    // the ending, 120 whole characters fill 240; one byte more would split the next, so the name
    // stops at 244.
    QTest::newRow("UTF-8, cut between characters") << QByteArrayList{umlaut.repeated(125) + ".txt"}
                                                   << QByteArrayList{umlaut.repeated(120) + ".txt"};
    // A run of 0xA4 bytes is not valid UTF-8, so there is no character border to respect and all
    // 241 bytes are used.
    QTest::newRow("not UTF-8, cut at a byte") << QByteArrayList{QByteArray(251, '\xa4') + ".txt"}
                                              << QByteArrayList{QByteArray(241, '\xa4') + ".txt"};
    // 200 + 1 + 54 bytes become 200 + 1 + 44 = 245: an ending this long is shortened, not kept
    // whole as ".txt" is.
    QTest::newRow("a long ending is cut as part of the name")
        << QByteArrayList{QByteArray(200, 'x') + '.' + QByteArray(54, 'y')}
        << QByteArrayList{QByteArray(200, 'x') + '.' + QByteArray(44, 'y')};
}

// Names up to NAME_MAX go to the trash: the name there, and its info file's, are cut to fit,
// and the info file still holds the whole original path.
void TestTrashCan::longNames()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArrayList, trashed);
    QByteArrayList items;
    for (int i = 0; i < names.size(); ++i) {
        // Each item gets a folder of its own, items/0, items/1 and so on, because some rows use
        // the same name twice.
        const QByteArray dir = b("items/") + QByteArray::number(i);
        QVERIFY(::mkdir(dir.constData(), 0755) == 0);
        items << dir + '/' + names.at(i);
        // The number in the contents tells the items apart once their names have been cut.
        QVERIFY(makeFile(items.last(), "item " + QByteArray::number(i)));
        QString error;
        QVERIFY2(TrashCan::moveToTrash(items.last(), error) == TrashCan::Moved, qPrintable(error));
        QVERIFY(!exists(items.last()));
    }
    // A second loop, run when all items have moved, so that a later item replacing an earlier one
    // would show.
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(readBytes(b("data/Trash/files/") + trashed.at(i)),
                 "item " + QByteArray::number(i));
        const QByteArray line = pathLine(b("data/Trash/info/") + trashed.at(i) + ".trashinfo");
        // The whole path is compared byte for byte, including the part of the name that was cut in
        // the trash.
        QCOMPARE(QByteArray::fromPercentEncoding(line), items.at(i));
        // Bytes from 0x80 up must be percent-encoded in the info file. Without the cast a signed
        // char would make them negative, and they would pass the comparison.
        QVERIFY2(std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; }),
                 line.constData());
    }
    // As many entries as items: none lost, and none left under a further name.
    QCOMPARE(entryNames(b("data/Trash/files")).size(), names.size());
}

void TestTrashCan::folderSwapped_data()
{
    // The folder that is replaced by a link. The next two columns say where the item and its info
    // file must end up, with ".moved" in the path wherever that folder was the one renamed.
    QTest::addColumn<QString>("swapped");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("info");
    const QString uid = QString::number(::geteuid());
    QTest::newRow("files/ of the home trash") << "data/Trash/files"
                                              << "data/Trash/files.moved"
                                              << "data/Trash/info";
    QTest::newRow("info/ of the home trash") << "data/Trash/info"
                                             << "data/Trash/files"
                                             << "data/Trash/info.moved";
    QTest::newRow("the home trash") << "data/Trash"
                                    << "data/Trash.moved/files"
                                    << "data/Trash.moved/info";
    QTest::newRow("a user's folder in a shared .Trash")
        << "mnt/.Trash/" + uid << "mnt/.Trash/" + uid + ".moved/files"
        << "mnt/.Trash/" + uid + ".moved/info";
    QTest::newRow("files/ in a shared .Trash") << "mnt/.Trash/" + uid + "/files"
                                               << "mnt/.Trash/" + uid + "/files.moved"
                                               << "mnt/.Trash/" + uid + "/info";
    QTest::newRow("the own trash at a file system's top")
        << "mnt/.Trash-" + uid << "mnt/.Trash-" + uid + ".moved/files"
        << "mnt/.Trash-" + uid + ".moved/info";
}

// Someone swaps a trash folder for a link to a folder of theirs just after the trash checked it:
// the item and its info file still go to the folder that was checked, and nothing reaches theirs.
void TestTrashCan::folderSwapped()
{
    QFETCH(QString, swapped);
    QFETCH(QString, files);
    QFETCH(QString, info);
    // The folder that holds both the item and the decoy. They have to be on the file system of the
    // trash under test: across file systems a rename into the decoy would fail, and following the
    // link would go unnoticed.
    QString base = QStringLiteral("items");
    if (swapped.startsWith(QLatin1String("mnt/"))) {
        if (::geteuid() != 0)
            QSKIP(
                "a trash at the top of another file system needs a mount, and mounting needs root");
        QVERIFY(mountScratch());
        if (swapped.startsWith(QLatin1String("mnt/.Trash/"))) {
            QVERIFY(QDir().mkpath(t("mnt/.Trash")));
            // Sticky, because the trash uses a shared .Trash only then, as otherFileSystem()
            // checks.
            QVERIFY(::chmod(b("mnt/.Trash").constData(), 01777) == 0);
        }
        base = QStringLiteral("mnt");
    }
    const QString decoy = t(base + QStringLiteral("/decoy"));
    // The decoy has files/ and info/ of its own, so a trash that looked its path up again through
    // the link would find what it needs there.
    QVERIFY(QDir().mkpath(decoy + QStringLiteral("/files")));
    QVERIFY(QDir().mkpath(decoy + QStringLiteral("/info")));
    const QString item = t(base + QStringLiteral("/victim"));
    QVERIFY(testutil::writeFile(item, "mine"));
    bool bSwapped = false;
    // Captures locals by reference, so it may be called only while this test runs. A failed
    // QVERIFY inside returns from the lambda alone, but still fails the test.
    gOnFolderChecked = [&](const QByteArray &folder) {
        // Acts once, on the row's folder only. A second run would meet the link where the folder
        // had been, and its rename to the taken ".moved" name would fail.
        if (bSwapped || folder != b(swapped))
            return;
        bSwapped = true;
        // The checked folder lives on under ".moved", while its old path now leads to the decoy. A
        // descriptor opened before the swap still refers to the checked folder; a fresh lookup of
        // the path does not.
        QVERIFY(::rename(folder.constData(), (folder + ".moved").constData()) == 0);
        QVERIFY(::symlink(QFile::encodeName(decoy).constData(), folder.constData()) == 0);
    };
    QString error;
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(item), error) == TrashCan::Moved,
             qPrintable(error));
    // Without this a row would pass when the hook never saw its folder and nothing was swapped.
    QVERIFY(bSwapped);
    QVERIFY(!QFileInfo::exists(item));
    QCOMPARE(testutil::readFile(t(files + QStringLiteral("/victim"))), QByteArray("mine"));
    // Path is absolute in the home trash and relative in the trash of a mount, so the rows share
    // only its end.
    QVERIFY(readInfo(t(info + QStringLiteral("/victim.trashinfo")))
                .value(QStringLiteral("Path"))
                .endsWith(QLatin1String("victim")));
    // Hidden and system entries are included, so a dot file or a dangling link would be seen too.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Catches the rows that swap files/ or info/ alone: whatever followed the link there would
    // land directly in the decoy.
    QCOMPARE(QDir(decoy).entryList(all), QStringList({"files", "info"}));
    QCOMPARE(QDir(decoy + QStringLiteral("/files")).entryList(all), QStringList());
    QCOMPARE(QDir(decoy + QStringLiteral("/info")).entryList(all), QStringList());
}

void TestTrashCan::mountPoint_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a tmpfs mounted below the home file system") << "tmpfs";
    QTest::newRow("a folder bound onto a folder of the same file system") << "folder";
    QTest::newRow("a file bound onto a file") << "file";
}

// A mount point cannot be renamed, and its own file system's trash would be inside it: it is
// refused before any trash is made, and stays mounted.
void TestTrashCan::mountPoint()
{
    QFETCH(QString, kind);
    if (::geteuid() != 0)
        QSKIP("making a mount point needs root");
    QString item;
    QString inside;
    if (kind == QLatin1String("tmpfs")) {
        QVERIFY(mountScratch());
        item = t("mnt");
        inside = t("mnt/inside");
        QVERIFY(testutil::writeFile(inside, "inside"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(t("bindsrc")));
        QVERIFY(testutil::writeFile(t("bindsrc/inside"), "inside"));
        QVERIFY(QDir().mkpath(t("items/bound")));
        item = t("items/bound");
        QVERIFY(bindMount(t("bindsrc"), item));
        inside = item + QStringLiteral("/inside");
    } else {
        QVERIFY(testutil::writeFile(t("bindsrc.txt"), "inside"));
        // A file can be bound only onto an existing file, so an empty one is made for it.
        QVERIFY(testutil::writeFile(t("items/bound.txt"), ""));
        // Here the mount point is itself the file to read back.
        item = inside = t("items/bound.txt");
        QVERIFY(bindMount(t("bindsrc.txt"), item));
    }
    QString error;
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(item), error), TrashCan::Refused);
    QCOMPARE(error, QStringLiteral("It is a mount point"));
    // What lies beneath each mount is empty, so reading "inside" shows that the mount is still in
    // place.
    QCOMPARE(testutil::readFile(inside), QByteArray("inside"));
    QCOMPARE(trashFoldersUnder(root), QStringList());
    // Not even the data directory was made, which the home trash would have needed.
    QVERIFY(!QFileInfo::exists(t("data")));
}

// A file below a bind mount of the home file system goes to the trash at that mount's top: no
// rename crosses from one mount to another, even of one file system.
void TestTrashCan::insideBindMount()
{
    if (::geteuid() != 0)
        QSKIP("a bind mount needs root");
    // Made in the source folder and reached through the mount as items/bound/dir.
    QVERIFY(QDir().mkpath(t("bindsrc/dir")));
    QVERIFY(QDir().mkpath(t("items/bound")));
    QVERIFY(bindMount(t("bindsrc"), t("items/bound")));
    QVERIFY(testutil::writeFile(t("items/bound/dir/f"), "bound"));
    QString error;
    QVERIFY2(TrashCan::moveToTrash(b("items/bound/dir/f"), error) == TrashCan::Moved,
             qPrintable(error));
    const QString trash = t("items/bound/.Trash-") + QString::number(::geteuid());
    QCOMPARE(testutil::readFile(trash + QStringLiteral("/files/f")), QByteArray("bound"));
    // The path counts from the top of the bind mount, dir/f, and not from T.
    QCOMPARE(readInfo(trash + QStringLiteral("/info/f.trashinfo")).value(QStringLiteral("Path")),
             QStringLiteral("dir/f"));
    QVERIFY(!QFileInfo::exists(t("items/bound/dir/f")));
    QVERIFY(!QFileInfo::exists(t("data/Trash/files/f")));
}

void TestTrashCan::unsafeFolder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    // The %1 stays open here; the test fills in the full path of the row's folder.
    const QString other = QStringLiteral("The trash folder belongs to another user:\n%1");
    const QString changeable
        = QStringLiteral("The trash folder can be changed by other users:\n%1");
    // The decoy behind the link is a real folder, yet the expected text is that of ENOTDIR: the
    // link itself is judged, not what it points to.
    const QString link = QStringLiteral("The home trash cannot be made (%1: Not a directory)");
    const QString own = QStringLiteral("mnt/.Trash-") + QString::number(::geteuid());
    QTest::newRow("home trash of another user") << "chown"
                                                << "data/Trash" << other;
    QTest::newRow("files/ of another user") << "chown"
                                            << "data/Trash/files" << other;
    QTest::newRow("home trash that every user can change") << "chmod 0777"
                                                           << "data/Trash" << changeable;
    QTest::newRow("info/ that its group can change") << "chmod 0770"
                                                     << "data/Trash/info" << changeable;
    QTest::newRow("home trash that is a link") << "link"
                                               << "data/Trash" << link;
    QTest::newRow("files/ that is a link") << "link"
                                           << "data/Trash/files" << link;
    QTest::newRow("own trash on another file system, of another user") << "chown" << own << other;
}

// A trash folder that someone else owns, may change or has put a link in place of takes nothing,
// and says which folder and why.
void TestTrashCan::unsafeFolder()
{
    QFETCH(QString, action);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    if (action == QLatin1String("chown") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    // The trash that the row's folder belongs to: the first two parts of a path such as
    // "mnt/.Trash-0", otherwise data/Trash, also when the folder is its files/ or info/.
    const QString trash = folder.startsWith(QLatin1String("mnt/")) ? folder.section('/', 0, 1)
                                                                   : QStringLiteral("data/Trash");
    if (trash.startsWith(QLatin1String("mnt/")))
        QVERIFY(mountScratch());
    // The item lies on the same file system as that trash, so that this is the trash tried for it.
    const QString item = t(trash.startsWith(QLatin1String("mnt/")) ? "mnt/keep" : "items/keep");
    // All three folders are first made with mode 0700 and the user's own, so the one change below
    // is the only thing out of order.
    for (const QString &dir : {trash, trash + QStringLiteral("/files"), trash + "/info"}) {
        QVERIFY(QDir().mkpath(t(dir)));
        QVERIFY(::chmod(QFile::encodeName(t(dir)).constData(), 0700) == 0);
    }
    QVERIFY(QDir().mkpath(t("decoy")));
    const QByteArray target = b(folder);
    if (action == QLatin1String("chown")) {
        // Only root gets here, and root could normally still write to the folder, so the refusal
        // has to come from looking at its owner and not from a failing call.
        QVERIFY(::chown(target.constData(), 65534, 65534) == 0);
    } else if (action.startsWith(QLatin1String("chmod "))) {
        // mid(6) skips "chmod " and base 8 reads the digits as a mode: "0770" becomes 504, which
        // is 0770 in octal.
        QVERIFY(::chmod(target.constData(), mode_t(action.mid(6).toUInt(nullptr, 8))) == 0);
    } else {
        // The folder has to go first, because symlink() fails on a name that exists.
        QVERIFY(QDir(t(folder)).removeRecursively());
        QVERIFY(::symlink(b("decoy").constData(), target.constData()) == 0);
    }
    QVERIFY(testutil::writeFile(item, "kept"));
    QString error;
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(item), error), TrashCan::NotMoved);
    // The message must name the very folder that was changed, files/ or info/ included, not just
    // the trash above it.
    QCOMPARE(error, message.arg(t(folder)));
    QCOMPARE(testutil::readFile(item), QByteArray("kept"));
    // Matters in the link rows: nothing may have been written through the link.
    QCOMPARE(QDir(t("decoy")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// This main makes a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestTrashCan)
#include "tst_trashcan.moc"
