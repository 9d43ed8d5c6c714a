// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIALOGDRIVER_H
#define DIALOGDRIVER_H

// Drives the new-directory and rename dialogs the way a user does: exec(), type a name, press
// OK, read and acknowledge the error box. Also lists small directory trees.

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "testutil.h"
#include "treesnapshot.h"

namespace dialogdriver {

// What one press of OK showed.
struct Press
{
    QString message; // text of the error box, empty when none appeared
    bool boxFormed;  // title "Error", critical icon, the dialog as parent, a single Ok button
    bool openAfter;  // the dialog was still open after the box was answered
};

inline void replaceText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Clicks ok and answers the box it may open with "OK".
inline Press pressOk(QDialog *dialog, QAbstractButton *ok)
{
    Press press{QString(), true, true};
    BoxAnswerer answerer(BoxAnswerer::MessageBoxes, [&](QMessageBox *box) {
        press.message = box->text();
        press.boxFormed = box->windowTitle() == QLatin1String("Error")
                          && box->icon() == QMessageBox::Critical && box->parentWidget() == dialog
                          && box->buttons().size() == 1 && box->button(QMessageBox::Ok);
        if (!BoxAnswerer::press(box, QStringLiteral("OK")))
            box->done(QMessageBox::Ok);
    });
    QTest::mouseClick(ok, Qt::LeftButton);
    press.openAfter = dialog->isVisible();
    return press;
}

// Runs the dialog modally; for each name, types it into edit and presses OK, until the dialog
// closes. A dialog still open after the last name is rejected, as Cancel would.
inline QList<Press> runNames(QDialog *dialog, QLineEdit *edit, QAbstractButton *ok,
                             const QStringList &names)
{
    QList<Press> presses;
    BoxAnswerer::whenModal([&](QWidget *w) {
        if (w != dialog)
            return;
        for (const QString &name : names) {
            replaceText(edit, name);
            presses << pressOk(dialog, ok);
            if (!presses.last().openAfter)
                break;
        }
    });
    dialog->exec();
    return presses;
}

// Lists everything under root, links not followed: "name/" directories, "name@target" links,
// "name=content" files; sorted.
inline QStringList listTree(const QString &root)
{
    QStringList entries;
    const TreeSnapshot tree(root);
    for (const TreeSnapshot::Entry &e : tree.entries()) {
        if (e.isLink())
            entries << e.name() + QLatin1Char('@') + QFile::decodeName(e.target);
        else if (e.isDir())
            entries << e.name() + QLatin1Char('/');
        else
            entries << e.name() + QLatin1Char('=') + QString::fromUtf8(e.head);
    }
    entries.sort();
    return entries;
}

} // namespace dialogdriver

#endif
