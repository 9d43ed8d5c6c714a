// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "dialogfilesize.h"
#include "testutil.h"
#include "treeutil.h"

namespace {

// What the dialog shows once it is done.
struct Shown
{
    // The order of the fields matters: readShown() fills this struct by position, and as the six
    // have the same type, a field moved here without the matching move there would still compile
    // and put one label's text under another name.
    QString path;
    QString device;
    QString folders;
    QString files;
    QString bytes;
    // Empty while the count runs and after it ends normally, "Cancelled..." once Cancel was
    // pressed. It comes from the label whose object name is plain "label".
    QString status;
};

// Uses a fixed English locale, so the expected text has commas whatever locale the test machine
// runs in: 1234567890 gives "1,234,567,890".
QString english(qint64 value)
{
    return QLocale(QLocale::English, QLocale::AnyCountry).toString(value);
}

QString labelText(QWidget *dialog, const char *name)
{
    // A label that is not found yields a marker such as "<no label_Files>", so a renamed widget
    // shows up as a readable mismatch and not as a null dereference.
    auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QString buttonText(QWidget *dialog)
{
    // Found by object name because the text changes from "Cancel" to "&OK" when counting ends or
    // is cancelled, and that change is what the tests watch for. A missing button gives an empty
    // string, which matches neither.
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("pushButton"));
    return button ? button->text() : QString();
}

Shown readShown(QWidget *dialog)
{
    return Shown{labelText(dialog, "label_Path"),    labelText(dialog, "label_Device"),
                 labelText(dialog, "label_Folders"), labelText(dialog, "label_Files"),
                 labelText(dialog, "label_Bytes"),   labelText(dialog, "label")};
}

// Size of an entry as the file system reports it, following links.
qint64 statSize(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// The bytes of a chain of directories "d" below root, root included, and of the file at its
// bottom, each looked at through the descriptor of the level above.
qint64 chainBytes(const QString &root)
{
    // Steps down one name at a time because the full path of a deep chain cannot be passed to the
    // kernel: 100,000 levels of "/d" are 200,000 characters, while Linux accepts paths of up to
    // 4096 bytes.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    qint64 llBytes = 0;
    struct stat st;
    while (fd >= 0 && ::fstat(fd, &st) == 0) {
        llBytes += st.st_size;
        // The next level is found relative to the current one, so it is opened before the current
        // one is closed. At the bottom there is no "d": next is -1, the size of "f" is added and
        // the loop ends. With two levels below root the sum is three directories plus one file.
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (next < 0 && ::fstatat(fd, "f", &st, 0) == 0)
            llBytes += st.st_size;
        ::close(fd);
        fd = next;
    }
    return llBytes;
}

QString shellOutput(const QString &command)
{
    // Waits up to 60 seconds and returns standard output. Trimming removes the final newline, so a
    // single number converts directly and a list split on newlines has no empty last item.
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Binding is what creates the entry in the file system. It stays after the descriptor is closed,
// which leaves a socket file with no listener.
bool makeSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must fit together with its terminating zero, which comes from the zeroed struct, as
    // only the name's own bytes are copied. With the 108 bytes of sun_path on Linux, 107 is the
    // longest name accepted.
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound
        = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Unmounts what a test mounted, also when a check fails half-way.
struct Mounts
{
    QStringList points;
    ~Mounts()
    {
        // Goes backwards because a later mount can lie inside an earlier one: "top/mnt" has to go
        // before "top". MNT_DETACH takes a mount off the tree even while something still uses it.
        // The object is local to the test, so this happens before cleanup() deletes the directory.
        for (int i = points.size() - 1; i >= 0; --i)
            ::umount2(QFile::encodeName(points.at(i)).constData(), MNT_DETACH);
    }
    bool mount(const QString &source, const QString &target, const char *type, unsigned long flags)
    {
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(),
                    type, flags, nullptr)
            != 0)
            return false;
        points << target;
        return true;
    }
};

} // namespace

Q_DECLARE_METATYPE(Shown)

