#include <sys/mount.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "fileutil.h"
#include "trashcan.h"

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

private:
    QString t(const QString &name) const { return root + QLatin1Char('/') + name; }
    bool mountScratch();
    QMap<QString, QString> readInfo(const QString &infoPath) const;

    QTemporaryDir *tmp = nullptr;
    QString root;
    bool bMounted = false;
};

void TestTrashCan::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    root = QFileInfo(tmp->path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(t("items/sub")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(t("data")));
}

void TestTrashCan::cleanup()
{
    if (bMounted)
        ::umount2(QFile::encodeName(t("mnt")).constData(), MNT_DETACH);
    bMounted = false;
    qunsetenv("XDG_DATA_HOME");
    delete tmp;
    tmp = nullptr;
}

bool TestTrashCan::mountScratch()
{
    if (!QDir().mkpath(t("mnt")))
        return false;
    bMounted
        = ::mount("tmpfs", QFile::encodeName(t("mnt")).constData(), "tmpfs", 0, "size=1m") == 0;
    return bMounted;
}

// The key=value lines below the "[Trash Info]" header; "header" holds the first line.
QMap<QString, QString> TestTrashCan::readInfo(const QString &infoPath) const
{
    QMap<QString, QString> fields;
    const QStringList lines
        = QString::fromUtf8(testutil::readFile(infoPath)).split(QLatin1Char('\n'));
    fields.insert(QStringLiteral("header"), lines.value(0));
    for (const QString &line : lines.mid(1)) {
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
        QVERIFY(testutil::writeFile(t("items/target"), "bytes"));
        QVERIFY(QFile::link(t("items/target"), item));
    }
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QString error;
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(item), error) == TrashCan::Moved,
             qPrintable(error));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(!QFileInfo::exists(item) && !QFileInfo(item).isSymLink());
    const QString trashed = t("data/Trash/files/") + name;
    const QMap<QString, QString> info
        = readInfo(t("data/Trash/info/") + name + QStringLiteral(".trashinfo"));
    QCOMPARE(info.value(QStringLiteral("header")), QStringLiteral("[Trash Info]"));
    const QString expectedPath = QString::fromUtf8(QUrl::toPercentEncoding(t("items/sub"), "/"))
                                 + QLatin1Char('/') + encoded;
    QCOMPARE(info.value(QStringLiteral("Path")), expectedPath);
    const QDateTime date = QDateTime::fromString(info.value(QStringLiteral("DeletionDate")),
                                                 QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    QVERIFY2(date >= before && date <= after, qPrintable(info.value("DeletionDate")));
    const QString restored = QFile::decodeName(
        QByteArray::fromPercentEncoding(info.value(QStringLiteral("Path")).toLatin1()));
    QCOMPARE(restored, item);
    QVERIFY(QFile::rename(trashed, restored));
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
    QCOMPARE(testutil::readFile(t("data/Trash/files/x.2")), QByteArray("second"));
    QCOMPARE(readInfo(t("data/Trash/info/x.2.trashinfo")).value(QStringLiteral("Path")),
             QString::fromUtf8(QUrl::toPercentEncoding(t("items/sub/x"), "/")));
    QCOMPARE(QDir(t("data/Trash/info")).entryList(QDir::Files).size(), 2);
}

// A file where the data directory should be: the home trash cannot be made, nothing moves.
void TestTrashCan::noHomeTrash()
{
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
    QTest::addColumn<bool>("sharedTrash");
    QTest::addColumn<QString>("trash");
    const QString uid = QString::number(::geteuid());
    QTest::newRow("own trash") << false << QStringLiteral(".Trash-") + uid;
    QTest::newRow("sticky shared trash") << true << QStringLiteral(".Trash/") + uid;
}

// On another file system the item stays there, in the trash at its top, with a relative path.
void TestTrashCan::otherFileSystem()
{
    QFETCH(bool, sharedTrash);
    QFETCH(QString, trash);
    if (::geteuid() != 0)
        QSKIP("mounting a second file system needs root");
    QVERIFY(mountScratch());
    if (sharedTrash) {
        QVERIFY(QDir().mkpath(t("mnt/.Trash")));
        QVERIFY(::chmod(QFile::encodeName(t("mnt/.Trash")).constData(), 01777) == 0);
    }
    QVERIFY(QDir().mkpath(t("mnt/dir one")));
    QVERIFY(testutil::writeFile(t("mnt/dir one/f 1"), "on tmpfs"));
    QString error;
    QVERIFY2(TrashCan::moveToTrash(QFile::encodeName(t("mnt/dir one/f 1")), error)
                 == TrashCan::Moved,
             qPrintable(error));
    const QString base = t("mnt/") + trash;
    QCOMPARE(testutil::readFile(base + QStringLiteral("/files/f 1")), QByteArray("on tmpfs"));
    QCOMPARE(readInfo(base + QStringLiteral("/info/f 1.trashinfo")).value(QStringLiteral("Path")),
             QStringLiteral("dir%20one/f%201"));
    QVERIFY(!QFileInfo::exists(t("data/Trash/files/f 1")));
    QCOMPARE(testutil::modeOf(base), mode_t(0700));
}

// A file system that takes no trash leaves its item where it is and says why.
void TestTrashCan::readOnlyFileSystem()
{
    if (::geteuid() != 0)
        QSKIP("mounting a second file system needs root");
    QVERIFY(mountScratch());
    QVERIFY(testutil::writeFile(t("mnt/f"), "stays"));
    QCOMPARE(::mount("tmpfs", QFile::encodeName(t("mnt")).constData(), "tmpfs",
                     MS_REMOUNT | MS_RDONLY, nullptr),
             0);
    QString error;
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(t("mnt/f")), error), TrashCan::NotMoved);
    QCOMPARE(error, QStringLiteral("No trash can be made on its file system (%1: Read-only file "
                                   "system)")
                        .arg(t("mnt/.Trash-0")));
    QCOMPARE(testutil::readFile(t("mnt/f")), QByteArray("stays"));
}

void TestTrashCan::holdsItsTrash_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("error");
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
    QCOMPARE(TrashCan::moveToTrash(QFile::encodeName(path), reason), TrashCan::Refused);
    QCOMPARE(reason, error);
    QVERIFY(QFileInfo(t("items/sub")).isDir());
}

QTEST_GUILESS_MAIN(TestTrashCan)
#include "tst_trashcan.moc"
