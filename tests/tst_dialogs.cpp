// SPDX-License-Identifier: GPL-2.0-or-later
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include "dialogdriver.h"
#include "dialognewdir.h"
#include "mproperties.h"
#include "rename.h"
#include "scratchtree.h"
#include "testutil.h"

using dialogdriver::Press;

namespace {

// Digits grouped by three with ",", written out independently of QLocale.
QString grouped(qint64 value)
{
    // Works from right to left, so a comma does not shift the positions still to come: "1234567"
    // becomes "1234,567" at 4 and "1,234,567" at 1. Stopping at i > 0 keeps "123" free of a
    // leading comma. The value must not be negative, as a minus sign would be counted like a
    // digit.
    QString digits = QString::number(value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString localTime(time_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds))
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Goes the opposite way to localTime(). Both use the local time zone, so a test can state a time
// just as the dialog prints it and hold in whatever zone the machine is set to.
time_t localEpoch(int y, int mo, int d, int h, int mi, int s)
{
    return time_t(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

// Device and type of the mount that holds path, read from the kernel's table: the longest
// mount point that is a prefix of the resolved path.
QPair<QString, QString> mountOf(const QString &path)
{
    // Links are resolved first, because the kernel's table lists mount points by their real paths.
    // A missing path or a dangling link resolves to nothing, and the result is then two empty
    // strings, which is also what properties() expects the dialog to show.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    QPair<QString, QString> best;
    int bestLength = -1;
    const QList<QByteArray> lines
        = testutil::readFile(QStringLiteral("/proc/self/mounts")).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // Drops the empty piece that split() leaves after the final newline. The fields used below
        // are device, mount point and type, in that order.
        if (fields.size() < 3)
            continue;
        // The kernel writes a blank inside a mount point as \040, since blanks separate the
        // fields.
        QString point
            = QString::fromUtf8(fields[1]).replace(QLatin1String("\\040"), QLatin1String(" "));
        // The slash at the end keeps "/home" from matching "/home2/x". The root already ends in
        // one and gets no second.
        const QString prefix = point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/');
        // For "/home/u/f" both "/" (length 1) and "/home" (length 5) match, and the longer one
        // stays. With ">=" a later line beats an earlier one for the same mount point, as the
        // later mount covers the earlier.
        if ((resolved == point || resolved.startsWith(prefix)) && point.size() >= bestLength) {
            bestLength = point.size();
            best = {QString::fromUtf8(fields[0]), QString::fromUtf8(fields[2])};
        }
    }
    return best;
}

// Builds the text the dialog is expected to show, group before owner, as in "daemon:root". A path
// that cannot be read gives ":", and an id without a name leaves its side empty. stat() follows
// links, so a link shows the ids of its target.
QString groupAndOwner(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral(":");
    const struct group *g = ::getgrgid(st.st_gid);
    const struct passwd *p = ::getpwuid(st.st_uid);
    return QString::fromUtf8(g ? g->gr_name : "") + QLatin1Char(':')
           + QString::fromUtf8(p ? p->pw_name : "");
}

} // namespace

// Drives the dialogs for a new directory, for renaming and for properties through their widgets.
// The first two are judged by the message after OK, by whether the dialog stays open and by the
// tree left on disk; the third by its labels.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newDir_data();
    void newDir();
    void newDirRetriesWithEditedName();
    void newDirReturnPressesOk();
    void newDirInRoot();

    void renameSplitsPath_data();
    void renameSplitsPath();
    void rename_data();
    void rename();
    void renameRetriesWithEditedName();
    void renameTypesIntoNewNameAndReturn();
    void renameRootItself();

    void leavingChangesNothing_data();
    void leavingChangesNothing();

    void properties_data();
    void properties();
    void propertiesTimes();
    void propertiesGroupFirst();
    void propertiesOkCloses();

private:
    QString root() const { return tmp->path(); }
    // The "_data" slots run before init() has made the row's directory, so the tables write "%D"
    // and the tests put the real path in. The parameter is a copy, which leaves the caller's
    // string as it was.
    QString expand(QString text) const { return text.replace(QLatin1String("%D"), root()); }
    QScopedPointer<QTemporaryDir> tmp;
};

void TestDialogs::initTestCase()
{
    testutil::installQuietHandler();
}

void TestDialogs::init()
{
    // Replacing the pointer deletes the directory of the previous row with its contents, so no
    // cleanup() slot is needed.
    tmp.reset(new QTemporaryDir);
    QVERIFY(tmp->isValid());
}

// ---- new directory ------------------------------------------------------------------------

void TestDialogs::newDir_data()
{
    // An entry of "before" reads kind|path|content, where the kind is f, d or l and a link has its
    // target in third place. In "after", "sub/" is a directory, "f=f" a file with its content and
    // "dl@gone" a link with its target.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("where"); // the dialog's directory, relative to the fixture
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // True after success, but also when the dialog's directory is unusable, as another name would
    // not help there. False where the user can correct the name and try again.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    QTest::newRow("creates") << none << ""
                             << "new"
                             << "" << true << QStringList{"new/"};
    // The name is taken as typed: blanks at either end are part of it and are not trimmed.
    QTest::newRow("blanks kept") << none << ""
                                 << " two words "
                                 << "" << true << QStringList{" two words /"};
    QTest::newRow("directory exists")
        << QStringList{"d|sub"} << ""
        << "sub"
        << "sub already exists in directory:\n%D" << false << QStringList{"sub/"};
    QTest::newRow("file of that name")
        << QStringList{"f|f|f"} << ""
        << "f"
        << "f already exists in directory:\n%D" << false << QStringList{"f=f"};
    // With an empty name the message ends in the slash after the directory, and nothing is
    // created.
    QTest::newRow("empty name") << QStringList{"f|f|f"} << ""
                                << ""
                                << "Failed to create:\n%D/" << false << QStringList{"f=f"};
    // A dangling link is not reported as existing, yet creation fails, because mkdir does not
    // accept a name that is taken by a link. The link has to be left as it was.
    QTest::newRow("dangling link of that name")
        << QStringList{"l|dl|gone"} << ""
        << "dl"
        << "Failed to create:\n%D/dl" << false << QStringList{"dl@gone"};
    // Linux file systems commonly allow 255 bytes for a name, so 300 characters are refused by the
    // system and not by a check on existing names.
    const QString tooLong(300, QLatin1Char('n'));
    QTest::newRow("name too long")
        << none << "" << tooLong << "Failed to create:\n%D/" + tooLong << false << none;
    QTest::newRow("two levels, parent exists") << QStringList{"d|a"} << ""
                                               << "a/b"
                                               << "" << true << QStringList{"a/", "a/b/"};
    // Just the last level is created. A missing parent makes the whole request fail, and no "x"
    // may be left behind.
    QTest::newRow("two levels, parent missing") << none << ""
                                                << "x/y"
                                                << "Failed to create:\n%D/x/y" << false << none;
    QTest::newRow("in a subdirectory") << QStringList{"d|a"} << "a"
                                       << "b"
                                       << "" << true << QStringList{"a/", "a/b/"};
    // The directory is checked before the name is used, so the message names the directory, and
    // the dialog closes although nothing was created.
    QTest::newRow("directory gone") << none << "gone"
                                    << "new"
                                    << "Quorvel cannot access directory:\n%D/gone" << true << none;
    QTest::newRow("directory is a file")
        << QStringList{"f|f|f"} << "f"
        << "new"
        << "Quorvel cannot access directory:\n%D/f" << true << QStringList{"f=f"};
}

void TestDialogs::newDir()
{
    QFETCH(QStringList, before);
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    QFETCH(QStringList, after);
    QVERIFY(ScratchTree::make(root(), before));
    // Without a subdirectory the root is used as it stands, since a slash at the end would show up
    // in the label and in the expected messages.
    const QString path = where.isEmpty() ? root() : root() + QLatin1Char('/') + where;

    DialogNewDir dialog(nullptr, path);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Create New Directory"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_Path"))->text(), path);
    // runNames() runs the dialog, enters each name in turn and presses OK. It returns one Press
    // per attempt, with the message shown and whether the dialog was still open afterwards.
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {name});

    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].message, expand(message));
    QVERIFY(presses[0].boxFormed);
    QCOMPARE(presses[0].openAfter, !closes);
    // The whole tree is compared, not just the new entry, so a side effect elsewhere in the
    // fixture fails the row too.
    QCOMPARE(dialogdriver::listTree(root()), after);
}