// Runs the disk usage dialog modally as the dispatcher does (new, exec, delete) on trees built in
// a temporary directory, and reads the totals from its labels.
class TestDialogFileSize : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the test slots in the order declared. A slot ending in "_data" fills the table
    // for its namesake, which then runs once per row, with init() and cleanup() around each row.
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void totals_data();
    void totals();
    void byteGrouping();
    void noRecursePattern_data();
    void noRecursePattern();
    void mountPoints_data();
    void mountPoints();
    void linkCycles();
    void deepTrees_data();
    void deepTrees();
    void liveTotalsCancelThenOk();
    void closeWhileCounting_data();
    void closeWhileCounting();
    void matchesFind();
    void undecodableNamesMatchFind();

private:
    QString at(const QString &relative) const;
    void build(const QStringList &layout);
    void buildEndlessTree();
    Shown runToEnd(const QString &path);
    // Lives for one row: init() creates it and cleanup() deletes it with its contents. The "_data"
    // slots run before init() and must not use it.
    QScopedPointer<QTemporaryDir> dir;
};

void TestDialogFileSize::initTestCase()
{
    testutil::installQuietHandler();
}

void TestDialogFileSize::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    // The exclusion pattern is a global that noRecursePattern() sets and does not restore.
    // Clearing it here keeps the pattern of one row out of the next.
    gsNoRecurse = QString();
}

void TestDialogFileSize::cleanup()
{
    dir.reset();
}

QString TestDialogFileSize::at(const QString &relative) const
{
    // An empty name means the temporary directory itself. Other names must be relative, since
    // QTemporaryDir::filePath() returns an empty string for an absolute path.
    return relative.isEmpty() ? dir->path() : dir->filePath(relative);
}

// One entry per item: "f NAME SIZE", "d NAME", "l NAME TARGET", "p NAME" (pipe), "s NAME".
void TestDialogFileSize::build(const QStringList &layout)
{
    // Items are created in the order given, so a file needs its directory earlier in the list; "d
    // a/b/c" also makes the missing parents. Names cannot contain blanks, which separate the
    // words. A failed check leaves just this function: the row is marked failed, but the caller
    // goes on.
    for (const QString &item : layout) {
        const QStringList words = item.split(QLatin1Char(' '));
        const QString path = at(words.at(1));
        const QByteArray native = QFile::encodeName(path);
        const QChar kind = words.at(0).at(0);
        if (kind == QLatin1Char('f'))
            QVERIFY(testutil::writeFile(path, QByteArray(words.at(2).toInt(), 'x')));
        else if (kind == QLatin1Char('d'))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1Char('l'))
            QCOMPARE(::symlink(QFile::encodeName(words.at(2)).constData(), native.constData()), 0);
        else if (kind == QLatin1Char('p'))
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        else if (kind == QLatin1Char('s'))
            QVERIFY(makeSocket(path));
    }
}

// Each level holds two links to the next level down: 2^40 paths with no cycle among them, a walk
// that cannot end while a test waits.
void TestDialogFileSize::buildEndlessTree()
{
    // The levels lie side by side as l0 to l39, so on disk there are just 40 directories, 40 files
    // and 78 links, quick to build and delete. The number of paths comes from following the links.
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        const QString level = at(QStringLiteral("l%1").arg(i));
        QVERIFY(QDir().mkpath(level));
        QVERIFY(testutil::writeFile(level + QStringLiteral("/file"), QByteArray(10, 'x')));
        // The last level gets no links, so there is no cycle whose detection could end the walk
        // early. Links are made before the directory they point at, which a symbolic link allows.
        if (i + 1 < levels) {
            const QString next = at(QStringLiteral("l%1").arg(i + 1));
            QVERIFY(QFile::link(next, level + QStringLiteral("/x")));
            QVERIFY(QFile::link(next, level + QStringLiteral("/y")));
        }
    }
}

// Opens the dialog on path, waits for the count to finish and returns the label texts. The
// callback has to be registered before exec(), which blocks until the dialog closes, and it is the
// callback that closes it. If a check inside it fails, the strings stay empty and the caller's
// comparisons of the totals fail too.
Shown TestDialogFileSize::runToEnd(const QString &path)
{
    Shown shown;
    BoxAnswerer::whenModal([&](QWidget *w) {
        // "&OK" appears when the walk is over, so the labels read next hold final totals. Thirty
        // seconds instead of QtTest's default five leave room for the tree of 100,000 levels.
        QTRY_COMPARE_WITH_TIMEOUT(buttonText(w), QStringLiteral("&OK"), 30000);
        shown = readShown(w);
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("OK")));
    });
    QScopedPointer<DialogFileSize> dialog(new DialogFileSize(nullptr, QFile::encodeName(path)));
    dialog->exec();
    return shown;
}

