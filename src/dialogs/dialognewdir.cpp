#include "dialognewdir.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "ui_dialognewdir.h"

DialogNewDir::DialogNewDir(QWidget *parent, const QString &path)
    : QDialog(parent)
    , csPath(path)
    , ui(new Ui_DialogNewDir)
{
    ui->setupUi(this);
    ui->label_Path->setText(csPath);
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
    const QString newPath = csPath + QLatin1Char('/') + name;
    QDir dir;
    if (!dir.cd(csPath)) {
        showError(QStringLiteral("Quorvel cannot access directory:\n") + csPath);
        close();
        return;
    }
    // QDir would only warn about an empty name and answer false, so it is not asked.
    if (!name.isEmpty() && dir.exists(name)) {
        showError(name + QStringLiteral(" already exists in directory:\n") + csPath);
        return;
    }
    if (!QFileInfo(csPath).isWritable()) {
        showError(QStringLiteral("Permission denied to write in directory:\n") + csPath);
        return;
    }
    if (name.isEmpty() || !dir.mkdir(name)) {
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
