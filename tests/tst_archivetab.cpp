// SPDX-License-Identifier: GPL-2.0-or-later
// Archives in a tab, driven with keys: Return and Ctrl+PgDn enter an archive known by its
// content, Backspace leaves it with the archive's row current; F5 extracts through a job (compared
// with bsdtar), asking a password and naming refused entries; F3 and F4 open a private copy, kept
// once changed, and the window asks before it ends programs open on copies; Alt+F5 packs; "Test
// archive" names a broken entry.

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

#include <QDirIterator>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "aquorvel.h"
#include "archivecommands.h"
#include "archivereader.h"
#include "archiveutil.h"
#include "boxanswerer.h"
#include "commandutil.h"
#include "folderview.h"
#include "jobqueue.h"
#include "location.h"
#include "mlist.h"
#include "mnavbar.h"
#include "mpanel.h"
#include "myfilesystemmodel.h"
#include "testutil.h"
#include "uiglobal.h"
#include "viewerwindow.h"

using namespace archiveutil;

namespace {

// Presses Start in the transfer dialog, its line as given (the other panel's folder).
void pressStart(QWidget *w)
{
    BoxAnswerer::press(w, QStringLiteral("Start"));
}

// Has to be called before the key that opens the dialog: the key press may not return until the
// dialog is closed, so the answer must already be waiting.
void acceptCopyDialog()
{
    BoxAnswerer::whenModal(pressStart);
}

} // namespace

// Drives a real panel through key and mouse events. init builds a fresh home folder and one panel
// on it, and a test that needs a target calls openOther for the second. The panels are also
// reached through the globals gwPanel1 and gwPanel2, which is why init and cleanup keep those in
// step.
class TestArchiveTab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *tmp = nullptr;
    QString home;
    MPanel *panel = nullptr;
    // Null unless the test called openOther; cleanup and jobsEnded allow for both cases.
    MPanel *other = nullptr;

    // The texts of the message boxes the jobs showed (their closing notes), each acknowledged.
    QStringList slNotes;
    // Answers message boxes for as long as it exists. A test that wants to answer one itself has
    // to stop it first, or OK might be pressed before the test sees the box.
    std::unique_ptr<BoxAnswerer> pNotes;

    // Hands the notes over and empties the list, so a note is seen once. Callers that poll
    // therefore add the result to a list of their own with +=; a plain assignment would lose what
    // an earlier round had taken.
    QStringList takeNotes()
    {
        const QStringList notes = slNotes;
        slNotes.clear();
        return notes;
    }
    // Waits for the first panel's jobs and then for the second's, if there is one. When the first
    // wait fails the second is not tried, and the result is false.
    bool jobsEnded()
    {
        return cmdutil::waitForJobs(panel) && (!other || cmdutil::waitForJobs(other));
    }
    // Turns a name relative to home into a full path. It works for places inside an archive too,
    // where the inner path simply follows the archive's file: h("v.zip/dir") is the folder dir of
    // v.zip. hb gives the same path as the bytes that file and archive calls take.
    QString h(const QString &name) const { return home + QLatin1Char('/') + name; }
    QByteArray hb(const QString &name) const { return QFile::encodeName(h(name)); }
    // Asks the panel at each call, so the result changes once another tab comes to the front. A
    // test that goes on to check the tab it started from keeps that pointer itself.
    FolderView *view() const { return panel->currentView(); }
    // Tries until the row can be selected, because a folder's rows may arrive some time after the
    // panel has moved to it, and a file just written to home may not be listed yet.
    bool selectRow(const QString &name)
    {
        return QTest::qWaitFor([&] { return FolderViewDriver(panel).selectRows({name}); });
    }
    // Goes to the list of the tab now in front. After a key that opened a tab, the next one
    // therefore reaches the new tab and not the old.
    void key(int iKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view()->list(), Qt::Key(iKey), modifiers);
    }
    // The names in the order the list model holds them, with the sort and filter in force, so
    // comparisons check the order as well as the content.
    QStringList rows() const
    {
        QStringList names;
        const QModelIndex root = view()->list()->rootIndex();
        for (int r = 0; r < view()->listModel()->rowCount(root); ++r)
            names << view()->listModel()->fileName(view()->listModel()->index(r, 0, root));
        return names;
    }
    // The other panel on out, the folder F5 and Alt+F5 default to.
    bool openOther()
    {
        // The folder has to exist before the second panel is sent to it.
        if (!QDir().mkpath(h("out")))
            return false;
        other = cmdutil::makePanel();
        other->move(920, 0);
        // The commands find their default target through this global. Making the second panel can
        // move the focus, so tests that go on with keys first put it back on the first panel's
        // list.
        gwPanel2 = other;
        other->currentView()->setTreePath(h("out"));
        return FolderViewDriver(other).waitForFolder(h("out"));
    }
    // Enters archive (a row of home) with Return and waits for its top.
    bool enter(const QString &archive)
    {
        if (!selectRow(archive))
            return false;
        key(Qt::Key_Return);
        // The top of an archive has the path of its file, so the same wait serves for disk folders
        // and for archives.
        return FolderViewDriver(panel).waitForFolder(h(archive));
    }
    // Enters archive and its folder dir with Return, the cursor left on cursor.
    bool enterFolder(const QString &archive, const QString &dir, const QString &cursor)
    {
        if (!enter(archive) || !selectRow(dir))
            return false;
        key(Qt::Key_Return);
        if (!FolderViewDriver(panel).waitForFolder(h(archive + QLatin1Char('/') + dir)))
            return false;
        // The cursor is set again at each try, since the wanted row may not have been loaded at
        // the first one. The name read back from the view decides when it has worked.
        return QTest::qWaitFor([&] {
            FolderViewDriver(panel).setCursor(cursor);
            return view()->currentName() == cursor;
        });
    }
    // The tab shows dir of an archive (or of the disk, scheme "file") with these rows, and its
    // location says so: what a copy of it or a reopened tab starts from.
    static bool showsInside(FolderView *tab, const QString &dir, const QString &scheme,
                            const QStringList &names)
    {
        // The path can be right before the rows are, so the two are awaited one after the other.
        // The rows must match exactly, order included.
        if (!FolderViewDriver(tab).waitForFolder(dir)
            || !QTest::qWaitFor([&] { return FolderViewDriver(tab).rowNames() == names; })) {
            // The caller's check would report no more than a false result, so what the tab really
            // showed is printed here.
            qWarning() << "shows" << tab->listModel()->rootPath()
                       << FolderViewDriver(tab).rowNames();
            return false;
        }
        // Not awaited: once the rows are shown the location has to agree with them already, in
        // scheme as well as in folder.
        const Location where = tab->location();
        if (where.scheme() != scheme || where.folder() != QFile::encodeName(dir)) {
            qWarning() << "location" << where.url();
            return false;
        }
        return true;
    }