void TestDialogFileSize::form()
{
    QScopedPointer<DialogFileSize> dialog(
        new DialogFileSize(nullptr, QFile::encodeName(at(QString()))));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Disk Usage"));
    QCOMPARE(dialog->size(), QSize(600, 356));
    QVERIFY(!dialog->parentWidget());
    auto *box = dialog->findChild<QGroupBox *>(QStringLiteral("groupBox"));
    QVERIFY(box);
    QCOMPARE(box->title(), QStringLiteral("Directory Statistics:"));
    QCOMPARE(box->styleSheet(),
             QStringLiteral("QGroupBox {border: 2px solid gray;  border-radius: 9px; margin-top: "
                            "0.5em; }\nQGroupBox::title {subcontrol-origin: margin; left: 30px; "
                            "padding: 0 3px 0 3px; }"));
    // The captions are searched from the group box and not from the dialog, so the test also fails
    // if one of them is moved out of the frame.
    QCOMPARE(labelText(box, "label_5"), QStringLiteral("Folders:"));
    QCOMPARE(labelText(box, "label_6"), QStringLiteral("Files:"));
    QCOMPARE(labelText(box, "label_7"), QStringLiteral("Bytes:"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label"))->styleSheet(),
             QStringLiteral("color: red;"));
    QCOMPARE(labelText(dialog.data(), "label"), QString());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label_Bytes"))->geometry(),
             QRect(150, 230, 381, 22));
}

void TestDialogFileSize::totals_data()
{
    // fileBytes is the part of the total known in advance. Directory sizes differ between file
    // systems, so dirEntries names the directories and totals() adds their sizes at run time. A
    // measured directory itself is in neither number.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("fileBytes");
    // Entries whose size the file system reports for a directory (or a link to one).
    QTest::addColumn<QStringList>("dirEntries");

    QTest::newRow("a regular file")
        << QStringList{"f a 1000"} << "a" << 0 << 1 << 1000 << QStringList();
    QTest::newRow("two files and an empty directory")
        << QStringList{"f a 1000", "f b 24", "d sub"} << "" << 1 << 2 << 1024 << QStringList{"sub"};
    QTest::newRow("hidden file and directory")
        << QStringList{"f .h 5", "d .hd", "f .hd/x 7"} << "" << 1 << 2 << 12 << QStringList{".hd"};
    QTest::newRow("nested directories") << QStringList{"d a/b/c", "f a/b/c/z 77", "f a/y 3"} << ""
                                        << 3 << 2 << 80 << QStringList{"a", "a/b", "a/b/c"};
    // The files are t (100), dir/in (3), lf (100 again) and ld/in (3 again): 4 files, 206 bytes.
    // The folders are dir and ld, so the size of dir is added twice.
    QTest::newRow("links to a file and a directory are followed, a dangling one is left out")
        << QStringList{"f t 100", "d dir", "f dir/in 3", "l lf t", "l ld dir", "l bad nowhere"}
        << "" << 2 << 4 << 206 << QStringList{"dir", "ld"};
    // The files are x with 1 byte and lfifo, which counts as a file of 0 bytes although it leads
    // to a pipe.
    QTest::newRow("pipes and sockets left out, a link to a pipe kept")
        << QStringList{"p fifo", "s sock", "l lfifo fifo", "f x 1"} << "" << 0 << 2 << 1
        << QStringList();
    // The link given as the starting point is followed but not counted, hence no folder.
    QTest::newRow("the measured path is a link to a directory")
        << QStringList{"d real", "f real/x 9", "l link real"} << "link" << 0 << 1 << 9
        << QStringList();
    QTest::newRow("a path that does not exist")
        << QStringList() << "missing" << 0 << 0 << 0 << QStringList();
}

