// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialognewdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>

#include "namebytes.h"

#include "ui_dialognewdir.h"

DialogNewDir::DialogNewDir(QWidget *parent, const QString &path)
    : DialogNewDir(parent, NameBytes::fromText(path))
{
}

DialogNewDir::DialogNewDir(QWidget *parent, const QByteArray &path)
    : QDialog(parent)
    , baPath(path)
    , ui(new Ui_DialogNewDir)
{
    ui->setupUi(this);
    ui->label_Path->setText(NameBytes::display(baPath));
}

DialogNewDir::~DialogNewDir()
{
    delete ui;
}

void DialogNewDir::on_pushButtonOK_clicked()
{
    // Taken as typed, neither trimmed nor refused: an empty name ends in the creation failure,
    // one holding "/" creates a level further down when the level between exists.
    const QString name = ui->lineEdit->text();
    const QByteArray baName = NameBytes::fromText(name);
    const QString shownPath = NameBytes::display(baPath);
    const QString newPath = shownPath + QLatin1Char('/') + name;
    struct stat st;
    if (::stat(baPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        showError(QStringLiteral("Quorvel cannot access directory:\n") + shownPath);
        close();
        return;
    }
    // Follows links: a dangling link is not there, and the mkdir then fails on it.
    const QByteArray baNew = baPath + '/' + baName;
    if (!name.isEmpty() && ::stat(baNew.constData(), &st) == 0) {
        showError(name + QStringLiteral(" already exists in directory:\n") + shownPath);
        return;
    }
    if (::access(baPath.constData(), W_OK) != 0) {
        showError(QStringLiteral("Permission denied to write in directory:\n") + shownPath);
        return;
    }
    if (name.isEmpty() || ::mkdir(baNew.constData(), 0777) != 0) {
        showError(QStringLiteral("Failed to create:\n") + newPath);
        return;
    }
    csCreated = name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
    close();
}

void DialogNewDir::on_pushButtonCancel_clicked()
{
    close();
}

void DialogNewDir::showError(const QString &text)
{
    QMessageBox::critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
}
