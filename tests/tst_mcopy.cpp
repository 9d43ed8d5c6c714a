// SPDX-License-Identifier: GPL-2.0-or-later
#include <QCheckBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "commandutil.h"
#include "mcopy.h"
#include "testutil.h"

// Drives the MCopy dialog with key presses and button clicks and checks what its caller can read
// afterwards: the text in csCopyTo, whether that text is null, the bQueue flag and askAtEnd(). The
// modal runs are answered from a callback that is registered before exec(), because exec() returns
// only once the dialog has closed. The remaining tests find the child widgets by object name, some
// of them after filling the dialog through preset(). A dialog is built afresh for each test and
// each data row, so no answer carries over to the next.
class TestMCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void askAtEndIsChecked();
    void result_data();
    void result();
    void preset();
    void completesFolders_data();
    void completesFolders();
};

void TestMCopy::initTestCase()
{
    cmdutil::installQuietHandlers();
}

void TestMCopy::form()
{
    // Declared before the dialog so that it is destroyed after it: the dialog then detaches itself
    // first, and the parent never tries to delete a child that lives on the stack.
    QWidget parent;
    MCopy dialog(&parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Copy selected items to:"));
    // QCOMPARE counts a null and an empty QString as equal, so this asks only for an empty line.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text(), QString());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->isDefault());
    // Before any run the text is null, the same state that Escape and the close button leave
    // behind.
    QVERIFY(dialog.csCopyTo.isNull());
}

// Checked unless the user unchecks it; the caller reads it into the job.
void TestMCopy::askAtEndIsChecked()
{
    QWidget parent;
    MCopy dialog(&parent);
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox_AskAtEnd"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Ask at the end"));
    QVERIFY(dialog.askAtEnd());
    box->click();
    QVERIFY(!dialog.askAtEnd());
}

// What the caller reads after exec(): the text as typed after OK, empty after Cancel, null after
// Escape or the close button.
void TestMCopy::result_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<bool>("queued");

    QTest::newRow("Start passes the text on") << "/tmp/x"
                                              << "Start"
                                              << "/tmp/x" << false << false;
    QTest::newRow("Start keeps blanks") << "  a b  "
                                        << "Start"
                                        << "  a b  " << false << false;
    QTest::newRow("Start with an empty line is empty, as Cancel") << ""
                                                                  << "Start"
                                                                  << "" << false << false;
    QTest::newRow("Queue passes the text on, queued") << "/tmp/x"
                                                      << "Queue"
                                                      << "/tmp/x" << false << true;
    QTest::newRow("F2 queues") << "/tmp/x"
                               << "F2"
                               << "/tmp/x" << false << true;
    QTest::newRow("Cancel is empty") << "/tmp/x"
                                     << "Cancel"
                                     << "" << false << false;
    QTest::newRow("Return in the line starts") << "rel/dir"
                                               << "Return"
                                               << "rel/dir" << false << false;
    QTest::newRow("Escape leaves it null") << "/tmp/x"
                                           << "Escape" << QString() << true << false;
    QTest::newRow("the close button leaves it null") << "/tmp/x"
                                                     << "close" << QString() << true << false;
}