void TestDialogs::newDirRetriesWithEditedName()
{
    QVERIFY(ScratchTree::make(root(), {"d|sub"}));
    DialogNewDir dialog(nullptr, root());
    // One dialog takes three names in a row. The first two fail in different ways and have to
    // leave it open and usable; the third succeeds, closes it and must not repeat an earlier
    // message.
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {"sub", "", "other"});

    QCOMPARE(presses.size(), 3);
    QCOMPARE(presses[0].message, expand("sub already exists in directory:\n%D"));
    QVERIFY(presses[0].openAfter);
    QCOMPARE(presses[1].message, expand("Failed to create:\n%D/"));
    QVERIFY(presses[1].openAfter);
    QCOMPARE(presses[2].message, QString());
    QVERIFY(!presses[2].openAfter);
    QCOMPARE(dialogdriver::listTree(root()), QStringList({"other/", "sub/"}));
}

void TestDialogs::newDirReturnPressesOk()
{
    DialogNewDir dialog(nullptr, root());
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    bool closed = false;
    // The key goes to the text field, not to the button, so this depends on Return in the field
    // triggering OK. Visibility is read inside the callback, before exec() returns.
    BoxAnswerer::whenModal([&](QWidget *) {
        QTest::keyClicks(edit, QStringLiteral("byReturn"));
        QTest::keyClick(edit, Qt::Key_Return);
        closed = !dialog.isVisible();
    });
    dialog.exec();
    QVERIFY(closed);
    QCOMPARE(dialogdriver::listTree(root()), QStringList{"byReturn/"});
}

