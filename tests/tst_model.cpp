// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCommonStyle>
#include <QDateTime>
#include <QFileIconProvider>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "aglobal.h"
#include "dirreader.h"
#include "folderview.h"
#include "listingload.h"
#include "listingsource.h"
#include "localsource.h"
#include "mlist.h"
#include "mpanel.h"
#include "mydelegate.h"
#include "myfilesystemmodel.h"
#include "testutil.h"

// The listing model's texts, icons and root rule, read the way the views read them, and the
// delegate's drop outline as it appears on screen.
class TestModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void columnTexts_data();
    void columnTexts();
    void alignment();
    void headers_data();
    void headers();
    void treeModelHasOneColumn();
    void foldersOnlyLeavesOutLinksToFiles();
    void rowsKeepTheirTextsOutsideRoot();
    void aboveRootOnlyTheWayDown_data();
    void aboveRootOnlyTheWayDown();
    void linkIcon_data();
    void linkIcon();
    void currentTreeRowIcon();
    void iconsByType_data();
    void iconsByType();
    void folderStatsCountFileBytes();
    void dropOutlineFramesOneCell();
    void listsFromItsSourceAlone();
    void sourceChangesReachTheRows();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    QModelIndex load(myFileSystemModel *model, const QString &name);
    QModelIndex row(myFileSystemModel *model, const QString &name) const;

    // Shared by the whole run and filled once in initTestCase(), so a test that needs other files
    // puts them outside the "list" folder, whose entries are counted.
    QTemporaryDir dir;
    // Lives through the whole run, unlike the model below, which init() and cleanup() replace
    // around each test.
    MPanel *panel = nullptr;
    myFileSystemModel *model = nullptr;
    QString listed;
};

namespace {

// Local time, because the model shows local time: the text is then 09:05 in any time zone. The 42
// seconds are there to show that the column drops them.
QDateTime stamp()
{
    return QDateTime(QDate(2016, 3, 3), QTime(9, 5, 42), Qt::LocalTime);
}

// Sets access and modification time alike, in whole seconds. utimes() follows links, so given a
// link it would change the file behind it.
bool setMtime(const QString &file, const QDateTime &when)
{
    const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    return ::utimes(QFile::encodeName(file).constData(), times) == 0;
}

// A source that holds its folders in memory: nothing of what the model shows from it exists on
// disk, so a model that looked at the disk behind its source's back would show nothing.
class MemorySource : public ListingSource
{
public:
    // The caller holds this object, and so does the queued answer, which looks at the flag just
    // before it delivers. A cancel that comes after read() has returned therefore still stops the
    // answer.
    struct Load : ListingLoad
    {
        void cancel() override { bCancelled = true; }
        bool bCancelled = false;
    };

    // Keyed by the full path of a folder. A folder exists for this source only if it has a key
    // here, so an empty one needs an entry with an empty list.
    QHash<QByteArray, std::vector<DirEntry>> folders;
    QHash<int, QByteArray> watches;

