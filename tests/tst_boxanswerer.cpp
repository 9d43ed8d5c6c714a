// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "boxanswerer.h"
#include "testutil.h"

// The tests' one box answerer: it answers the box a test's exec() waits on, by the rule it was
// given, records what the box showed, and never leaves one open to block the test.
class TestBoxAnswerer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pressesThePreferredButton_data();
    void pressesThePreferredButton();
    void rejectsWhatItsHandlerLeavesOpen();
    void answersInOrderThenAborts();
    void messageBoxesOnlyLeaveTheDialog();
    void whenModalTakesOneBox();
};

namespace {

// A question box with the given buttons, as the program builds its own.
QMessageBox *question(QWidget *parent, QMessageBox::StandardButtons buttons)
{
    // The box is made on the heap and deletes itself once closed, so a test can call exec() on the
    // result without keeping the pointer. The parent may be null.
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Title"),
                                QStringLiteral("Really?"), buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

void TestBoxAnswerer::initTestCase()
{
    testutil::installQuietHandler();
}

void TestBoxAnswerer::pressesThePreferredButton_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("pressed");
    // The order of the answerer's list decides, not that of the box: "Retry" isn't on the box, so
    // "No" is taken before "Yes".
    QTest::newRow("the first it has")
        << QStringList{"Retry", "No", "Yes"} << int(QMessageBox::No) << "No";
    // With no matching button the box is closed, exec() gives QDialog::Rejected and the recorded
    // button is empty.
    QTest::newRow("none it has: closed unanswered")
        << QStringList{"Retry"} << int(QDialog::Rejected) << "";
}

void TestBoxAnswerer::pressesThePreferredButton()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, result);
    QFETCH(QString, pressed);
    QWidget parent;
    // Has to exist before exec(), which doesn't return until the box is closed.
    BoxAnswerer answerer(buttons);
    const int got
        = question(&parent, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)->exec();
    QCOMPARE(got, result);
    QCOMPARE(answerer.seen.size(), 1);
    // The box has deleted itself by now, so the checks go by what was recorded while it was open.
    const BoxAnswerer::Box box = answerer.seen.first();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Title"));
    QCOMPARE(box.text, QStringLiteral("Really?"));
    QCOMPARE(box.parent, static_cast<QObject *>(&parent));
    QCOMPARE(box.pressed, pressed);
    QCOMPARE(answerer.texts(), QStringList{"Really?"});
}

void TestBoxAnswerer::rejectsWhatItsHandlerLeavesOpen()
{
    QDialog dialog;
    QString seenTitle;
    // The handler just reads the title and presses nothing, so it is the answerer that has to
    // close the dialog. A plain dialog has no message, so its recorded text is empty.
    BoxAnswerer answerer([&](QWidget *w) { seenTitle = w->windowTitle(); });
    dialog.setWindowTitle(QStringLiteral("Left open"));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(seenTitle, QStringLiteral("Left open"));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, QString());
}

// A job's boxes: answered from the script, a note acknowledged without taking an answer, Abort
// once the script is used up.
void TestBoxAnswerer::answersInOrderThenAborts()
{
    // Two answers for four boxes: the first question takes "No", the note takes none, the second
    // question takes "Yes", and the last finds the script empty and gets "Abort".
    const auto answerer = BoxAnswerer::inOrder({"No", "Yes"});
    QStringList hooked;
    // The hook runs for the questions but not for the note, which is why hooked ends with three
    // texts while texts() has four.
    answerer->setHook([&hooked](QWidget *w) { hooked << BoxAnswerer::messageText(w); });
    QCOMPARE(question(nullptr, QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort)->exec(),
             int(QMessageBox::No));
    auto *note = new QMessageBox(QMessageBox::Information, QStringLiteral("Done"),
                                 QStringLiteral("Done: 1"), QMessageBox::Ok);
    note->setAttribute(Qt::WA_DeleteOnClose);
    QCOMPARE(note->exec(), int(QMessageBox::Ok));
    // "Yes" must still be waiting here; had the note used it up, the next question would be
    // aborted.
    QCOMPARE(answerer->unusedAnswers(), QStringList{"Yes"});
    QCOMPARE(question(nullptr, QMessageBox::Yes | QMessageBox::Abort)->exec(),
             int(QMessageBox::Yes));
    QCOMPARE(question(nullptr, QMessageBox::Yes | QMessageBox::Abort)->exec(),
             int(QMessageBox::Abort));
    QCOMPARE(answerer->texts(), (QStringList{"Really?", "Done: 1", "Really?", "Really?"}));
    QCOMPARE(answerer->seen.at(1).bNote, true);
    QCOMPARE(answerer->seen.at(3).pressed, QStringLiteral("Abort"));
    QCOMPARE(hooked, (QStringList{"Really?", "Really?", "Really?"}));
    QCOMPARE(answerer->unusedAnswers(), QStringList());
}

// The modal dialog under a message box is left to the test; the box on top is answered.
void TestBoxAnswerer::messageBoxesOnlyLeaveTheDialog()
{
    QDialog dialog;
    int iAnswer = -1;
    BoxAnswerer answerer({QStringLiteral("Yes")}, BoxAnswerer::MessageBoxes);
    // The timer fires once dialog.exec() runs its event loop, so the question opens on top of a
    // dialog that is already modal, and its own exec() runs nested in the outer one.
    QTimer::singleShot(0, &dialog, [&] {
        iAnswer = question(&dialog, QMessageBox::Yes | QMessageBox::No)->exec();
        QVERIFY(dialog.isVisible());
        // The test closes the dialog itself. Had the answerer touched it, the dialog would no
        // longer be visible above, or exec() below would not give Accepted.
        dialog.accept();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(iAnswer, int(QMessageBox::Yes));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().parent, static_cast<QObject *>(&dialog));
}

void TestBoxAnswerer::whenModalTakesOneBox()
{
    int iHandled = 0;
    // The handler is meant for one box. The second question is answered "No" by the answerer made
    // later, and iHandled staying at 1 shows that the handler wasn't called again.
    BoxAnswerer::whenModal([&](QWidget *w) {
        ++iHandled;
        QVERIFY(BoxAnswerer::press(w, QStringLiteral("Yes")));
    });
    QCOMPARE(question(nullptr, QMessageBox::Yes | QMessageBox::No)->exec(), int(QMessageBox::Yes));
    BoxAnswerer second({QStringLiteral("No")});
    QCOMPARE(question(nullptr, QMessageBox::Yes | QMessageBox::No)->exec(), int(QMessageBox::No));
    QCOMPARE(iHandled, 1);
    QCOMPARE(second.seen.size(), 1);
}

QTEST_MAIN(TestBoxAnswerer)

#include "tst_boxanswerer.moc"