void TestDialogs::newDirInRoot()
{
    // The empty name never reaches mkdir, so nothing can be created in "/".
    if (!QFileInfo(QStringLiteral("/")).isWritable())
        QSKIP("\"/\" is not writable here, the permission message would come first");
    // Hidden and system entries are included, so that the comparison at the end notices whatever
    // the attempt might have added to "/".
    const QStringList rootBefore
        = QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    DialogNewDir dialog(nullptr, QStringLiteral("/"));
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {""});
    QCOMPARE(presses.size(), 1);
    // The directory "/", the separating slash and the empty name give two slashes in the message.
    QCOMPARE(presses[0].message, QStringLiteral("Failed to create:\n//"));
    QVERIFY(presses[0].openAfter);
    QCOMPARE(QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System),
             rootBefore);
}

// ---- rename -------------------------------------------------------------------------------

void TestDialogs::renameSplitsPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("old");

    // The paths need not exist: the dialog is constructed but not executed, and the split at the
    // last slash works on the text alone.
    QTest::newRow("nested") << "/a/b/c.txt"
                            << "/a/b"
                            << "c.txt";
    // The directory of an entry directly below the root is "/" itself and not an empty string.
    QTest::newRow("directly under root") << "/etc"
                                         << "/"
                                         << "etc";
    QTest::newRow("root itself") << "/"
                                 << "/"
                                 << "";
    QTest::newRow("blanks and dots kept") << "/a b/.x y."
                                          << "/a b"
                                          << ".x y.";
}

void TestDialogs::renameSplitsPath()
{
    QFETCH(QString, path);
    QFETCH(QString, dir);
    QFETCH(QString, old);
    ::Rename dialog(nullptr, path);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename"));
    // The two read-only fields carry the style sheet name; the editable one keeps its own.
    const QList<QLineEdit *> readOnly
        = dialog.findChildren<QLineEdit *>(QStringLiteral("ReadOnly"));
    QCOMPARE(readOnly.size(), 2);
    QStringList shown;
    for (QLineEdit *edit : readOnly) {
        QVERIFY(edit->isReadOnly());
        shown << edit->text();
    }
    // findChildren() returns the fields in child order, so this also fixes the directory field
    // ahead of the old name.
    QCOMPARE(shown, QStringList({dir, old}));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditNew"));
    QVERIFY(edit && !edit->isReadOnly());
    // The editable field starts out with the old name, so a small change does not need the whole
    // name typed again.
    QCOMPARE(edit->text(), old);
}