    QString scheme() const override { return QStringLiteral("memory"); }
    // Calls "before" and "prepare" at once, in that order, and queues "done" for the event loop.
    // The caller thus always has the returned load in hand before its answer arrives, and can
    // cancel it.
    std::shared_ptr<ListingLoad> read(const QByteArray &path, const ReadOptions &options,
                                      QObject *receiver, Done done, Prepare prepare,
                                      BeforeExamine before) override
    {
        auto load = std::make_shared<Load>();
        // An unknown folder is reported as ENOENT together with an empty list, since value() gives
        // a default one for a missing key.
        const int error = folders.contains(path) ? 0 : ENOENT;
        // A copy, so sorting leaves the stored folder as it was. It is shared because "prepare"
        // and the later "done" must see the same list, including what "prepare" changed in it.
        auto entries = std::make_shared<std::vector<DirEntry>>(folders.value(path));
        DirReader::sort(*entries, options.order);
        if (before)
            before();
        if (prepare)
            prepare(error, entries);
        // The receiver is the context of the call: if it is destroyed before the event loop gets
        // here, Qt drops the call and "done" never runs on a dead object.
        QMetaObject::invokeMethod(
            receiver,
            [load, done, error, entries] {
                if (!load->bCancelled)
                    done(error, entries);
            },
            Qt::QueuedConnection);
        return load;
    }
    bool examine(const QByteArray &dirPath, const QByteArray &name, const ReadOptions &,
                 DirEntry &entry) const override
    {
        // The root already ends in a slash, so "/" and "memory" give "/memory" and not "//memory",
        // which would miss its key.
        const QByteArray full = dirPath.endsWith('/') ? dirPath + name : dirPath + '/' + name;
        // Folders are recognised by their own key, so a folder need not be listed among its
        // parent's entries to be found. The entry is reset first so that nothing of its former
        // contents remains.
        if (folders.contains(full)) {
            entry = DirEntry();
            entry.name = name;
            entry.text = QString::fromUtf8(name);
            entry.dir = true;
            return true;
        }
        for (const DirEntry &e : folders.value(dirPath)) {
            if (e.name == name) {
                entry = e;
                return true;
            }
        }
        // Neither a folder nor a listed file: the name does not exist, and the entry is left
        // untouched.
        return false;
    }
    int watch(const QByteArray &path, bool, int *) override
    {
        const int wd = watches.size() + 1;
        watches.insert(wd, path);
        return wd;
    }
    // The reverse lookup, by path; -1 when the folder is not watched.
    int watchContent(const QByteArray &path) const override { return watches.key(path, -1); }
    void unwatch(int wd) override { watches.remove(wd); }
    QString unwatchedReason(int) const override { return QString(); }
    // The three values are zero for every folder, so comparing stamps can never reveal a change.
    // News reaches the model only through the changed signal.
    bool stamp(const QByteArray &path, qint64 out[3]) const override
    {
        std::fill(out, out + 3, 0);
        return folders.contains(path);
    }
    // Adds an entry to a folder and says so the way a watch does.
    void add(const QByteArray &folder, const DirEntry &entry)
    {
        // Stored before the signal goes out, because a receiver that examines the name straight
        // away must find it.
        folders[folder].push_back(entry);
        emit changed({WatchEvent{watches.key(folder, -1), IN_CREATE, 0, entry.name}});
    }
};

// The mode is a regular file with permissions 644; the leading 0100000 is the file type as stat()
// reports it.
DirEntry memoryFile(const QByteArray &name, qint64 size)
{
    DirEntry e;
    e.name = name;
    e.text = QString::fromUtf8(name);
    e.size = size;
    e.mode = 0100644;
    return e;
}

// Icons cannot be compared with each other, so they are drawn at 16 by 16 and their pixels are
// compared. A value without an icon gives a null image.
QImage iconImage(const QVariant &value)
{
    return value.value<QIcon>().pixmap(16, 16).toImage();
}

} // namespace

void TestModel::initTestCase()
{
    testutil::installQuietHandler();
    QVERIFY(dir.isValid());
    listed = path("list");
    QVERIFY(QDir().mkpath(listed + "/subdir"));
    QVERIFY(QDir().mkpath(path("elsewhere")));
    QVERIFY(testutil::writeFile(listed + "/plain.txt", "12345", 0644));
    QFile big(listed + "/big.bin");
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Gives the file its size of 1048576 without writing any contents; the size column and the
    // folder's byte count need no more.
    QVERIFY(big.resize(1048576));
    big.close();
    QVERIFY(testutil::writeFile(listed + "/script.sh", "#!/bin/sh\n", 0750));
    // No rights for owner and group, so the mode column has to keep its leading zeros: "007", not
    // "7".
    QVERIFY(testutil::writeFile(listed + "/secret", "s", 0007));
    QVERIFY(setMtime(listed + "/plain.txt", stamp()));
    QVERIFY(QFile::link(listed + "/plain.txt", listed + "/filelink"));
    QVERIFY(QFile::link(listed + "/subdir", listed + "/dirlink"));
    // Set before the panel is made, so that the panel starts out with the scratch directory as its
    // drive.
    gstDrives = {{dir.path(), QStringLiteral("Scratch")}};
    panel = new MPanel(nullptr);
    panel->resize(900, 500);
    panel->show();
}

// The panel is destroyed first, while the drive list it was made with is still filled.
void TestModel::cleanupTestCase()
{
    delete panel;
    gstDrives.clear();
}

void TestModel::init()
{
    // The model takes ownership of its source. The filter below leaves out "." but not "..", which
    // is why there is a parent row to look up.
    model = new myFileSystemModel(std::make_unique<LocalSource>());
    model->setFilter(QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System
                     | QDir::NoDot);
    model->setColumns(4);
}

void TestModel::cleanup()
{
    delete model;
    model = nullptr;
}