void TestDialogFileSize::totals()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, measured);
    QFETCH(int, folders);
    QFETCH(int, files);
    QFETCH(int, fileBytes);
    QFETCH(QStringList, dirEntries);
    build(layout);
    // Sizes are read after build(), since a directory's size can change as entries are added to
    // it.
    qint64 bytes = fileBytes;
    for (const QString &entry : dirEntries)
        bytes += statSize(at(entry));

    const QString path = at(measured);
    const Shown shown = runToEnd(path);
    QCOMPARE(shown.path, path);
    QCOMPARE(shown.folders, english(folders));
    QCOMPARE(shown.files, english(files));
    QCOMPARE(shown.bytes, english(bytes));
    QCOMPARE(shown.status, QString());
    if (QFileInfo::exists(path)) {
        const QString source
            = shellOutput(QStringLiteral("df --output=source '%1' | tail -n 1").arg(path));
        QCOMPARE(shown.device, QStringLiteral("On device: ") + source);
    } else {
        QCOMPARE(shown.device, QStringLiteral("On device: "));
    }
}

void TestDialogFileSize::byteGrouping()
{
    const QString path = at(QStringLiteral("sparse"));
    QVERIFY(testutil::writeFile(path, QByteArray()));
    // Growing an empty file makes it sparse: it reports 1,234,567,890 bytes while hardly using the
    // disk. The row therefore also shows that file lengths are added up, not occupied blocks.
    QVERIFY(QFile::resize(path, 1234567890));
    const Shown shown = runToEnd(path);
    QCOMPARE(shown.folders, QStringLiteral("0"));
    QCOMPARE(shown.files, QStringLiteral("1"));
    QCOMPARE(shown.bytes, QStringLiteral("1,234,567,890"));

    const Shown parent = runToEnd(at(QString()));
    QCOMPARE(parent.bytes, QStringLiteral("1,234,567,890"));
}

void TestDialogFileSize::noRecursePattern_data()
{
    // DIR stands for the escaped path of the fixture.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("fileBytes");
    QTest::addColumn<QStringList>("dirEntries");

    // The tree built by noRecursePattern() has these four folders and four files of 10, 20, 30 and
    // 40 bytes, 100 in total. Rows that exclude nothing expect just that.
    const QStringList all{"a", "Skip.Me", "Skip.Me/inner", "b"};
    QTest::newRow("no norecurse line: nothing excluded") << QString() << 4 << 4 << 100 << all;
    QTest::newRow("empty pattern: nothing excluded") << QStringLiteral("") << 4 << 4 << 100 << all;
    QTest::newRow("invalid pattern: nothing excluded") << "(unclosed" << 4 << 4 << 100 << all;
    // A folder that matches is still counted with its own size, but not entered. Skip.Me stays,
    // while g (20), inner and h (30) drop out: 3 folders, 2 files and 10 + 40 = 50 bytes.
    QTest::newRow("other letter case, anywhere in the path")
        << "skip\\.me" << 3 << 2 << 50 << QStringList{"a", "Skip.Me", "b"};
    QTest::newRow("anchored on the full path") << "^DIR/b$" << 4 << 3 << 60 << all;
    // The measured directory is not counted itself, so when it matches and is not entered, the
    // totals are zero.
    QTest::newRow("the measured directory itself") << "^DIR$" << 0 << 0 << 0 << QStringList();
    QTest::newRow("alternatives as in a typical line")
        << "/(proc|inner)(/|$)" << 4 << 3 << 70 << all;
}

void TestDialogFileSize::noRecursePattern()
{
    QFETCH(QString, pattern);
    QFETCH(int, folders);
    QFETCH(int, files);
    QFETCH(int, fileBytes);
    QFETCH(QStringList, dirEntries);
    build({"d a", "f a/f 10", "d Skip.Me/inner", "f Skip.Me/g 20", "f Skip.Me/inner/h 30", "d b",
           "f b/k 40"});
    // Has to be set before runToEnd() creates the dialog, because the walk starts in its
    // constructor.
    gsNoRecurse = pattern;
    // The real path is filled in here because the table is built before init() creates the
    // directory. Escaping makes characters such as "." in the path stand for themselves.
    gsNoRecurse.replace(QStringLiteral("DIR"), QRegularExpression::escape(dir->path()));
    qint64 bytes = fileBytes;
    for (const QString &entry : dirEntries)
        bytes += statSize(at(entry));

    const Shown shown = runToEnd(dir->path());
    QCOMPARE(shown.folders, english(folders));
    QCOMPARE(shown.files, english(files));
    QCOMPARE(shown.bytes, english(bytes));
}