void TestDialogs::rename_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("item"); // relative to the fixture
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    QTest::newRow("file") << QStringList{"f|f|f"} << "f"
                          << "g"
                          << "" << true << QStringList{"g=f"};
    QTest::newRow("directory with contents") << QStringList{"d|d", "f|d/in|d/in"} << "d"
                                             << "e"
                                             << "" << true << QStringList{"e/", "e/in=d/in"};
    // The link gets the new name and keeps pointing at t, and t itself is untouched.
    QTest::newRow("link itself, not its target") << QStringList{"f|t|t", "l|l|t"} << "l"
                                                 << "m"
                                                 << "" << true << QStringList{"m@t", "t=t"};
    // A slash in the new name is accepted: the item moves into a subdirectory that already exists.
    QTest::newRow("into an existing subdirectory") << QStringList{"f|f|f", "d|sub"} << "f"
                                                   << "sub/g"
                                                   << "" << true << QStringList{"sub/", "sub/g=f"};
    // The new name is relative to the directory of the item, so "g" for "sub/f" gives "sub/g" and
    // not a "g" at the top.
    QTest::newRow("in a subdirectory") << QStringList{"d|sub", "f|sub/f|sub/f"} << "sub/f"
                                       << "g"
                                       << "" << true << QStringList{"sub/", "sub/g=sub/f"};
    // The old name counts as taken, even though it is taken by the item itself. Pressing OK
    // without an edit therefore gives a message and leaves the dialog open.
    QTest::newRow("unchanged name")
        << QStringList{"f|f|f"} << "f"
        << "f"
        << "f already exists in directory:\n%D" << false << QStringList{"f=f"};
    QTest::newRow("name of another file")
        << QStringList{"f|f|f", "f|g|g"} << "f"
        << "g"
        << "g already exists in directory:\n%D" << false << QStringList{"f=f", "g=g"};
    // Naming an existing directory does not move the file into it, unlike the mv command; it is
    // refused like the name of a file.
    QTest::newRow("name of a directory")
        << QStringList{"f|f|f", "d|sub"} << "f"
        << "sub"
        << "sub already exists in directory:\n%D" << false << QStringList{"f=f", "sub/"};
    // The file would otherwise be copied to the link's target and the link left in place.
    QTest::newRow("name of a dangling link")
        << QStringList{"f|f|f", "l|dl|elsewhere"} << "f"
        << "dl"
        << "dl already exists in directory:\n%D" << false << QStringList{"dl@elsewhere", "f=f"};
    QTest::newRow("empty new name") << QStringList{"f|f|f"} << "f"
                                    << ""
                                    << "Failed to rename:\nf" << false << QStringList{"f=f"};
    // As with a new directory, 300 characters go beyond the usual limit of 255, so the attempt
    // fails in the system and f keeps its name.
    QTest::newRow("name too long") << QStringList{"f|f|f"} << "f" << QString(300, QLatin1Char('n'))
                                   << "Failed to rename:\nf" << false << QStringList{"f=f"};
    QTest::newRow("into a missing directory")
        << QStringList{"f|f|f"} << "f"
        << "nosub/g"
        << "Failed to rename:\nf" << false << QStringList{"f=f"};
    // A link whose target is missing is treated as an item that cannot be found, although the link
    // itself is there. It stays untouched and the dialog closes, as no other new name would help.
    QTest::newRow("dangling link item")
        << QStringList{"l|dl|gone"} << "dl"
        << "x"
        << "Quorvel cannot find:\ndl" << true << QStringList{"dl@gone"};
    QTest::newRow("item gone") << QStringList{"f|f|f"} << "gone"
                               << "x"
                               << "Quorvel cannot find:\ngone" << true << QStringList{"f=f"};
    // The parent directory is checked before the item, so the message names the directory and not
    // "x".
    QTest::newRow("directory gone") << none << "nodir/x"
                                    << "y"
                                    << "Quorvel cannot access directory:\n%D/nodir" << true << none;
    // Here the parent exists but is a plain file, which gets the same answer as a missing
    // directory.
    QTest::newRow("directory is a file")
        << QStringList{"f|f|f"} << "f/x"
        << "y"
        << "Quorvel cannot access directory:\n%D/f" << true << QStringList{"f=f"};
}