// Sets the root and waits up to five seconds for its rows; an invalid index means that they did
// not come. The spy is made before setRootPath() and looked at before waiting, because wait()
// counts only signals that arrive after it is called.
QModelIndex TestModel::load(myFileSystemModel *m, const QString &directory)
{
    QSignalSpy loaded(m, &myFileSystemModel::directoryLoaded);
    const QModelIndex root = m->setRootPath(directory);
    if (loaded.isEmpty() && !loaded.wait(5000))
        return QModelIndex();
    return root;
}

// Searches by name because the position of a row depends on the sort. It always looks under the
// "list" folder, so load() must have been called for that folder first. The returned index is in
// column 0, and other columns are reached through sibling().
QModelIndex TestModel::row(myFileSystemModel *m, const QString &name) const
{
    const QModelIndex parent = m->index(listed);
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex child = m->index(r, 0, parent);
        if (m->fileName(child) == name)
            return child;
    }
    return QModelIndex();
}

void TestModel::columnTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // Read from the disk, since the files belong to whoever runs the test.
    const QString owner = QFileInfo(path("list/plain.txt")).owner();
    QTest::newRow("name") << "plain.txt" << 0 << "plain.txt";
    QTest::newRow("size grouped") << "big.bin" << 1 << "1,048,576";
    QTest::newRow("small size") << "plain.txt" << 1 << "5";
    // A folder shows 0 whatever size the file system gives it.
    QTest::newRow("directory size") << "subdir" << 1 << "0";
    QTest::newRow("owner 644") << "plain.txt" << 2 << owner + " 644";
    QTest::newRow("owner 750") << "script.sh" << 2 << owner + " 750";
    QTest::newRow("owner 007") << "secret" << 2 << owner + " 007";
    QTest::newRow("modified") << "plain.txt" << 3 << "2016-03-03 09:05";
    QTest::newRow("parent row") << ".." << 0 << "..";
}

void TestModel::columnTexts()
{
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QString, text);
    QVERIFY(load(model, listed).isValid());
    const QModelIndex index = row(model, name);
    QVERIFY(index.isValid());
    QCOMPARE(model->data(index.sibling(index.row(), column), Qt::DisplayRole).toString(), text);
}

void TestModel::alignment()
{
    QVERIFY(load(model, listed).isValid());
    const QModelIndex index = row(model, "plain.txt");
    // The numbers are the values of Qt::AlignLeft (1) and Qt::AlignRight (2): the name stands to
    // the left, the other three columns to the right.
    QCOMPARE(model->data(index.sibling(index.row(), 0), Qt::TextAlignmentRole), QVariant(1));
    for (int column = 1; column < 4; ++column)
        QCOMPARE(model->data(index.sibling(index.row(), column), Qt::TextAlignmentRole),
                 QVariant(2));
}

void TestModel::headers_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QVariant>("label");
    QTest::addColumn<QVariant>("align");
    QTest::newRow("Name") << 0 << QVariant("Name") << QVariant(1);
    QTest::newRow("Size") << 1 << QVariant("Size") << QVariant(2);
    QTest::newRow("Owner") << 2 << QVariant("Owner") << QVariant(2);
    QTest::newRow("Modified") << 3 << QVariant("Modified") << QVariant(2);
    // One past the last column: label and alignment are both empty rather than those of a
    // neighbour.
    QTest::newRow("beyond") << 4 << QVariant() << QVariant();
}

void TestModel::headers()
{
    QFETCH(int, section);
    QFETCH(QVariant, label);
    QFETCH(QVariant, align);
    QCOMPARE(model->headerData(section, Qt::Horizontal, Qt::DisplayRole), label);
    QCOMPARE(model->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole), align);
    QCOMPARE(model->headerData(section, Qt::Vertical, Qt::DisplayRole), QVariant());
    QCOMPARE(model->headerData(section, Qt::Horizontal, Qt::ToolTipRole), QVariant());
}

void TestModel::treeModelHasOneColumn()
{
    // Replaces the four columns set in init(), before anything is loaded. Rows and headers must
    // then give nothing for columns 1 to 3, while the name stays.
    model->setColumns(1);
    QVERIFY(load(model, listed).isValid());
    const QModelIndex index = row(model, "big.bin");
    QCOMPARE(model->data(index, Qt::DisplayRole).toString(), QStringLiteral("big.bin"));
    for (int column = 1; column < 4; ++column) {
        QCOMPARE(model->data(index.sibling(index.row(), column), Qt::DisplayRole), QVariant());
        QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::DisplayRole), QVariant());
    }
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole), QVariant("Name"));
}