void TestDialogFileSize::mountPoints_data()
{
    QTest::addColumn<QString>("outerType"); // what the measured directory is on
    QTest::addColumn<QString>("innerType"); // what is mounted at "mnt" below it
    QTest::addColumn<bool>("entered");

    QTest::newRow("tmpfs below a directory of the disk") << ""
                                                         << "tmpfs" << false;
    // Both sides are tmpfs, yet each mount is a file system of its own with its own device number,
    // so the inner one is not entered. Comparing the types would not tell them apart.
    QTest::newRow("tmpfs below another tmpfs") << "tmpfs"
                                               << "tmpfs" << false;
    QTest::newRow("bind mount of the same file system") << ""
                                                        << "bind" << true;
}

void TestDialogFileSize::mountPoints()
{
    QFETCH(QString, outerType);
    QFETCH(QString, innerType);
    QFETCH(bool, entered);
    if (::geteuid() != 0)
        QSKIP("mounting needs root");
    Mounts mounts;
    const QString top = at(QStringLiteral("top"));
    QVERIFY(QDir().mkpath(top));
    // The outer mount comes before "mnt" and "beside" are created, or it would cover them.
    if (!outerType.isEmpty() && !mounts.mount(outerType, top, "tmpfs", 0))
        QSKIP(
            qPrintable(QStringLiteral("cannot mount: ") + QString::fromLocal8Bit(strerror(errno))));
    const QString mnt = top + QStringLiteral("/mnt");
    QVERIFY(QDir().mkpath(mnt));
    QVERIFY(testutil::writeFile(top + QStringLiteral("/beside"), QByteArray(5, 'x')));
    const QString source = at(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(source));
    const bool bind = innerType == QLatin1String("bind");
    // For a bind mount the source is a directory and the type is ignored; for tmpfs the source is
    // just a name. Where even root may not mount, as in many containers, the row is skipped.
    if (!mounts.mount(bind ? source : innerType, mnt, bind ? nullptr : "tmpfs", bind ? MS_BIND : 0))
        QSKIP(
            qPrintable(QStringLiteral("cannot mount: ") + QString::fromLocal8Bit(strerror(errno))));
    // Written after mounting, so these entries land in the mounted file system. With the bind
    // mount they end up in "elsewhere", which lies outside top and is reached through mnt alone.
    QVERIFY(QDir().mkpath(mnt + QStringLiteral("/sub")));
    QVERIFY(testutil::writeFile(mnt + QStringLiteral("/sub/inside"), QByteArray(1000, 'x')));

    const Shown shown = runToEnd(top);
    // The mount covers the directory made earlier, so this is the size of the mounted root. mnt
    // counts as a folder whether or not it is entered.
    const qint64 outside = 5 + statSize(mnt);
    const qint64 inside = statSize(mnt + QStringLiteral("/sub")) + 1000;
    QCOMPARE(shown.folders, english(entered ? 2 : 1));
    QCOMPARE(shown.files, english(entered ? 2 : 1));
    QCOMPARE(shown.bytes, english(entered ? outside + inside : outside));
}

// Links back to the directory itself and to ancestors are counted as folders but not entered,
// so the walk ends; a link to a sibling is still walked.
void TestDialogFileSize::linkCycles()
{
    build({"d a/deeper", "f a/f 10", "l a/up ..", "l self .", "l a/deeper/back ../..",
           "l sibling a/deeper"});
    const qint64 top = statSize(at(QString()));
    const qint64 deeper = statSize(at(QStringLiteral("a/deeper")));
    const Shown shown = runToEnd(dir->path());
    // a, a/deeper, a/up, self, a/deeper/back, sibling, sibling/back
    QCOMPARE(shown.folders, english(7));
    QCOMPARE(shown.files, english(1));
    // top is added four times, for a/up, self, a/deeper/back and sibling/back. a/deeper is added
    // as itself and as sibling, and f is reached once.
    QCOMPARE(shown.bytes, english(statSize(at(QStringLiteral("a"))) + 2 * deeper + 10 + 4 * top));
}