void TestDialogs::rename()
{
    QFETCH(QStringList, before);
    QFETCH(QString, item);
    QFETCH(QString, newName);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    QFETCH(QStringList, after);
    QVERIFY(ScratchTree::make(root(), before));

    ::Rename dialog(nullptr, root() + QLatin1Char('/') + item);
    // The same driver as in newDir(), with the editable field named "lineEditNew". The two
    // read-only fields are both called "ReadOnly", so this name picks out the right one.
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEditNew")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {newName});

    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].message, expand(message));
    QVERIFY(presses[0].boxFormed);
    QCOMPARE(presses[0].openAfter, !closes);
    QCOMPARE(dialogdriver::listTree(root()), after);
}

void TestDialogs::renameRetriesWithEditedName()
{
    QVERIFY(ScratchTree::make(root(), {"f|f|f", "f|g|g"}));
    ::Rename dialog(nullptr, root() + QStringLiteral("/f"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditNew"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
    QList<Press> presses;
    // Steps through the dialog by hand instead of using runNames(), because the first press has to
    // happen with the offered name unedited.
    BoxAnswerer::whenModal([&](QWidget *) {
        presses << dialogdriver::pressOk(&dialog, ok); // the offered name is the old one
        // A refused name stays in the field, so the user can correct it.
        QCOMPARE(edit->text(), QStringLiteral("f"));
        for (const QString &name : {QStringLiteral("g"), QStringLiteral("h")}) {
            dialogdriver::replaceText(edit, name);
            presses << dialogdriver::pressOk(&dialog, ok);
        }
    });
    dialog.exec();

    QCOMPARE(presses.size(), 3);
    QCOMPARE(presses[0].message, expand("f already exists in directory:\n%D"));
    QVERIFY(presses[0].openAfter);
    QCOMPARE(presses[1].message, expand("g already exists in directory:\n%D"));
    QVERIFY(presses[1].openAfter);
    QCOMPARE(presses[2].message, QString());
    QVERIFY(!presses[2].openAfter);
    // f has become h with its own content, and g still holds "g", which shows that the refused
    // second attempt did not overwrite it.
    QCOMPARE(dialogdriver::listTree(root()), QStringList({"g=g", "h=f"}));
}

void TestDialogs::renameTypesIntoNewNameAndReturn()
{
    QVERIFY(ScratchTree::make(root(), {"f|f|f"}));
    ::Rename dialog(nullptr, root() + QStringLiteral("/f"));
    bool focused = false;
    bool closed = false;
    BoxAnswerer::whenModal([&](QWidget *) {
        // Key input depends on the focus, and a widget gets that when its window is active. If the
        // window does not become active in time, focused stays false and the check after exec()
        // fails.
        if (!QTest::qWaitForWindowActive(&dialog))
            return;
        QWidget *focus = QApplication::focusWidget();
        focused = focus && focus->objectName() == QLatin1String("lineEditNew");
        if (!focused)
            return;
        // Typing goes to wherever the focus is, as for a user.
        QTest::keyClick(focus, Qt::Key_End);
        // The End key pressed before this drops a possible selection and puts the cursor behind
        // the name. Without it, ".bak" could replace a preselected "f" instead of giving "f.bak".
        QTest::keyClicks(focus, QStringLiteral(".bak"));
        QTest::keyClick(focus, Qt::Key_Return);
        closed = !dialog.isVisible();
    });
    dialog.exec();
    QVERIFY(focused);
    QVERIFY(closed);
    QCOMPARE(dialogdriver::listTree(root()), QStringList{"f.bak=f"});
}

void TestDialogs::renameRootItself()
{
    ::Rename dialog(nullptr, QStringLiteral("/"));
    // For "/" the old name is empty, so the message ends after the newline. The item is refused
    // before the typed name is used, and the dialog closes.
    const QList<Press> presses = dialogdriver::runNames(
        &dialog, dialog.findChild<QLineEdit *>(QStringLiteral("lineEditNew")),
        dialog.findChild<QPushButton *>(QStringLiteral("pushButtonOK")), {"never"});
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].message, QStringLiteral("Quorvel cannot find:\n"));
    QVERIFY(!presses[0].openAfter);
}