// A model of folders alone that keeps links learns only from a link's target whether it leads
// to a folder: the links to files are left out after they are examined, whichever places they
// had among the rest, and the folders and the links to folders stay, each once.
void TestModel::foldersOnlyLeavesOutLinksToFiles()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString parent = scratch.filePath("mixed");
    QVERIFY(testutil::writeFile(scratch.filePath("target.txt"), "x", 0644));
    QStringList expected;
    // Two-digit numbers make the order by name the same as the order by number, so the expected
    // list can be written down in sequence. Of the 60 entries the 20 links to a file have to go,
    // which leaves d10 to d29 and then l10 to l29.
    for (int i = 10; i < 30; ++i) {
        const QString folder = QStringLiteral("d%1").arg(i);
        QVERIFY(QDir().mkpath(parent + "/" + folder));
        QVERIFY(
            QFile::link(scratch.filePath("target.txt"), parent + QStringLiteral("/f%1").arg(i)));
        QVERIFY(QFile::link(parent + "/" + folder, parent + QStringLiteral("/l%1").arg(i)));
        expected << folder;
    }
    for (int i = 10; i < 30; ++i)
        expected << QStringLiteral("l%1").arg(i);
    myFileSystemModel tree(std::make_unique<LocalSource>());
    // Without NoSymLinks, unlike the tree in aboveRootOnlyTheWayDown(), so links pass the filter
    // and have to be examined.
    tree.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDot | QDir::NoDotDot);
    tree.setColumns(1);
    const QModelIndex root = load(&tree, parent);
    QVERIFY(root.isValid());
    QStringList rows;
    for (int r = 0; r < tree.rowCount(root); ++r)
        rows << tree.index(r, 0, root).data().toString();
    // Compares order and number as well as names, so a row that is doubled, lost or moved while
    // others are taken out shows up.
    QCOMPARE(rows, expected);
}

// A list that shows a folder outside the panel's root (one it was sent to when its own went
// away) shows every row with its texts: no row is there but invisible. The model knows no panel,
// so no root of one can hide its rows.
void TestModel::rowsKeepTheirTextsOutsideRoot()
{
    QVERIFY(load(model, listed).isValid());
    const QModelIndex index = row(model, "plain.txt");
    QCOMPARE(model->data(index, Qt::DisplayRole), QVariant("plain.txt"));
    QVERIFY(!model->data(index, Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(model->data(index.sibling(index.row(), 1), Qt::DisplayRole), QVariant("5"));
    QCOMPARE(model->data(QModelIndex(), Qt::DisplayRole), QVariant());
}

// The rows of the root's parent in a tree model rooted at "root": the root alone, whatever
// its siblings' names begin with, and whether or not names with a leading dot are shown.
void TestModel::aboveRootOnlyTheWayDown_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<bool>("dotFiles");
    // Names that a comparison by prefix would confuse with "alex": shorter, longer, and longer
    // with a dot or a space after the common part.
    const QStringList alike{"alex2", "ale", "alex.old", "alex x", "b", ".alex"};
    QTest::newRow("prefix siblings") << "alex" << alike << true;
    QTest::newRow("dot files hidden") << "alex" << alike << false;
    // The root is shown although its own name starts with a dot and such names are hidden;
    // otherwise nothing would lead down to it.
    QTest::newRow("root with a dot, dot files hidden")
        << ".alex" << QStringList{"alex", ".alex2", "zed"} << false;
    QTest::newRow("root with a space") << "alex x" << alike << true;
}

void TestModel::aboveRootOnlyTheWayDown()
{
    QFETCH(QString, root);
    QFETCH(QStringList, siblings);
    QFETCH(bool, dotFiles);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString parent = scratch.filePath("home");
    // Adds the root with one folder inside, and a sibling named like the root plus "2", also with
    // a folder inside. For "alex" these are alex/inner and alex2/inner. mkpath() succeeds on a
    // folder that already exists, so names that occur twice do no harm.
    for (const QString &name : siblings + QStringList{root + "/inner", root + "2/inner"})
        QVERIFY(QDir().mkpath(parent + "/" + name));
    myFileSystemModel tree(std::make_unique<LocalSource>());
    tree.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDot | QDir::NoDotDot);
    tree.setColumns(1);
    tree.setShowDotFiles(dotFiles);
    QSignalSpy loaded(&tree, &myFileSystemModel::directoryLoaded);
    const QModelIndex rootIndex = tree.setRootPath(parent + "/" + root);
    const QModelIndex top = tree.index(parent);
    // Setting the root has not read its parent, so the parent's rows are still to be fetched.
    QVERIFY(tree.canFetchMore(top));
    tree.fetchMore(top);
    // The parent and the root are read separately and may finish in either order, so each is
    // looked for among all the signals received so far.
    QTRY_VERIFY(loaded.contains(QVariantList{parent}));
    QTRY_VERIFY(loaded.contains(QVariantList{parent + "/" + root}));
    QStringList rows;
    for (int r = 0; r < tree.rowCount(top); ++r)
        rows << tree.index(r, 0, top).data().toString();
    QCOMPARE(rows, QStringList{root});
    // The row under the parent is the very node that setRootPath() returned, not a second one for
    // the same folder.
    QCOMPARE(tree.index(0, 0, top), rootIndex);
    // The rule covers only the levels above the root; inside it the folders are listed as usual.
    QCOMPARE(tree.rowCount(rootIndex), 1);
    QCOMPARE(tree.index(0, 0, rootIndex).data().toString(), QStringLiteral("inner"));
    // The sibling exists on disk, yet asking for it by path does not bring it into the model.
    QVERIFY(!tree.index(parent + "/" + root + "2").isValid());
}