// Folders far deeper than any path, and a chain below a link that the walk enters below the top,
// whose ".." is elsewhere: counted whole, the chain through the link as often as it is reached.
// In memory where the machine has a tmpfs for everyone: a disk's journal takes tens of seconds
// over a hundred thousand directories.
void TestDialogFileSize::deepTrees_data()
{
    QTest::addColumn<int>("iLevels");
    QTest::addColumn<bool>("bViaLink");
    QTest::newRow("100,000 levels") << 100000 << false;
    QTest::newRow("40 levels below a link") << 40 << true;
}

void TestDialogFileSize::deepTrees()
{
    QFETCH(int, iLevels);
    QFETCH(bool, bViaLink);
    QTemporaryDir shm(QStringLiteral("/dev/shm/tst_dialogfilesize-XXXXXX"));
    const QString top = shm.isValid() ? shm.path() : dir->path();
    // rm can remove a chain whose full path is too long for deletion by path. Declared after shm,
    // the object is destroyed first, so the chain is gone before shm removes its own directory.
    struct Remover
    {
        QString csPath;
        ~Remover() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), csPath}); }
    } remover{top + QStringLiteral("/s")};
    QVERIFY(QDir().mkpath(top + QStringLiteral("/s")));
    QVERIFY(transferutil::makeChain(top + QStringLiteral("/s"), iLevels));
    // Seen from inside s, ".." is top and not a, so a walk that climbed back with ".." after
    // following a/l would come out in the wrong directory.
    if (bViaLink) {
        QVERIFY(QDir().mkpath(top + QStringLiteral("/a")));
        QVERIFY(QFile::link(top + QStringLiteral("/s"), top + QStringLiteral("/a/l")));
    }
    const qint64 llChain = chainBytes(top + QStringLiteral("/s"));

    const Shown shown = runToEnd(top);

    const int iTimes = bViaLink ? 2 : 1;
    // s and its levels make iLevels + 1 folders, 100,001 in the first row. With the link the 41
    // folders count twice, a/l standing for s, and "a" adds one: 2 * 41 + 1 = 83.
    QCOMPARE(shown.folders, english(iTimes * (iLevels + 1) + (bViaLink ? 1 : 0)));
    QCOMPARE(shown.files, english(iTimes));
    QCOMPARE(shown.bytes,
             english(iTimes * llChain + (bViaLink ? statSize(top + QStringLiteral("/a")) : 0)));
}

void TestDialogFileSize::liveTotalsCancelThenOk()
{
    buildEndlessTree();
    const int before = testutil::threadCount();
    bool closed = false;
    BoxAnswerer::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<DialogFileSize *>(w);
        QVERIFY(dialog);
        // Totals appear while the walk runs.
        QTRY_VERIFY(labelText(w, "label_Files").remove(QLatin1Char(',')).toLongLong() > 100);
        QCOMPARE(buttonText(w), QStringLiteral("Cancel"));
        QCOMPARE(labelText(w, "label"), QString());
        // Cancel leaves the dialog open and turns the button into "&OK"; a second press closes it.
        // Status and button change during the press, so they are compared without waiting.
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("Cancel")));
        QCOMPARE(labelText(w, "label"), QStringLiteral("Cancelled..."));
        QCOMPARE(buttonText(w), QStringLiteral("&OK"));
        QVERIFY(w->isVisible());
        // The worker stops at its next entry and the partial totals stay on show.
        QTRY_COMPARE(testutil::threadCount(), before);
        // The counters are read after the worker thread has gone, so they no longer change. The
        // label may still lag behind, which is why the first comparison polls.
        QTRY_COMPARE(labelText(w, "label_Files"), english(dialog->llFiles));
        QCOMPARE(labelText(w, "label_Folders"), english(dialog->llFolders));
        QCOMPARE(labelText(w, "label_Bytes"), english(dialog->llBytes));
        QCOMPARE(labelText(w, "label"), QStringLiteral("Cancelled..."));
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("OK")));
        closed = !w->isVisible();
    });
    QScopedPointer<DialogFileSize> dialog(
        new DialogFileSize(nullptr, QFile::encodeName(dir->path())));
    QCOMPARE(testutil::threadCount(), before + 1);
    dialog->exec();
    // Set at the end of the callback, so it stays false when a check in there fails, as that
    // leaves the callback alone.
    QVERIFY(closed);
}

