// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIALOGDRIVER_H
#define DIALOGDRIVER_H

// Drives the new-directory and rename dialogs the way a user does: exec(), type a name, press
// OK, read and acknowledge the error box. Also builds and lists small directory trees.

#include <unistd.h>

#include <QDialog>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "testutil.h"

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
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        press.message = box->text();
        press.boxFormed = box->windowTitle() == QLatin1String("Error")
                          && box->icon() == QMessageBox::Critical && box->parentWidget() == dialog
                          && box->buttons().size() == 1 && box->button(QMessageBox::Ok);
        if (!testutil::press(box, QStringLiteral("OK")))
            box->done(QMessageBox::Ok);
    });
    poll.start();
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
    testutil::whenModal([&](QWidget *w) {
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

// Builds entries under root: "name/" a directory, "name@target" a symbolic link, anything
// else a file holding its own name.
inline bool makeTree(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const int at = entry.indexOf(QLatin1Char('@'));
        const QString path = root + QLatin1Char('/') + entry;
        bool made;
        if (entry.endsWith(QLatin1Char('/')))
            made = QDir().mkdir(path);
        else if (at >= 0)
            made
                = ::symlink(QFile::encodeName(entry.mid(at + 1)).constData(),
                            QFile::encodeName(root + QLatin1Char('/') + entry.left(at)).constData())
                  == 0;
        else
            made = testutil::writeFile(path, entry.toUtf8());
        if (!made)
            return false;
    }
    return true;
}

// The link's target as stored, relative or absolute.
inline QString rawLinkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(n)));
}

// Lists everything under root, links not followed: "name/" directories, "name@target" links,
// "name=content" files; sorted.
inline QStringList listTree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = path.mid(root.size() + 1);
        if (info.isSymLink())
            entries << name + QLatin1Char('@') + rawLinkTarget(path);
        else if (info.isDir())
            entries << name + QLatin1Char('/');
        else
            entries << name + QLatin1Char('=') + QString::fromUtf8(testutil::readFile(path));
    }
    entries.sort();
    return entries;
}

} // namespace dialogdriver

#endif