void TestModel::linkIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("link");
    QTest::newRow("link to a file") << "filelink" << true;
    QTest::newRow("link to a directory") << "dirlink" << true;
    QTest::newRow("plain file") << "plain.txt" << false;
}

void TestModel::linkIcon()
{
    QFETCH(QString, name);
    QFETCH(bool, link);
    QVERIFY(load(model, listed).isValid());
    const QModelIndex index = row(model, name);
    // Taken from a QCommonStyle rather than from the application's style, so the expected picture
    // does not change with the desktop.
    const QImage arrow = QCommonStyle().standardIcon(QStyle::SP_CommandLink).pixmap(16).toImage();
    QCOMPARE(iconImage(model->data(index, Qt::DecorationRole)) == arrow, link);
    // Only the name column carries an icon.
    QCOMPARE(model->data(index.sibling(index.row(), 1), Qt::DecorationRole), QVariant());
}

void TestModel::currentTreeRowIcon()
{
    QVERIFY(load(model, listed).isValid());
    const QModelIndex subdir = row(model, "subdir");
    const QVariant before = model->data(subdir, Qt::DecorationRole);
    QVERIFY(!before.value<QIcon>().isNull());
    model->setOpenFolder(subdir);
    const QIcon open = model->data(subdir, Qt::DecorationRole).value<QIcon>();
    // The desktop's theme may have no "folder-open" icon. The row then has a null icon as well, so
    // the two are compared for being null and not for their pixels.
    QCOMPARE(open.isNull(), QIcon::fromTheme(QStringLiteral("folder-open")).isNull());
    // Marking one folder as open must leave the icons of the other rows alone.
    QCOMPARE(iconImage(model->data(row(model, "plain.txt"), Qt::DecorationRole)),
             iconImage(QFileIconProvider().icon(QFileIconProvider::File)));
    model->setOpenFolder(QModelIndex());
}

// The bytes are the files' own: a folder's size on disk says nothing about what it holds.
// The icon of a row is the icon theme's for the type its name says, else the theme's generic
// one for the type's family, else the built-in one. A theme of the test's own, one colour per
// icon, makes what the row shows known whatever the machine's desktop.
void TestModel::iconsByType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("colour");
    QTest::newRow("text by its suffix") << "notes.txt"
                                        << "red";
    QTest::newRow("suffix in capitals") << "NOTES.TXT"
                                        << "red";
    QTest::newRow("image") << "photo.png"
                           << "blue";
    QTest::newRow("a second file of a type") << "other.png"
                                             << "blue";
    // The test's theme has no icon for the exact type of an mp3 file, only audio-x-generic, so the
    // row has to fall back on the family's icon.
    QTest::newRow("generic icon of the family") << "song.mp3"
                                                << "yellow";
    QTest::newRow("by whole name, theme has none") << "Makefile"
                                                   << "built-in";
    QTest::newRow("unknown type") << "data.unknownext"
                                  << "built-in";
    QTest::newRow("folder") << "subdir"
                            << "green";
}