void TestDialogFileSize::closeWhileCounting_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("title-bar close") << false;
}

// The caller deletes the dialog as soon as exec() returns, while the walk is far from done: the
// worker must be stopped and gone first (a sanitizer build sees any late write).
void TestDialogFileSize::closeWhileCounting()
{
    QFETCH(bool, escape);
    buildEndlessTree();
    const int before = testutil::threadCount();
    BoxAnswerer::whenModal([&](QWidget *w) {
        // Waits until the walk is well under way. The commas are removed because toLongLong()
        // would turn "1,234" into 0.
        QTRY_VERIFY(labelText(w, "label_Files").remove(QLatin1Char(',')).toLongLong() > 100);
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
    });
    auto *dialog = new DialogFileSize(nullptr, QFile::encodeName(dir->path()));
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QElapsedTimer clock;
    clock.start();
    delete dialog;
    // The full walk would take far longer, so this shows that destruction stops the worker instead
    // of waiting for the count to finish.
    QVERIFY(clock.elapsed() < 5000);
    QTRY_COMPARE(testutil::threadCount(), before);
}

// A generated tree with every kind of entry, measured by the dialog, by find with the same rules
// (links followed, hidden entries in, pipes, sockets and dangling links out) and by a QDir walk.
void TestDialogFileSize::matchesFind()
{
    // The fixed seed gives the same tree in each run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    QStringList layout;
    QStringList dirs{QString()};
    // The parent is drawn from directories already listed, so build() creates it first. Entry 0 is
    // the root, which makes dirs.at(n) the directory numbered n - 1. The number in the name rules
    // out duplicates.
    for (int i = 0; i < 60; ++i) {
        const QString parent = dirs.at(int(random.bounded(dirs.size())));
        const QString prefix = parent.isEmpty() ? QString() : parent + QLatin1Char('/');
        const QString name
            = (random.bounded(5) == 0 ? QStringLiteral(".d%1") : QStringLiteral("d%1")).arg(i);
        layout << QStringLiteral("d ") + prefix + name;
        dirs << prefix + name;
    }
    for (int i = 0; i < 400; ++i) {
        const QString parent = dirs.at(int(random.bounded(dirs.size())));
        const QString prefix = parent.isEmpty() ? QString() : parent + QLatin1Char('/');
        const QString name
            = (random.bounded(6) == 0 ? QStringLiteral(".f%1 %2") : QStringLiteral("f%1 %2"))
                  .arg(i)
                  .arg(random.bounded(9000));
        layout << QStringLiteral("f ") + prefix + name;
    }
    // These links cannot form a cycle: a parent stands earlier in dirs than its children, so
    // dirs.at(8) cannot contain dirs.at(7), nor dirs.at(6) the root.
    layout << "p fifo"
           << "s sock" << QStringLiteral("p %1/fifo").arg(dirs.at(9))
           << QStringLiteral("l %1/tofifo %2").arg(dirs.at(3), at(QStringLiteral("fifo")))
           << QStringLiteral("l %1/dangling nowhere").arg(dirs.at(4))
           << QStringLiteral("l %1/tofile %2")
                  .arg(dirs.at(5), at(dirs.at(1) + QStringLiteral("/.f1x")))
           << QStringLiteral("f %1/.f1x 333").arg(dirs.at(1))
           << QStringLiteral("l tosubtree %1").arg(at(dirs.at(6)))
           << QStringLiteral("l %1/todir %2").arg(dirs.at(7), at(dirs.at(8)));
    build(layout);

    const QString quoted = QLatin1Char('\'') + dir->path() + QLatin1Char('\'');
    // Under -L, "-type l" is true just for links that cannot be resolved, while "-xtype l" is true
    // for a link as such. Together they pick links that lead somewhere, which keeps the link to
    // the pipe and drops the pipes themselves.
    const QString listed
        = QStringLiteral("\\( -type d -o -type f -o \\( -xtype l -not -type l \\) \\)");
    auto count = [&](const QString &predicate) {
        // Counts one dot per entry. "-mindepth 1" leaves out the starting directory, as the dialog
        // does.
        return shellOutput(QStringLiteral("find -L %1 -mindepth 1 %2 -printf . | wc -c")
                               .arg(quoted, predicate))
            .toLongLong();
    };
    testutil::ListingTotals find;
    find.folders = count(QStringLiteral("-type d"));
    find.files = count(listed + QStringLiteral(" -not -type d"));
    const QStringList sizes
        = shellOutput(
              QStringLiteral("find -L %1 -mindepth 1 %2 -printf '%s\\n'").arg(quoted, listed))
              .split(QLatin1Char('\n'));
    for (const QString &size : sizes)
        find.bytes += size.toLongLong();
    testutil::ListingTotals qdir;
    testutil::addListingTotals(dir->path(), qdir);

    const Shown shown = runToEnd(dir->path());
    // Guards against find printing nothing, which would convert to 0. The 60 generated folders
    // plus tosubtree and todir give at least 62.
    QVERIFY(find.folders > 60);
    QCOMPARE(shown.folders, english(find.folders));
    QCOMPARE(shown.files, english(find.files));
    QCOMPARE(shown.bytes, english(find.bytes));
    QCOMPARE(shown.folders, english(qdir.folders));
    QCOMPARE(shown.files, english(qdir.files));
    QCOMPARE(shown.bytes, english(qdir.bytes));
}