void TestMCopy::result()
{
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QFETCH(bool, isNull);
    QFETCH(bool, queued);
    QWidget parent;
    // Owned by the parent as well: a check that fails returns early, and the parent then deletes
    // the dialog.
    auto *dialog = new MCopy(&parent);
    bool bSeen = false;
    // Registered ahead of exec(), which blocks. The locals captured by reference are still alive
    // when the callback runs, since it runs inside exec().
    BoxAnswerer::whenModal([&](QWidget *w) {
        bSeen = w == dialog;
        auto *line = w->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        QTest::keyClicks(line, typed);
        // Keys go to the line edit, not to the dialog, so they take the path of a user who is
        // still typing. An action that is neither a key nor "close" is taken as the label of a
        // button, such as Start or Queue.
        if (action == QLatin1String("Return"))
            QTest::keyClick(line, Qt::Key_Return);
        else if (action == QLatin1String("F2"))
            QTest::keyClick(line, Qt::Key_F2);
        else if (action == QLatin1String("Escape"))
            QTest::keyClick(line, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            w->close();
        else
            QVERIFY(BoxAnswerer::press(w, action));
    });
    dialog->exec();

    QVERIFY(bSeen);
    QCOMPARE(dialog->csCopyTo, expected);
    // Compared apart from the text because "" and QString() pass as equal above. Only this check
    // tells the Cancel row (empty, not null) from the Escape row (null).
    QCOMPARE(dialog->csCopyTo.isNull(), isNull);
    QCOMPARE(dialog->bQueue, queued);
    delete dialog;
}

// The question, the names beside the buttons (shortened to their room, whole in the tooltip)
// and the destination as given.
void TestMCopy::preset()
{
    QWidget parent;
    MCopy dialog(&parent);
    const QString names
        = QStringLiteral("a.txt, b.txt, a-rather-long-folder-name, c.txt, d.txt, ...");
    dialog.preset(QStringLiteral("Copy 6 items to:"), names, QStringLiteral("/tmp/there"),
                  QStringLiteral("/tmp"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Copy 6 items to:"));
    auto *shown = dialog.findChild<QLabel *>(QStringLiteral("labelNames"));
    // Measured with the label's own font, since how much of the text fits differs from one machine
    // to another. For the same reason only the first 16 characters are compared below.
    QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width());
    QVERIFY2(shown->text().startsWith(QLatin1String("a.txt, b.txt, a-")),
             qPrintable(shown->text()));
    QCOMPARE(shown->toolTip(), names);
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text(),
             QStringLiteral("/tmp/there"));
}

void TestMCopy::completesFolders_data()
{
    // "@" stands for the scratch directory, whose path is known only at run time: "@/docs/"
    // becomes that path followed by "/docs/".
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("an absolute path") << "@/"
                                      << "d" << QStringList{"@/docs/", "@/downloads/"};
    QTest::newRow("narrowed as the typing goes on") << "@/"
                                                    << "dow" << QStringList{"@/downloads/"};
    // The offers come back in the form that was typed, so they carry no root.
    QTest::newRow("a relative path, from the current folder")
        << ""
        << "d" << QStringList{"docs/", "downloads/"};
    QTest::newRow("a folder further down") << "@/docs/"
                                           << "" << QStringList{"@/docs/inner/"};
}

// Typing in the destination offers the folders on disk that begin with the text, never files.
void TestMCopy::completesFolders()
{
    QFETCH(QString, preset);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Resolves symbolic links in the temporary path, so that the preset and the expected offers
    // share one spelling.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    // mkdir() creates a single level, so "docs" has to come before "docs/inner".
    for (const char *dir : {"docs", "docs/inner", "downloads", "music"})
        QVERIFY(QDir(root).mkdir(QLatin1String(dir)));
    // Begins with "d" like the typed text, so a completer that offered files would show it beside
    // docs and downloads.
    QVERIFY(testutil::writeFile(root + QStringLiteral("/data.txt"), "x"));
    QVERIFY(testutil::writeFile(root + QStringLiteral("/docs/doc.txt"), "x"));
    QWidget parent;
    MCopy dialog(&parent);
    dialog.preset(QStringLiteral("Copy a to:"), QString(), QString(preset).replace("@", root),
                  root);
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus needs an active window, hence the wait before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    line->setFocus();
    // Puts the cursor behind the preset text with nothing selected, so typing "dow" after "@/"
    // extends the path instead of replacing it.
    line->end(false);
    // The last letter is typed after the others, as a hand types: a folder list read at the
    // first key must still be filtered by the next.
    QTest::keyClicks(line, typed.isEmpty() ? QStringLiteral("i") : typed);
    QCompleter *completer = line->completer();
    QVERIFY(completer);
    // Reads the filtered rows, not the completer's whole source model, and sorts them so that the
    // order of the offers does not matter.
    const auto shown = [completer] {
        QStringList names;
        QAbstractItemModel *model = completer->completionModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        names.sort();
        return names;
    };
    for (QString &path : offered)
        path.replace(QLatin1String("@"), root);
    // Calls shown() again until it matches or time runs out, as the folder list may arrive after
    // the keys.
    QTRY_COMPARE(shown(), offered);
    dialog.reject();
}

QTEST_MAIN(TestMCopy)
#include "tst_mcopy.moc"