void TestModel::iconsByType()
{
    QFETCH(QString, name);
    QFETCH(QString, colour);
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString theme = themes.filePath("QuorvelTest");
    QVERIFY(QDir().mkpath(theme + "/16x16/mimetypes") && QDir().mkpath(theme + "/16x16/places"));
    // An icon theme is found through its index.theme, and only the directories listed there are
    // searched. The directory above it must bear the name given to setThemeName() below.
    QVERIFY(testutil::writeFile(theme + "/index.theme",
                                "[Icon Theme]\nName=QuorvelTest\n"
                                "Directories=16x16/mimetypes,16x16/places\n\n"
                                "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n\n"
                                "[16x16/places]\nSize=16\nContext=Places\nType=Fixed\n"));
    const QMap<QString, QString> icons{{"red", "mimetypes/text-plain"},
                                       {"blue", "mimetypes/image-png"},
                                       {"yellow", "mimetypes/audio-x-generic"},
                                       {"green", "places/folder"}};
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(it.key()));
        QVERIFY(image.save(theme + "/16x16/" + it.value() + ".png"));
    }
    // Search paths and theme name belong to the whole application, so they are kept here and put
    // back once the icon has been drawn.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName("QuorvelTest");
    // A folder beside "list" and not inside it, as folderStatsCountFileBytes() counts what "list"
    // holds.
    const QString folder = path("typed");
    QVERIFY(QDir().mkpath(folder + "/subdir"));
    for (const char *file : {"notes.txt", "NOTES.TXT", "photo.png", "other.png", "song.mp3",
                             "Makefile", "data.unknownext"})
        QVERIFY(testutil::writeFile(folder + "/" + file, "x"));
    // Holds pixels and not an icon, so what was drawn under the test's theme stays the same after
    // the old theme is back. The model lives only in the block below and is gone by then.
    QImage shown;
    {
        myFileSystemModel typed(std::make_unique<LocalSource>());
        typed.setFilter(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDot);
        typed.setColumns(4);
        const QModelIndex root = load(&typed, folder);
        QVERIFY(root.isValid());
        for (int r = 0; r < typed.rowCount(root); ++r) {
            const QModelIndex index = typed.index(r, 0, root);
            if (typed.fileName(index) == name)
                shown = iconImage(typed.data(index, Qt::DecorationRole));
        }
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
    // Null if the row was not found or had no icon.
    QVERIFY(!shown.isNull());
    if (colour == "built-in")
        QCOMPARE(shown, iconImage(QFileIconProvider().icon(QFileIconProvider::File)));
    else
        QCOMPARE(QColor(shown.pixel(8, 8)), QColor(colour));
}

void TestModel::folderStatsCountFileBytes()
{
    QVERIFY(load(model, listed).isValid());
    // A count is never -1, so a value that getFolderStats() failed to set would show.
    qint64 dirs = -1;
    qint64 files = -1;
    qint64 bytes = -1;
    model->getFolderStats(listed, dirs, files, bytes);
    // subdir and the link to it are directories; ".." is not counted.
    QCOMPARE(dirs, qint64(2));
    // Four regular files and the link to plain.txt.
    QCOMPARE(files, qint64(5));
    // plain.txt, big.bin, script.sh, secret and the link to plain.txt, as its size column says.
    const QModelIndex link = row(model, "filelink");
    QCOMPARE(model->data(link.sibling(link.row(), 1), Qt::DisplayRole), QVariant("5"));
    // 1048597 in all; the 10 is the length of the script's one line with its newline. The link
    // adds the 5 bytes of its target, not the length of the path it stores.
    QCOMPARE(bytes, qint64(5 + 1048576 + 10 + 1 + 5));
}