// Names that are not valid UTF-8 are counted like any other, by their bytes.
void TestDialogFileSize::undecodableNamesMatchFind()
{
    const QByteArray root = QFile::encodeName(dir->path());
    // Removed by their bytes: the directory's own removal would miss them.
    struct Remover
    {
        QString path;
        ~Remover() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}); }
    } remover{dir->path()};
    // Made with system calls on raw bytes, because these names might not survive a round trip
    // through QString. Parents come before their children.
    for (const QByteArray &sub : {QByteArray("/d\xff"), QByteArray("/d\xff/e\xc3("),
                                  QByteArray("/ok"), QByteArray("/ok/\xfe\xfe")})
        QCOMPARE(::mkdir((root + sub).constData(), 0755), 0);
    int i = 0;
    for (const QByteArray &file :
         {QByteArray("/bad\xff.txt"), QByteArray("/d\xff/\x80"), QByteArray("/d\xff/e\xc3(/x\xf8"),
          QByteArray("/ok/\xfe\xfe/plain"), QByteArray("/ok/\xed\xa0\x80")}) {
        // The files get 100, 200, 300, 400 and 500 bytes, so a single lost file shows in the total
        // by its own amount. O_EXCL makes the open fail if a name is already there.
        const QByteArray bytes(100 * ++i, 'x');
        const int fd = ::open((root + file).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    QCOMPARE(::symlink("../bad\xff.txt", (root + "/ok/link\xff").constData()), 0);

    const QString quoted = QLatin1Char('\'') + dir->path() + QLatin1Char('\'');
    auto find = [&](const QString &predicate) {
        return shellOutput(QStringLiteral("find -L %1 -mindepth 1 %2").arg(quoted, predicate));
    };
    qint64 bytes = 0;
    // No filter is needed, as this tree has no pipe, socket or dangling link.
    for (const QString &size : find(QStringLiteral("-printf '%s\\n'")).split(QLatin1Char('\n')))
        bytes += size.toLongLong();

    const Shown shown = runToEnd(dir->path());
    QCOMPARE(shown.folders,
             english(find(QStringLiteral("-type d -printf . | wc -c")).toLongLong()));
    QCOMPARE(shown.files, english(find(QStringLiteral("-type f -printf . | wc -c")).toLongLong()));
    // Five files plus the link to one of them. The fixed number catches the case where find and
    // the dialog miss the same entry.
    QCOMPARE(shown.files, english(6));
    QCOMPARE(shown.bytes, english(bytes));
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDialogFileSize)
#include "tst_dialogfilesize.moc"