// ---- leaving without OK -------------------------------------------------------------------

void TestDialogs::leavingChangesNothing_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("how");
    // Two dialogs times three ways of leaving give six rows, with names such as "rename, Escape".
    for (bool rename : {false, true}) {
        const char *which = rename ? "rename, " : "new directory, ";
        for (const char *how : {"Cancel", "Escape", "close"})
            QTest::newRow(QByteArray(which).append(how).constData())
                << rename << QString::fromLatin1(how);
    }
}

void TestDialogs::leavingChangesNothing()
{
    QFETCH(bool, rename);
    QFETCH(QString, how);
    QVERIFY(ScratchTree::make(root(), {"f|f|f"}));
    QScopedPointer<QDialog> dialog;
    if (rename)
        dialog.reset(new ::Rename(nullptr, root() + QStringLiteral("/f")));
    else
        dialog.reset(new DialogNewDir(nullptr, root()));
    auto *edit = dialog->findChild<QLineEdit *>(rename ? QStringLiteral("lineEditNew")
                                                       : QStringLiteral("lineEdit"));
    bool closed = false;
    BoxAnswerer::whenModal([&](QWidget *) {
        // Text is entered first so that leaving has something to discard: applied by mistake, it
        // would create "typed" or rename f to it.
        dialogdriver::replaceText(edit, QStringLiteral("typed"));
        if (how == QLatin1String("Cancel"))
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel")),
                              Qt::LeftButton);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            dialog->close();
        closed = !dialog->isVisible();
    });
    dialog->exec();
    QVERIFY(closed);
    // The same result fits both dialogs: f is neither renamed nor joined by a new directory.
    QCOMPARE(dialogdriver::listTree(root()), QStringList{"f=f"});
}

// ---- properties ---------------------------------------------------------------------------

void TestDialogs::properties_data()
{
    // An empty size means that the value depends on the file system; properties() then reads it
    // from the disk. That is the case for the directory and for the link to it.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("permissions");

    // Sizes and times follow links, as the toolkit reads them; only the type names the link.
    QTest::newRow("file") << "data.txt"
                          << "File: text/plain"
                          << "1,234,567 bytes"
                          << "754";
    QTest::newRow("directory") << "dir"
                               << "Directory"
                               << ""
                               << "705";
    QTest::newRow("link to file") << "link"
                                  << "Link to: %D/data.txt"
                                  << "1,234,567 bytes"
                                  << "754";
    // The link stores just "data.txt", but the dialog shows the full path, so this row expects the
    // same text as the one for the absolute link.
    QTest::newRow("relative link shown absolute") << "rel"
                                                  << "Link to: %D/data.txt"
                                                  << "1,234,567 bytes"
                                                  << "754";
    QTest::newRow("link to directory") << "dirlink"
                                       << "Link to: %D/dir"
                                       << ""
                                       << "705";
    // The link is there but its target is not: the type still names the target, while size and
    // permissions, which come from the target, fall back to zero.
    QTest::newRow("dangling link") << "dangling"
                                   << "Link to: %D/missing"
                                   << "0 bytes"
                                   << "000";
    // Nothing exists under this name, so the type can come from the ".txt" ending alone.
    QTest::newRow("missing item") << "gone.txt"
                                  << "File: text/plain"
                                  << "0 bytes"
                                  << "000";
}