// Only the one cell under the drag gets the frame, drawn one pixel inside its rectangle.
void TestModel::dropOutlineFramesOneCell()
{
    panel->currentView()->treeRowChanged(listed);
    MList *list = panel->currentView()->list();
    // The status text names the folder once it has been listed; before that the row for plain.txt
    // might not exist.
    QTRY_VERIFY(panel->currentView()->statusRight()->text().startsWith(listed + " has "));
    const QModelIndex index = panel->currentView()->listModel()->index(listed + "/plain.txt");
    const QModelIndex cell = index.sibling(index.row(), 1);
    // Set directly in place of a real drag: the delegate draws its frame around whichever cell
    // this index names.
    list->pDelegate->indexDrop = cell;
    const QRect r = list->visualRect(cell);
    // The cell has to be larger than the frame, or the edge pixels and the centre checked below
    // would run together.
    QVERIFY(r.width() > 4 && r.height() > 4);
    // grab() draws the viewport in the same coordinates that visualRect() uses, so the rectangle
    // can be looked up in the picture as it is.
    const QImage shot = list->viewport()->grab().toImage();
    auto blue = [&](int x, int y) {
        return shot.pixelColor(x, y) == QColor(Qt::blue);
    };
    // The frame runs along left + 1, right, top + 1 and bottom. The outermost pixels at the left
    // and the top stay free, and so does the middle, which shows that the cell is outlined and not
    // filled.
    QVERIFY(blue(r.left() + 1, r.center().y()));
    QVERIFY(blue(r.right(), r.center().y()));
    QVERIFY(blue(r.center().x(), r.top() + 1));
    QVERIFY(blue(r.center().x(), r.bottom()));
    QVERIFY(!blue(r.left(), r.center().y()));
    QVERIFY(!blue(r.center().x(), r.top()));
    QVERIFY(!blue(r.center().x(), r.center().y()));
    // Goes through the whole viewport, so a frame around a neighbouring cell or the entire row
    // would be counted too.
    int outside = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            outside += blue(x, y) && !r.contains(x, y);
    }
    QCOMPARE(outside, 0);

    // With the index cleared the same pixel is no longer blue, so the blue came from the drop
    // frame and not from a selection or the style.
    list->pDelegate->indexDrop = QModelIndex();
    const QImage plain = list->viewport()->grab().toImage();
    QVERIFY(plain.pixelColor(r.left() + 1, r.center().y()) != QColor(Qt::blue));
}

// A model given a source lists what that source holds, with its sizes, in its sort.
void TestModel::listsFromItsSourceAlone()
{
    auto source = std::make_unique<MemorySource>();
    const QByteArray folder = QByteArrayLiteral("/no such folder on disk");
    QVERIFY(!QFileInfo::exists(QString::fromUtf8(folder)));
    // The source has to know the root folder too, as the listed folder lies directly beneath it.
    source->folders.insert("/", {});
    // Stored out of order, so that "alpha" in the first row proves that the sort was applied.
    source->folders.insert(folder, {memoryFile("zeta", 7), memoryFile("alpha", 1234)});
    myFileSystemModel memory(std::move(source));
    memory.setFilter(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDot);
    memory.setColumns(4);
    QSignalSpy loaded(&memory, &myFileSystemModel::directoryLoaded);
    const QModelIndex root = memory.setRootPath(folder);
    QVERIFY(root.isValid());
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(memory.source()->scheme(), QStringLiteral("memory"));
    QCOMPARE(testutil::shownNames(memory, root), (QStringList{"alpha", "zeta"}));
    // Row 0 after sorting, in the size column: 1234 appears with its thousands grouped.
    const QModelIndex alpha = memory.index(0, 1, root);
    QCOMPARE(memory.data(alpha, Qt::DisplayRole), QVariant("1,234"));
}

// A change the source reports shows as a row, looked at through the source again.
void TestModel::sourceChangesReachTheRows()
{
    auto owned = std::make_unique<MemorySource>();
    // Kept because the model takes the unique_ptr below. The pointer stays good for as long as the
    // model, which owns the source, is alive.
    MemorySource *source = owned.get();
    const QByteArray folder = QByteArrayLiteral("/memory");
    source->folders.insert("/", {});
    source->folders.insert(folder, {memoryFile("one", 1)});
    myFileSystemModel memory(std::move(owned));
    memory.setFilter(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDot);
    QSignalSpy loaded(&memory, &myFileSystemModel::directoryLoaded);
    const QModelIndex root = memory.setRootPath(folder);
    // The first listing must be complete before anything is added; otherwise "two" could arrive as
    // part of it, and the test would say nothing about changes.
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(testutil::shownNames(memory, root), QStringList{"one"});
    source->add(folder, memoryFile("two", 2));
    // Waited for, as the model need not add the row before the signal returns. "two" is expected
    // behind "one", where the sort puts it.
    QTRY_COMPARE(testutil::shownNames(memory, root), (QStringList{"one", "two"}));
}

QTEST_MAIN(TestModel)
#include "tst_model.moc"