private slots:
    void initTestCase() { cmdutil::installQuietHandlers(); }

    void init()
    {
        tmp = new QTemporaryDir;
        QVERIFY(tmp->isValid());
        // The temporary folder's path may lead through a symbolic link. Paths are compared as
        // strings all through these tests, so home is built on the resolved one.
        home = QFileInfo(tmp->path()).canonicalFilePath() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home));
        gstDrives = {{home, QStringLiteral("Home")}};
        panel = cmdutil::makePanel();
        gwPanel1 = panel;
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        // Keyboard shortcuts depend on the focus, so the list gets it before any test starts.
        QVERIFY(FolderViewDriver(panel).focus(view()->list()));
        // Keeps the closing notes of jobs from holding a test up. The text is stored before OK is
        // pressed, as the box may be gone afterwards.
        pNotes = std::make_unique<BoxAnswerer>(BoxAnswerer::MessageBoxes, [this](QMessageBox *box) {
            slNotes << box->text();
            BoxAnswerer::press(box, QStringLiteral("OK"));
        });
    }

    void cleanup()
    {
        // Jobs end first, while the panels they report to exist and the answerer can still close
        // their boxes. Only then is the answerer removed and the panels deleted.
        QVERIFY(jobsEnded());
        pNotes.reset();
        slNotes.clear();
        delete other;
        other = nullptr;
        gwPanel2 = nullptr;
        // Changed copies outlive the panel; the test's go with it.
        const QString scratch = panel->archiveCommands().scratchFolder();
        // The scratch path was read just before, because the commands object that knows it is
        // reached through the panel.
        delete panel;
        panel = nullptr;
        // An empty path must not get to QDir, which would take it for the current folder and
        // remove that.
        if (!scratch.isEmpty())
            QDir(scratch).removeRecursively();
        gwPanel1 = nullptr;
        gstDrives.clear();
        // Tests set these globals to scripts in their own temporary folder; left as they are, the
        // next test would start programs that no longer exist.
        gsViewer.clear();
        gsEditor.clear();
        gmFileAssn.clear();
        QProcess::execute(QStringLiteral("chmod"), {"-R", "u+rwx", tmp->path()});
        delete tmp;
        tmp = nullptr;
    }

    void enterAndLeave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("setup");
        const auto row = [](const char *name, const Setup &setup) {
            // The row's name doubles as the archive's file name, except for the one row with a
            // space in it, which the test turns into notes.txt. The Setup is copied to the heap
            // and freed by the test function.
            QTest::newRow(name) << QString::fromLatin1(name)
                                << QVariant::fromValue<void *>(new Setup(setup));
        };
        row("a.zip", formatOnly(archive_write_set_format_zip));
        row("a.7z", formatOnly(archive_write_set_format_7zip));
        row("a.tar.gz", tarWith(archive_write_add_filter_gzip));
        row("a.tar.xz", tarWith(archive_write_add_filter_xz));
        row("a.tar.zst", tarWith(archive_write_add_filter_zstd));
        row("a.cpio", formatOnly(archive_write_set_format_cpio_newc));
        row("a.iso", isoSetup());
        // Known by what it holds, whatever its name says.
        row("zip named notes.txt", formatOnly(archive_write_set_format_zip));
    }

    // Return enters, the path bar ends in the archive's name and its folders, Backspace goes up
    // inside and then out, to the archive's row.
    void enterAndLeave()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, setup);
        const std::unique_ptr<Setup> make(static_cast<Setup *>(setup.value<void *>()));
        if (name.contains(' '))
            name = QStringLiteral("notes.txt");
        QVERIFY(makeArchive(hb(name), *make, sampleItems()));
        // Sorts after the archive, so the archive is not the last row and the cursor's return to
        // it cannot be mistaken for a jump to the end.
        QVERIFY(testutil::writeFile(h("zz.txt"), "after"));
        QVERIFY(enter(name));
        QCOMPARE(view()->archive(), hb(name));
        QCOMPARE(view()->navBar()->lButtons.last()->text(), name + QLatin1Char('/'));
        QTRY_COMPARE(rows(), (QStringList{"..", "dir", "top"}));
        QVERIFY(selectRow("dir"));
        key(Qt::Key_Return);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h(name + "/dir")));
        QTRY_COMPARE(rows(), (QStringList{"..", "sub", "a.txt", "l"}));
        // Inside dir the last button is dir's own, so the archive's is the one before it: size() -
        // 2.
        QCOMPARE(view()->navBar()->lButtons.at(view()->navBar()->lButtons.size() - 2)->text(),
                 name + QLatin1Char('/'));
        // Column 1 holds the size, and a.txt contains "hello" and a line break, 6 bytes.
        QTRY_COMPARE(
            view()->listModel()->data(FolderViewDriver(panel).row("a.txt", 1), Qt::DisplayRole),
            QVariant("6"));
        key(Qt::Key_Backspace);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h(name)));
        QTRY_COMPARE(view()->currentName(), QStringLiteral("dir"));
        key(Qt::Key_Backspace);
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QCOMPARE(view()->archive(), QByteArray());
        QTRY_COMPARE(view()->currentName(), name);
        // Leaving the archive must not cost the list its focus, or the next key would go
        // elsewhere.
        QVERIFY(view()->list()->hasFocus());
    }

    // Ctrl+PgDn enters an archive and Ctrl+PgUp leaves it; a file that only has an archive's
    // suffix is not entered.
    void ctrlPageKeys()
    {
        QVERIFY(makeArchive(hb("b.tar"), tarWith(nullptr), sampleItems()));
        QVERIFY(testutil::writeFile(h("fake.zip"), "no archive at all"));
        QVERIFY(selectRow("fake.zip"));
        key(Qt::Key_PageDown, Qt::ControlModifier);
        // The refusal is checked in two ways: the view belongs to no archive, and its folder is
        // still home.
        QCOMPARE(view()->archive(), QByteArray());
        QCOMPARE(view()->listModel()->rootPath(), home);
        QVERIFY(selectRow("b.tar"));
        key(Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("b.tar")));
        key(Qt::Key_PageUp, Qt::ControlModifier);
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QTRY_COMPARE(view()->currentName(), QStringLiteral("b.tar"));
    }

    // Inside an archive the quick search, the filter line and the sort work on its rows.
    void searchFilterAndSortInside()
    {
        // The sizes are 1, 900 and 90 bytes, so ordering by size gives alpha, gamma, beta while
        // ordering by name gives alpha, beta, gamma. The two sorts can thus be told apart.
        QVERIFY(makeArchive(hb("q.zip"), formatOnly(archive_write_set_format_zip),
                            {file("docs/alpha.txt", "a"), file("docs/beta.md", pattern(900, 1)),
                             file("docs/gamma.txt", pattern(90, 2))}));
        QVERIFY(enter("q.zip"));
        QVERIFY(selectRow("docs"));
        key(Qt::Key_Return);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("q.zip/docs")));
        QTRY_COMPARE(rows(), (QStringList{"..", "alpha.txt", "beta.md", "gamma.txt"}));
        key(Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(view()->currentName(), QStringLiteral("gamma.txt"));
        // Sent to whatever has the focus, since the quick search may have taken it from the list;
        // Escape ends the search before the header is clicked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        view()->headerClicked(1);
        QTRY_COMPARE(rows(), (QStringList{"..", "alpha.txt", "gamma.txt", "beta.md"}));
        QVERIFY(FolderViewDriver(panel).focus(view()->list()));
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(view()->filterLine()->hasFocus());
        QTest::keyClicks(view()->filterLine(), QStringLiteral(".txt"));
        // The filter drops beta.md and leaves the order by size as it was.
        QTRY_COMPARE(rows(), (QStringList{"..", "alpha.txt", "gamma.txt"}));
    }

    // A copy of a tab inside an archive shows the same folder of it, and leaves it the same way.
    void tabCopyStaysInside()
    {
        QVERIFY(makeArchive(hb("d.tar.gz"), tarWith(archive_write_add_filter_gzip), sampleItems()));
        QVERIFY(enter("d.tar.gz"));
        QVERIFY(selectRow("dir"));
        key(Qt::Key_Return);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("d.tar.gz/dir")));
        // With false as second argument the new tab comes to the front, which the next lines wait
        // for. It starts from the location alone, so that has to carry both the archive and the
        // folder inside.
        FolderView *copy = panel->openTab(view()->location(), false);
        QVERIFY(copy);
        QTRY_COMPARE(panel->currentView(), copy);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("d.tar.gz/dir")));
        QCOMPARE(copy->archive(), hb("d.tar.gz"));
        QTRY_COMPARE(rows(), (QStringList{"..", "sub", "a.txt", "l"}));
        QVERIFY(FolderViewDriver(panel).focus(copy->list()));
        key(Qt::Key_Backspace);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("d.tar.gz")));
        key(Qt::Key_Backspace);
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QCOMPARE(copy->archive(), QByteArray());
        QTRY_COMPARE(copy->currentName(), QStringLiteral("d.tar.gz"));
    }

    // Rows dragged out of an archive and dropped on a panel are extracted there.
    void dropOutOfAnArchive()
    {
        QVERIFY(makeArchive(hb("e.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        QVERIFY(openOther());
        const QList<QByteArray> rows{hb("e.zip/dir/a.txt"), hb("e.zip/top")};
        // Another program would be handed paths that are not on disk: the drag offers it none.
        const std::unique_ptr<QMimeData> mime(xs_dragMimeData(rows));
        QCOMPARE(mime->urls(), QList<QUrl>());
        // The paths still travel in the drag's own data, from which a panel of this program reads
        // them back.
        QCOMPARE(xs_dragSources(mime.get()), rows);
        // The drop is handed straight to the view, without mouse movement. No transfer dialog is
        // answered here, so the job has to start without one.
        other->currentView()->gotDrop(Qt::CopyAction, hb("out"), rows);
        QVERIFY(jobsEnded());
        // The dragged file keeps its path inside the archive: a.txt arrives as dir/a.txt, with the
        // folder made for it, and not directly in out.
        QCOMPARE(describe(hb("out")),
                 (QStringList{"d dir 755", "f dir/a.txt hello\n 640", "f top  644"}));
    }

    // F5 on marked rows of an archive: a job writes what bsdtar writes for the same entries.
    void extractMatchesBsdtar()
    {
        const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
        if (bsdtar.isEmpty())
            QSKIP("bsdtar is not installed (package libarchive-tools)");
        // Every folder with a time of its own: one made up at extraction would differ by when
        // each tool ran.
        QList<Item> items = sampleItems();
        items << folder("dir/sub") << file("big", pattern(2 << 20, 3), 0600);
        QVERIFY(makeArchive(hb("c.zip"), formatOnly(archive_write_set_format_zip), items));
        QVERIFY(openOther());
        QVERIFY(QDir().mkpath(h("theirs")));
        // bsdtar is given the same two names that are marked in the panel below, so the file top
        // is left out on both sides.
        QCOMPARE(QProcess::execute(bsdtar, {"-xpf", h("c.zip"), "-C", h("theirs"), "dir", "big"}),
                 0);
        QVERIFY(FolderViewDriver(panel).focus(view()->list()));
        QVERIFY(enter("c.zip"));
        QTRY_VERIFY(FolderViewDriver(panel).selectRows({"dir", "big"}));
        acceptCopyDialog();
        key(Qt::Key_F5);
        QVERIFY(jobsEnded());
        // No note at all: an extraction in which nothing was refused ends silently.
        QCOMPARE(takeNotes(), QStringList());
        QCOMPARE(describe(hb("out"), true), describe(hb("theirs"), true));
        // F5 copies out of the archive; the archive itself has to remain.
        QVERIFY(QFileInfo::exists(h("c.zip")));
    }

    // The password question is a hidden line; a wrong one gets the question again.
    void passwordAskedInTheTab()
    {
        // A false result is taken to mean that encrypted zip files cannot be written here, and the
        // test is skipped, not failed.
        if (!makeArchive(hb("s.zip"), aesZip(), {file("s.txt", "the secret text")}, "secret"))
            QSKIP("this libarchive cannot write encrypted zip files");
        QVERIFY(openOther());
        QVERIFY(FolderViewDriver(panel).focus(view()->list()));
        QVERIFY(enter("s.zip"));
        QVERIFY(selectRow("s.txt"));
        QStringList prompts;
        QList<bool> hidden;
        // Builds a handler for one password dialog, which notes the prompt and whether the line is
        // hidden, then types and accepts. The password is captured by value because the handler
        // runs after this call has returned; the lists are captured by reference and live until
        // the test ends.
        const auto answer = [&](const QString &password) {
            return [&, password](QWidget *w) {
                auto *dialog = qobject_cast<QInputDialog *>(w);
                if (!dialog)
                    return;
                prompts << dialog->labelText();
                hidden << (dialog->textEchoMode() == QLineEdit::Password);
                dialog->setTextValue(password);
                dialog->accept();
            };
        };
        // Three dialogs come one after another: the transfer dialog, the first password question
        // and the repeated one. The handler for a dialog is set up while the one before it is
        // being dealt with.
        BoxAnswerer::whenModal([&](QWidget *w) {
            // Set up before Start is pressed, because the job may ask for the password as soon as
            // it runs.
            BoxAnswerer::whenModal([&](QWidget *w2) {
                answer(QStringLiteral("guess"))(w2);
                // Set up once the first question has been accepted, so that it answers the second
                // question and not the same dialog again.
                BoxAnswerer::whenModal(answer(QStringLiteral("secret")));
            });
            pressStart(w);
        });
        key(Qt::Key_F5);
        QVERIFY(jobsEnded());
        QCOMPARE(prompts, (QStringList{"Password for s.txt", "Wrong password for s.txt"}));
        QCOMPARE(hidden, (QList<bool>{true, true}));
        QCOMPARE(testutil::readFile(h("out/s.txt")), QByteArray("the secret text"));
    }

    // Entries that would leave the destination stay refused through the tab and the job, and
    // the job's note names them.
    void hostileEntriesNamed()
    {
        // The link l to / precedes the entry that leads through it: followed on disk,
        // l/tmp/through would be written as /tmp/through.
        QVERIFY(makeArchive(hb("h.tar"), tarWith(nullptr),
                            {file("../escaped", "evil"), linkItem("l", "/"),
                             file("l/tmp/through", "evil"), file("fine", "ok")}));
        QVERIFY(openOther());
        QVERIFY(FolderViewDriver(panel).focus(view()->list()));
        // An entry whose name leaves the archive is not even listed.
        QVERIFY(enter("h.tar"));
        QTRY_COMPARE(rows(), (QStringList{"..", "fine", "l"}));
        // Marks the listed rows, fine and l. The entry ../escaped has no row and so cannot be
        // chosen, which is why the note is checked for the link and not for that name.
        key(Qt::Key_A, Qt::ControlModifier);
        acceptCopyDialog();
        key(Qt::Key_F5);
        QVERIFY(jobsEnded());
        QStringList notes;
        // The note's box may appear a little after the job has ended, so the notes are collected
        // until there is one.
        QTRY_VERIFY(!(notes += takeNotes()).isEmpty());
        QVERIFY2(
            notes.join('\n').contains("Link leading out of the destination, not extracted: l -> /"),
            qPrintable(notes.join('\n')));
        // The destination is home/out, so ../escaped would have landed directly in home.
        QVERIFY(!QFileInfo::exists(h("escaped")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/through")));
        QCOMPARE(testutil::readFile(h("out/fine")), QByteArray("ok"));
    }

    void viewAndEditCopies_data()
    {
        QTest::addColumn<int>("iKey");
        QTest::addColumn<bool>("bEdit");
        QTest::newRow("F3") << int(Qt::Key_F3) << false;
        QTest::newRow("F4") << int(Qt::Key_F4) << true;
    }

    // F3 and F4 open a copy in a private folder, gone once the program has ended; F4 first says
    // that changes stay in the copy.
    void viewAndEditCopies()
    {
        QFETCH(int, iKey);
        QFETCH(bool, bEdit);
        QVERIFY(makeArchive(hb("v.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        // The program started is a small recorder that writes down how it was called, so the test
        // can read which path it was given.
        QVERIFY(cmdutil::writeRecorder(h("program")));
        (bEdit ? gsEditor : gsViewer) = h("program");
        QVERIFY(enter("v.zip"));
        QVERIFY(selectRow("dir"));
        key(Qt::Key_Return);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("v.zip/dir")));
        QVERIFY(selectRow("a.txt"));
        key(iKey);
        QTRY_VERIFY(QFileInfo::exists(h("program.out")));
        // Taken as soon as the program has run. F4's warning comes before the program is started,
        // so it is already here, and for F3 the text has to be empty.
        const QString told = takeNotes().value(0);
        const QStringList lines = cmdutil::recorded(h("program"));
        QCOMPARE(lines.size(), 2);
        const QString copy = lines.at(1);
        // The copy keeps its path inside the archive, below a folder of its own: scratch, then a
        // folder beginning with copy-, then dir/a.txt.
        QVERIFY2(copy.startsWith(panel->archiveCommands().scratchFolder() + "/copy-"),
                 qPrintable(copy));
        QVERIFY(copy.endsWith(QStringLiteral("/dir/a.txt")));
        QCOMPARE(told.isEmpty(), !bEdit);
        if (bEdit)
            QVERIFY(told.startsWith(QStringLiteral("This is a copy out of the archive: changes to "
                                                   "it are not written back to the archive.")));
        struct stat st;
        QCOMPARE(
            ::stat(QFile::encodeName(panel->archiveCommands().scratchFolder()).constData(), &st),
            0);
        // Mode 0700 leaves the scratch folder open to its owner alone, whatever the modes of the
        // copies inside.
        QCOMPARE(st.st_mode & 0777, 0700u);
        // The program has ended: its copy goes.
        QTRY_VERIFY(!QFileInfo::exists(copy));
        // The first recorded line names a path as well, and it has to go together with the copy.
        QTRY_VERIFY(!QFileInfo::exists(lines.at(0)));
    }

    // Shift+F3 shows the copy in the built-in viewer; the copy's folder goes with its window.
    void builtInViewerOnACopy()
    {
        QVERIFY(makeArchive(hb("v.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        QVERIFY(enter("v.zip"));
        QVERIFY(selectRow("dir"));
        key(Qt::Key_Return);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("v.zip/dir")));
        QVERIFY(selectRow("a.txt"));
        key(Qt::Key_F3, Qt::ShiftModifier);
        QPointer<ViewerWindow> viewer;
        // The QPointer turns null when the window is deleted, which the test uses further down to
        // see that closing really destroyed it.
        QTRY_VERIFY((viewer = panel->findChild<ViewerWindow *>()));
        const QString copy = QFile::decodeName(viewer->path());
        const QString scratch = panel->archiveCommands().scratchFolder();
        QVERIFY2(copy.startsWith(scratch + "/copy-"), qPrintable(copy));
        QVERIFY(copy.endsWith(QStringLiteral("/dir/a.txt")));
        QCOMPARE(testutil::readFile(copy), QByteArray("hello\n"));
        // Cuts the path after the copy's own folder. With scratch /s and copy /s/copy-1/dir/a.txt
        // the search starts behind "/s/" and finds the slash after copy-1, giving /s/copy-1.
        const QString folder = copy.left(copy.indexOf('/', scratch.size() + 1));
        viewer->close();
        QTRY_VERIFY(!viewer);
        QVERIFY(!QFileInfo::exists(folder));
        // The scratch folder outlasts the single copy; just the folder made for that copy is
        // removed.
        QVERIFY(QFileInfo::exists(scratch));
    }

    // An editor that changed its copy and ended leaves the copy where it was, and says where.
    void changedCopyIsKept()
    {
        QVERIFY(makeArchive(hb("v.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        // The script appends a line to the file it is given and ends at once. Since top is empty
        // in the archive, the copy afterwards holds that line and nothing else.
        QVERIFY(
            testutil::writeFile(h("editor"), "#!/bin/sh\nprintf 'edited\\n' >> \"$1\"\n", 0755));
        gsEditor = h("editor");
        QVERIFY(enter("v.zip"));
        QVERIFY(selectRow("top"));
        key(Qt::Key_F4);
        QStringList notes;
        // Two notes are due: the warning before the editor starts, and the one about the kept copy
        // after it ends. They can arrive in different rounds, hence the running list.
        QTRY_COMPARE((notes += takeNotes()).size(), 2);
        // Everything after the first line break, which is the path of the copy; the second note
        // has to name the same one.
        const QString copy = notes.at(0).section(QLatin1Char('\n'), 1);
        QVERIFY2(copy.endsWith(QStringLiteral("/top")), qPrintable(notes.at(0)));
        QCOMPARE(notes.at(1), QStringLiteral("The copy out of the archive was changed; it is "
                                             "kept, and the archive is unchanged:\n")
                                  + copy);
        QCOMPARE(testutil::readFile(copy), QByteArray("edited\n"));
    }

    void closingWithProgramsOpen_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("End them and quit") << "End them and quit";
    }

    // Closing the window while programs are open on copies asks first; Cancel leaves the window
    // and the programs. Once the window goes they are ended, the copy the editor changed stays
    // and the untouched one goes.
    void closingWithProgramsOpen()
    {
        QFETCH(QString, answer);
        QVERIFY(makeArchive(hb("v.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        // Each says its pid once started, and stays open.
        const QByteArray stay = "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"\nexec sleep 60\n";
        // $0 is the script's own path, so the pid ends up in editor.pid. It is written under
        // another name and renamed, so the test cannot read half a number, and exec lets sleep
        // keep that pid. The edit comes first: once the pid file exists, the copy has been
        // changed.
        QVERIFY(testutil::writeFile(h("editor"), "#!/bin/sh\nprintf 'edited\\n' >> \"$1\"\n" + stay,
                                    0755));
        QVERIFY(testutil::writeFile(h("viewer"), "#!/bin/sh\n" + stay, 0755));
        auto window = std::make_unique<aQuorvel>(nullptr);
        ArchiveCommands *copies = window->archiveCommands();
        // Both panels of the window share one ArchiveCommands object, so the question at closing
        // covers copies opened from either side.
        QCOMPARE(&gwPanel1->archiveCommands(), copies);
        QCOMPARE(&gwPanel2->archiveCommands(), copies);
        QVERIFY(copies->openCopy(hb("v.zip/dir/a.txt"), h("editor"), true, window.get()));
        QVERIFY(copies->openCopy(hb("v.zip/top"), h("viewer"), false, window.get()));
        QTRY_VERIFY(QFileInfo::exists(h("editor.pid")) && QFileInfo::exists(h("viewer.pid")));
        const pid_t editor = testutil::readFile(h("editor.pid")).trimmed().toInt();
        const pid_t viewer = testutil::readFile(h("viewer.pid")).trimmed().toInt();
        const QString scratch = copies->scratchFolder();
        QStringList made;
        for (QDirIterator it(scratch, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            made << it.next();
        made.sort();
        QCOMPARE(made.size(), 2);
        // The names of the copy folders give no hint of which sorts first, so the two files are
        // told apart by how their paths end.
        const QString edited = made.at(0).endsWith("/dir/a.txt") ? made.at(0) : made.at(1);
        const QString untouched = made.at(0).endsWith("/top") ? made.at(0) : made.at(1);
        // The standing answerer would press OK on message boxes; the question asked at closing has
        // to reach the handler below.
        pNotes->stop();
        QString asked;
        BoxAnswerer::whenModal([&](QWidget *box) {
            asked = BoxAnswerer::messageText(box);
            BoxAnswerer::press(box, answer);
        });
        const bool bClosed = window->close();
        // The copies are listed in the order in which they were opened, the editor's first and the
        // viewer's second.
        QCOMPARE(asked, QStringLiteral("Programs are still open on copies out of archives:\n")
                            + edited + QLatin1Char('\n') + untouched
                            + QStringLiteral("\nQuitting ends them: what they have not saved is "
                                             "lost, and a copy they changed is kept."));
        QCOMPARE(bClosed, answer != QLatin1String("Cancel"));
        // Signal 0 sends nothing and merely asks whether the process exists. Both are still
        // running here for either answer, even after the close was accepted: they end when the
        // window object is destroyed.
        QCOMPARE(::kill(editor, 0), 0);
        QCOMPARE(::kill(viewer, 0), 0);
        window.reset();
        // A process that has ended but was not waited for would still be found, so ESRCH shows
        // that the program was also reaped.
        QCOMPARE(::kill(editor, 0), -1);
        QCOMPARE(errno, ESRCH);
        QCOMPARE(::kill(viewer, 0), -1);
        // The editor's line follows the archive's text, so this is the changed copy and not a
        // fresh one.
        QCOMPARE(testutil::readFile(edited), QByteArray("hello\nedited\n"));
        QVERIFY(!QFileInfo::exists(QFileInfo(untouched).path()));
        // This scratch folder belongs to the window's commands object. cleanup asks the panel made
        // in init for its folder and would not remove this one.
        QDir(scratch).removeRecursively();
    }

    // Alt+F5: the marked items into an archive in the other panel's folder, the format from the
    // name, at the level chosen.
    void packWithAltF5()
    {
        QVERIFY(QDir().mkpath(h("docs/deep")));
        QVERIFY(testutil::writeFile(h("docs/deep/x.txt"), "xx", 0640));
        QVERIFY(testutil::writeFile(h("one.txt"), "1", 0600));
        QVERIFY(openOther());
        QVERIFY(FolderViewDriver(panel).focus(view()->list()));
        QTRY_VERIFY(FolderViewDriver(panel).selectRows({"docs", "one.txt"}));
        QString shown;
        // The handler notes the suggested name before it overwrites it. If either field is not
        // found it returns without accepting the dialog.
        BoxAnswerer::whenModal([&](QWidget *w) {
            auto *name = w->findChild<QLineEdit *>(QStringLiteral("PackName"));
            auto *level = w->findChild<QSpinBox *>(QStringLiteral("PackLevel"));
            if (!name || !level)
                return;
            shown = name->text();
            // The suggestion ended in .zip; the name typed instead ends in .tar.zst, and the
            // archive has to follow the typed name.
            name->setText(h("out/packed.tar.zst"));
            level->setValue(3);
            static_cast<QDialog *>(w)->accept();
        });
        key(Qt::Key_F5, Qt::AltModifier);
        QVERIFY(jobsEnded());
        // The suggestion joins the other panel's folder, the name of the folder being packed from,
        // home, and .zip.
        QCOMPARE(shown, h("out/home.zip"));
        QVector<ArchiveEntry> entries;
        QString error;
        QVERIFY2(ArchiveReader::list(hb("out/packed.tar.zst"), entries, error), qPrintable(error));
        QStringList names;
        for (const ArchiveEntry &entry : qAsConst(entries))
            names << QString::fromUtf8(entry.name)
                         + QStringLiteral(" %1").arg(entry.mode & 0777, 0, 8);
        names.sort();
        QCOMPARE(names,
                 (QStringList{"docs 755", "docs/deep 755", "docs/deep/x.txt 640", "one.txt 600"}));
    }

    void folderRowsOpenInTabs_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("background");
        QTest::newRow("Ctrl+Return") << "Ctrl+Return" << false;
        QTest::newRow("Open in new tab") << "menu" << false;
        QTest::newRow("Open in new tab in the tree") << "tree" << false;
        QTest::newRow("middle click") << "middle" << true;
    }

    // A folder row inside an archive opens a tab on that folder of the archive, in front or
    // behind; the tab it came from stays as it was, and the new one leaves the archive as any
    // tab does, for the folder that holds it.
    void folderRowsOpenInTabs()
    {
        QFETCH(QString, how);
        QFETCH(bool, background);
        QVERIFY(makeArchive(hb("f.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        // Ctrl+Return works on the row under the cursor, so the cursor has to be on sub. The other
        // ways work on the row pointed at; there the cursor rests on a.txt and has to be there
        // still at the end.
        const QString cursor = how == QLatin1String("Ctrl+Return") ? "sub" : "a.txt";
        QVERIFY(enterFolder("f.zip", "dir", cursor));
        FolderView *first = view();
        MList *list = first->list();
        const QPoint sub = list->visualRect(FolderViewDriver(first).row("sub")).center();
        // What the tab asks the panel for: a folder of the archive, not of the disk.
        QStringList asked;
        // The connection lasts as long as this object. It is declared after the list the handler
        // writes to, so it is destroyed first and the handler cannot run on a list that is gone.
        QObject guard;
        connect(first, &FolderView::openTabWanted, &guard,
                [&asked](const Location &where, bool) { asked << where.url(); });
        QStringList labels;
        if (how == QLatin1String("Ctrl+Return")) {
            key(Qt::Key_Return, Qt::ControlModifier);
        } else if (how == QLatin1String("menu") || how == QLatin1String("tree")) {
            // Set up before the event is sent, because the menu may run its own event loop while
            // the event is being delivered.
            cmdutil::whenMenu([&](QMenu *menu) {
                labels = cmdutil::menuLabels(menu);
                cmdutil::chooseEntry(menu, QStringLiteral("Open in new tab"));
            });
            QWidget *viewport = list->viewport();
            QPoint at = sub;
            if (how == QLatin1String("tree")) {
                QModelIndex row;
                // The tree loads its folders on its own schedule, so the index is asked for until
                // it is valid.
                QTRY_VERIFY((row = first->treeModel()->index(h("f.zip/dir/sub"))).isValid());
                viewport = first->tree()->viewport();
                at = first->tree()->visualRect(row).center();
            }
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &event);
            QCOMPARE(labels.value(labels.size() - 1), QStringLiteral("Open in new tab"));
        } else {
            QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier, sub);
        }
        QTRY_COMPARE(panel->tabCount(), 2);
        QCOMPARE(asked,
                 QStringList{Location(hb("f.zip/dir/sub"), QStringLiteral("archive")).url()});
        FolderView *opened = panel->viewAt(1);
        // The middle click opens the tab behind, so the first tab stays in front; the other ways
        // bring the new one forward.
        QCOMPARE(view(), background ? first : opened);
        QVERIFY(showsInside(opened, h("f.zip/dir/sub"), "archive", {"..", "b.bin"}));
        QCOMPARE(opened->archive(), hb("f.zip"));
        QVERIFY(showsInside(first, h("f.zip/dir"), "archive", {"..", "sub", "a.txt", "l"}));
        QCOMPARE(first->currentName(), cursor);
        QCOMPARE(first->archive(), hb("f.zip"));

        // After a middle click the new tab is not in front yet, and the keys below go to the tab
        // that is.
        panel->setCurrentTab(1);
        QVERIFY(FolderViewDriver(panel).focus(opened->list()));
        // Three steps up from dir/sub: to dir, to the archive's top, and out to the folder on disk
        // that holds it.
        for (const QString &up : {h("f.zip/dir"), h("f.zip"), home}) {
            key(Qt::Key_Backspace);
            QVERIFY(FolderViewDriver(panel).waitForFolder(up));
        }
        QTRY_COMPARE(opened->currentName(), QStringLiteral("f.zip"));
        QCOMPARE(opened->archive(), QByteArray());
        QCOMPARE(opened->location().scheme(), QStringLiteral("file"));
        QCOMPARE(panel->tabCount(), 2);
    }

    // Neither a file of an archive nor its ".." row opens a tab, by any of the three ways.
    void otherRowsOpenNoTab()
    {
        QVERIFY(makeArchive(hb("g.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        QVERIFY(enterFolder("g.zip", "dir", "a.txt"));
        MList *list = view()->list();
        for (const QString &name : QStringList{"a.txt", ".."}) {
            FolderViewDriver(panel).setCursor(name);
            QTRY_COMPARE(view()->currentName(), name);
            key(Qt::Key_Return, Qt::ControlModifier);
            const QPoint at = list->visualRect(FolderViewDriver(panel).row(name)).center();
            QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
            QStringList labels;
            cmdutil::whenMenu([&](QMenu *menu) {
                labels = cmdutil::menuLabels(menu);
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &event);
            // Checking that there are labels at all shows that a menu did open; without it, a menu
            // that failed to appear would pass as one lacking the entry.
            QVERIFY2(!labels.isEmpty() && !labels.contains(QStringLiteral("Open in new tab")),
                     qPrintable(name + QLatin1String(": ") + labels.join(QLatin1Char(','))));
            QCOMPARE(panel->tabCount(), 1);
            // Ctrl+Return on the ".." row must not leave the folder either, and the next round
            // relies on dir still being shown.
            QCOMPARE(view()->listModel()->rootPath(), h("g.zip/dir"));
        }
    }

    void copiedAndReopenedTabsStayInside_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("Ctrl+T copies the tab") << false;
        QTest::newRow("Ctrl+Shift+T reopens it closed") << true;
    }

    // The copy of a tab inside an archive, and the tab closed and opened again, show the same
    // folder of the same archive, with the cursor on the same row.
    void copiedAndReopenedTabsStayInside()
    {
        QFETCH(bool, reopen);
        QVERIFY(makeArchive(hb("c.7z"), formatOnly(archive_write_set_format_7zip), sampleItems()));
        // The cursor is left on the last row, so a tab that simply started on its first row would
        // be noticed.
        QVERIFY(enterFolder("c.7z", "dir", "l"));
        FolderView *first = view();
        const QStringList rowsInDir{"..", "sub", "a.txt", "l"};
        key(Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(panel->tabCount(), 2);
        FolderView *copy = panel->viewAt(1);
        QCOMPARE(view(), copy);
        if (reopen) {
            QVERIFY(FolderViewDriver(panel).focus(copy->list()));
            key(Qt::Key_W, Qt::ControlModifier);
            QTRY_COMPARE(panel->tabCount(), 1);
            QVERIFY(FolderViewDriver(panel).focus(first->list()));
            key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(panel->tabCount(), 2);
            // The earlier pointer belonged to the tab that was closed, so the reopened tab is
            // fetched from the panel anew.
            copy = panel->viewAt(1);
            QCOMPARE(view(), copy);
        }
        QVERIFY(showsInside(copy, h("c.7z/dir"), "archive", rowsInDir));
        QCOMPARE(copy->archive(), hb("c.7z"));
        QTRY_COMPARE(copy->currentName(), QStringLiteral("l"));
        QCOMPARE(copy->location().url(), first->location().url());
        QVERIFY(showsInside(first, h("c.7z/dir"), "archive", rowsInDir));
        QCOMPARE(first->currentName(), QStringLiteral("l"));
    }

    void lockedTabOpensFoldersElsewhere_data()
    {
        // "how" selects the branch taken in the test, and "target" is the folder the new tab must
        // show, relative to home; an empty target means home itself.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Return on a folder row") << "Return"
                                                << "h.zip/dir/sub"
                                                << "archive" << QStringList{"..", "b.bin"};
        QTest::newRow("Backspace") << "Backspace"
                                   << "h.zip"
                                   << "archive" << QStringList{"..", "dir", "top"};
        QTest::newRow("the path bar") << "navbar"
                                      << "h.zip"
                                      << "archive" << QStringList{"..", "dir", "top"};
        QTest::newRow("the tree") << "tree"
                                  << "h.zip"
                                  << "archive" << QStringList{"..", "dir", "top"};
        QTest::newRow("Backspace at the archive's top, out of it")
            << "out"
            << ""
            << "file" << QStringList{"h.zip"};
        QTest::newRow("Return on an archive in a locked tab of the disk")
            << "archive"
            << "h.zip"
            << "archive" << QStringList{"..", "dir", "top"};
    }

    // A locked tab inside an archive stays on its folder, as a locked tab of the disk does: the
    // folder entered opens in a new tab in front, inside the archive or out of it.
    void lockedTabOpensFoldersElsewhere()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(QString, scheme);
        QFETCH(QStringList, names);
        QVERIFY(makeArchive(hb("h.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        // The archive was written after the panel had listed home, so its row has to be awaited.
        QTRY_VERIFY(FolderViewDriver(panel).row("h.zip").isValid());
        QString shown = home;
        // Three starting points: the archive's top for the way out of it, the disk folder for
        // entering it, and the folder dir for the remaining ways.
        if (how == QLatin1String("out")) {
            QVERIFY(enter("h.zip"));
            shown = h("h.zip");
        } else if (how != QLatin1String("archive")) {
            QVERIFY(enterFolder("h.zip", "dir", "a.txt"));
            shown = h("h.zip/dir");
        }
        FolderView *locked = view();
        const QStringList before = FolderViewDriver(locked).rowNames();
        // Counted before the folder is entered and compared at the end: what opens in another tab
        // must not be added to the locked tab's history.
        const int visits = locked->history().history().size();
        panel->setTabLocked(0, true);
        QVERIFY(locked->isLocked());
        QVERIFY(FolderViewDriver(panel).focus(locked->list()));
        if (how == QLatin1String("Return") || how == QLatin1String("archive")) {
            QVERIFY(selectRow(how == QLatin1String("Return") ? "sub" : "h.zip"));
            key(Qt::Key_Return);
        } else if (how == QLatin1String("Backspace") || how == QLatin1String("out")) {
            key(Qt::Key_Backspace);
        } else if (how == QLatin1String("navbar")) {
            QPushButton *button
                = locked->navBar()->lButtons.at(locked->navBar()->lButtons.size() - 2);
            QCOMPARE(button->text(), QStringLiteral("h.zip/"));
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            const QModelIndex row = locked->treeModel()->index(h(target));
            QVERIFY(row.isValid());
            QTest::mouseClick(locked->tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              locked->tree()->visualRect(row).center());
        }
        QTRY_COMPARE(panel->tabCount(), 2);
        FolderView *fresh = panel->viewAt(1);
        QCOMPARE(view(), fresh);
        QVERIFY(!fresh->isLocked());
        const QString dir = target.isEmpty() ? home : h(target);
        // For home it is enough that the archive's row is there. Folders inside the archive are
        // compared row by row.
        if (scheme == QLatin1String("file"))
            QTRY_VERIFY(FolderViewDriver(fresh).rowNames().contains(names.first()));
        else
            QVERIFY(showsInside(fresh, dir, scheme, names));
        QVERIFY(FolderViewDriver(fresh).waitForFolder(dir));
        QCOMPARE(fresh->location().scheme(), scheme);
        QCOMPARE(fresh->archive(), scheme == QLatin1String("file") ? QByteArray() : hb("h.zip"));
        QCOMPARE(locked->listModel()->rootPath(), shown);
        QCOMPARE(FolderViewDriver(locked).rowNames(), before);
        QCOMPARE(locked->history().history().size(), visits);
        // A click in the tree moves the tree's own cursor first, so it has to return to the folder
        // the locked tab still shows.
        QTRY_COMPARE(locked->treeModel()->filePath(locked->tree()->currentIndex()), shown);
        QCOMPARE(locked->archive(), how == QLatin1String("archive") ? QByteArray() : hb("h.zip"));
    }

    // Alt+Left and Alt+Right step out of an archive and into it again as Backspace and Return
    // do: the tree rooted on the disk, then at the archive, each folder with its row back.
    void historyCrossesTheArchiveEdge()
    {
        QVERIFY(makeArchive(hb("p.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        QVERIFY(enterFolder("p.zip", "dir", "a.txt"));
        key(Qt::Key_Left, Qt::AltModifier);
        QVERIFY(showsInside(view(), h("p.zip"), "archive", {"..", "dir", "top"}));
        QTRY_COMPARE(view()->currentName(), QStringLiteral("dir"));
        key(Qt::Key_Left, Qt::AltModifier);
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QTRY_COMPARE(view()->currentName(), QStringLiteral("p.zip"));
        QCOMPARE(view()->archive(), QByteArray());
        // The tree's root changes at the archive's edge: the disk folder outside, the archive's
        // file inside.
        QCOMPARE(view()->rootPath(), home);
        QCOMPARE(view()->location().url(), Location(QFile::encodeName(home)).url());
        QCOMPARE(FolderViewDriver(panel).rowNames(), (QStringList{"..", "p.zip"}));
        key(Qt::Key_Right, Qt::AltModifier);
        QVERIFY(showsInside(view(), h("p.zip"), "archive", {"..", "dir", "top"}));
        QCOMPARE(view()->archive(), hb("p.zip"));
        QCOMPARE(view()->rootPath(), h("p.zip"));
        QTRY_COMPARE(view()->currentName(), QStringLiteral("dir"));
        key(Qt::Key_Right, Qt::AltModifier);
        QVERIFY(showsInside(view(), h("p.zip/dir"), "archive", {"..", "sub", "a.txt", "l"}));
        QTRY_COMPARE(view()->currentName(), QStringLiteral("a.txt"));
        // Home, the archive's top and dir were visited, three in all. Going back twice and forward
        // twice adds no visit.
        QCOMPARE(view()->history().history().size(), 3);
    }

    void typedAndRecentFoldersInside_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("locked");
        QTest::newRow("a typed path") << "typed"
                                      << "" << false;
        QTest::newRow("a typed path, from inside another archive") << "typed"
                                                                   << "s.tar" << false;
        QTest::newRow("a typed path in a locked tab") << "typed"
                                                      << "" << true;
        QTest::newRow("Ctrl+D's recent folders") << "recent"
                                                 << "" << false;
        QTest::newRow("Ctrl+D's recent folders, from inside another archive") << "recent"
                                                                              << "s.tar" << false;
        QTest::newRow("Ctrl+D's recent folders in a locked tab") << "recent"
                                                                 << "" << true;
    }

    // A folder inside an archive, typed in the path line or chosen among Ctrl+D's recent
    // folders, opens inside the archive, in this tab (out of the archive it was in) or, from a
    // locked tab, in a new one; Backspace then leaves the archive for the folder that holds it.
    void typedAndRecentFoldersInside()
    {
        QFETCH(QString, how);
        QFETCH(QString, from);
        QFETCH(bool, locked);
        QVERIFY(makeArchive(hb("r.zip"), formatOnly(archive_write_set_format_zip), sampleItems()));
        QVERIFY(makeArchive(hb("s.tar"), tarWith(nullptr), {file("s.txt", "s")}));
        // The folder has to be visited once to be among the recent ones. The tab then goes back
        // out, so that choosing it really has to enter the archive again.
        if (how == QLatin1String("recent")) {
            QVERIFY(enterFolder("r.zip", "dir", "a.txt"));
            key(Qt::Key_Backspace);
            QVERIFY(FolderViewDriver(panel).waitForFolder(h("r.zip")));
            key(Qt::Key_Backspace);
            QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        }
        const QString shown = from.isEmpty() ? home : h(from);
        if (!from.isEmpty())
            QVERIFY(enter(from));
        FolderView *first = view();
        if (locked)
            panel->setTabLocked(0, true);
        QVERIFY(FolderViewDriver(panel).focus(first->list()));
        if (how == QLatin1String("typed")) {
            MNavBar *bar = first->navBar();
            // The path bar normally shows buttons; this brings up its text line, which has to have
            // the focus before the path is put in and confirmed.
            bar->editPath();
            QTRY_VERIFY(bar->pLine->hasFocus());
            bar->pLine->setText(h("r.zip/dir"));
            QTest::keyClick(bar->pLine, Qt::Key_Return);
        } else {
            // Stays false if no menu opened or the entry was not in it, so the check after the key
            // covers both.
            bool bChosen = false;
            cmdutil::whenMenu(
                [&](QMenu *menu) { bChosen = cmdutil::chooseEntry(menu, h("r.zip/dir")); });
            key(Qt::Key_D, Qt::ControlModifier);
            QVERIFY(bChosen);
        }
        QTRY_COMPARE(panel->tabCount(), locked ? 2 : 1);
        FolderView *inside = view();
        // The tab in front has to be the last one: the new tab if the first was locked, otherwise
        // the only one there is.
        QCOMPARE(inside, panel->viewAt(panel->tabCount() - 1));
        QVERIFY(showsInside(inside, h("r.zip/dir"), "archive", {"..", "sub", "a.txt", "l"}));
        QCOMPARE(inside->archive(), hb("r.zip"));
        QCOMPARE(inside->rootPath(), h("r.zip"));
        if (locked) {
            QCOMPARE(first->listModel()->rootPath(), shown);
            QVERIFY(first->isLocked());
        }
        QVERIFY(FolderViewDriver(panel).focus(inside->list()));
        key(Qt::Key_Backspace);
        QVERIFY(FolderViewDriver(panel).waitForFolder(h("r.zip")));
        key(Qt::Key_Backspace);
        QVERIFY(FolderViewDriver(panel).waitForFolder(home));
        QCOMPARE(inside->archive(), QByteArray());
        QTRY_COMPARE(inside->currentName(), QStringLiteral("r.zip"));
    }

    // The context menu's "Test archive" runs a test job whose note names the broken entry.
    void testFromTheMenu()
    {
        QVERIFY(makeArchive(hb("t.zip"), formatOnly(archive_write_set_format_zip),
                            {file("good.txt", "fine"), file("bad.bin", pattern(4000, 9))}));
        // One entry is damaged after the archive was written. The archive can still be listed, so
        // the test job has to read the data to find out.
        QVERIFY(breakEntry(hb("t.zip"), "bad.bin"));
        QTRY_VERIFY(FolderViewDriver(panel).row("t.zip").isValid());
        QStringList labels;
        cmdutil::whenMenu([&](QMenu *menu) {
            labels = cmdutil::menuLabels(menu);
            cmdutil::chooseEntry(menu, QStringLiteral("Test archive"));
        });
        const QRect rect = view()->list()->visualRect(FolderViewDriver(panel).row("t.zip"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                view()->list()->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(view()->list()->viewport(), &event);
        QVERIFY(labels.contains(QStringLiteral("Test archive")));
        QVERIFY(jobsEnded());
        // As after an extraction, the note can follow the end of the job, so it is polled for and
        // collected.
        QStringList notes;
        QTRY_VERIFY(!(notes += takeNotes()).isEmpty());
        QVERIFY2(notes.value(0).startsWith(QStringLiteral("Broken entry in the archive: bad.bin")),
                 qPrintable(notes.value(0)));
    }
};

// Widgets, menus and key events need a full QApplication, which this macro creates.
QTEST_MAIN(TestArchiveTab)
#include "tst_archivetab.moc"