void TestDialogs::properties()
{
    QFETCH(QString, item);
    QFETCH(QString, type);
    QFETCH(QString, size);
    QFETCH(QString, permissions);
    QVERIFY(
        testutil::writeFile(root() + QStringLiteral("/data.txt"), QByteArray(1234567, 'a'), 0754));
    QVERIFY(ScratchTree::make(root(), {"d|dir", "l|link|" + root() + "/data.txt", "l|rel|data.txt",
                                       "l|dirlink|" + root() + "/dir", "l|dangling|missing"}));
    // Set explicitly because the mode given when a directory is created is cut down by the umask,
    // which differs between machines, while chmod applies 0705 in full.
    QCOMPARE(::chmod(QFile::encodeName(root() + QStringLiteral("/dir")).constData(), 0705), 0);
    const QString path = root() + QLatin1Char('/') + item;
    // Has to follow the creation of the tree, as the size is read from the finished entry. stat()
    // follows links, so "dirlink" gets the size of "dir".
    if (size.isEmpty()) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        size = grouped(st.st_size) + QStringLiteral(" bytes");
    }

    MProperties dialog(nullptr, path);
    // A label that is missing gives a marker text, so the comparison fails with a readable message
    // and not with a null pointer.
    const auto text = [&](const char *name) {
        auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<no label>");
    };
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("ReadOnly"));
    QVERIFY(edit && edit->isReadOnly());
    QCOMPARE(edit->text(), path);
    QCOMPARE(text("label_Type"), expand(type));
    QCOMPARE(text("label_Size"), size);
    QCOMPARE(text("label_Permissions"), permissions);
    QCOMPARE(text("label_Owner"), groupAndOwner(path));
    // The expected values come from the kernel's mount table, a source independent of the dialog.
    // For the missing item and the dangling link both parts are empty.
    const QPair<QString, QString> mount = mountOf(path);
    QCOMPARE(text("label_Device"), mount.first);
    QCOMPARE(text("label_FileSystem"), mount.second);
    // The icon provider has none for what is not there; the placeholder text goes all the same.
    const QPixmap icon
        = dialog.findChild<QLabel *>(QStringLiteral("label_Icon"))->pixmap(Qt::ReturnByValue);
    QCOMPARE(icon.isNull(), !QFileInfo::exists(path));
    QCOMPARE(text("label_Icon"), QString());
    // The pixmap's width is in device pixels, so the limit of 64 scales with the display: at a
    // ratio of 2 up to 128 pixels are allowed.
    QVERIFY(icon.width() <= 64 * icon.devicePixelRatio());
    QVERIFY(icon.height() <= 64 * icon.devicePixelRatio());
}

void TestDialogs::propertiesTimes()
{
    const QString path = root() + QStringLiteral("/f");
    QVERIFY(testutil::writeFile(path, "x"));
    // utimes() takes the access time first and the modification time second. The two differ, so
    // swapped labels would be noticed, and the second has one-digit values that must come out
    // padded, as in "02-03 09:05:00".
    const struct timeval times[2]
        = {{localEpoch(2017, 11, 30, 23, 59, 58), 0}, {localEpoch(2016, 2, 3, 9, 5, 0), 0}};
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
    struct stat st;
    // Read after utimes(), because that call itself changes st_ctime.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);

    MProperties dialog(nullptr, path);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_Modified"))->text(),
             QStringLiteral("2016-02-03 09:05:00"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_Accessed"))->text(),
             QStringLiteral("2017-11-30 23:59:58"));
    // "Created" is the status-change time, which utimes itself just moved to now.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_Created"))->text(),
             localTime(st.st_ctime));
}

void TestDialogs::propertiesGroupFirst()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give the file a group other than its owner's");
    const struct group *g = ::getgrnam("daemon");
    if (!g)
        g = ::getgrnam("nogroup");
    // With group 0 both sides could read "root", and the test could not tell which of them comes
    // first.
    if (!g || g->gr_gid == 0)
        QSKIP("no group besides root with a known name");
    // Copied at once, because getgrnam() returns a pointer to static storage that a later group
    // lookup may overwrite.
    const QString groupName = QString::fromUtf8(g->gr_name);
    const QString path = root() + QStringLiteral("/f");
    QVERIFY(testutil::writeFile(path, "x"));
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 0, g->gr_gid), 0);
    MProperties dialog(nullptr, path);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_Owner"))->text(),
             groupName + QStringLiteral(":root"));
}

void TestDialogs::propertiesOkCloses()
{
    MProperties dialog(nullptr, root());
    bool closed = false;
    BoxAnswerer::whenModal([&](QWidget *w) {
        // press() reports whether the button was found and pressed; the second part requires that
        // the dialog is gone by the time it returns.
        closed = BoxAnswerer::press(w, QStringLiteral("OK")) && !dialog.isVisible();
    });
    dialog.exec();
    QVERIFY(closed);
}

// The application object has to exist before the first widget, and the main() generated here
// creates it ahead of the test slots.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
