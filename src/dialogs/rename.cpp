// SPDX-License-Identifier: GPL-2.0-or-later
#include "rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>

#include "namebytes.h"

#include "ui_rename.h"

namespace {

bool isDirectory(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling link counts too: a rename onto it would replace the link.
bool hasEntry(const QByteArray &dir, const QByteArray &name)
{
    struct stat st;
    return !name.isEmpty() && ::lstat(NameBytes::join(dir, name).constData(), &st) == 0;
}

// Never replaces a name that turned up since the check; a file system without the kernel's
// no-replace rename gets a link to the new name and the old one removed, which refuses an
// existing name just as well.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (::lstat(from.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    return ::unlink(from.constData()) == 0;
}

} // namespace

Rename::Rename(QWidget *parent, const QString &path)
    : Rename(parent, NameBytes::fromText(path))
{
}

Rename::Rename(QWidget *parent, const QByteArray &path)
    : QDialog(parent)
    , ui(new Ui_Rename)
{
    ui->setupUi(this);
    const int slash = path.lastIndexOf('/');
    baDir = path.left(slash);
    if (baDir.isEmpty())
        baDir = "/";
    baOld = path.mid(slash + 1);
    // Named after the slots were connected: the name is only a style sheet hook.
    ui->lineEditDir->setObjectName(QStringLiteral("ReadOnly"));
    ui->lineEditOld->setObjectName(QStringLiteral("ReadOnly"));
    ui->lineEditDir->setText(NameBytes::display(baDir));
    ui->lineEditOld->setText(NameBytes::display(baOld));
    ui->lineEditNew->setText(NameBytes::display(baOld));
    // The user came to type the new name, not to read the read-only fields above it.
    ui->lineEditNew->setFocus();
}

Rename::~Rename()
{
    delete ui;
}

void Rename::on_pushButtonCancel_clicked()
{
    close();
}

void Rename::on_pushButtonOK_clicked()
{
    const QString typed = ui->lineEditNew->text();
    // The old name as shown, left as it was, is the old name's own bytes.
    const QByteArray baNew
        = typed == NameBytes::display(baOld) ? baOld : NameBytes::fromText(typed);
    const QString shownDir = NameBytes::display(baDir);
    const QString shownOld = NameBytes::display(baOld);
    if (!isDirectory(baDir)) {
        showError(QStringLiteral("Quorvel cannot access directory:\n") + shownDir);
        close();
        return;
    }
    // Follows links, so a dangling link counts as missing. The root itself has an empty name.
    struct stat st;
    if (baOld.isEmpty() || ::stat(NameBytes::join(baDir, baOld).constData(), &st) != 0) {
        showError(QStringLiteral("Quorvel cannot find:\n") + shownOld);
        close();
        return;
    }
    if (hasEntry(baDir, baNew)) {
        showError(typed + QStringLiteral(" already exists in directory:\n") + shownDir);
        return;
    }
    if (::access(baDir.constData(), W_OK) != 0) {
        showError(QStringLiteral("Permission denied to make changes in directory:\n") + shownDir);
        return;
    }
    if (baNew.isEmpty()
        || !renameNoReplace(NameBytes::join(baDir, baOld), NameBytes::join(baDir, baNew))) {
        showError(QStringLiteral("Failed to rename:\n") + shownOld);
        return;
    }
    csDone = NameBytes::display(baNew);
    close();
}

void Rename::showError(const QString &text)
{
    QMessageBox::critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
}
