#include "rename.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "ui_rename.h"

namespace {

bool hasEntry(const QDir &dir, const QString &name)
{
    if (name.isEmpty())
        return false;
    // A dangling link counts too: QDir::rename would not refuse it but copy the file to the
    // link's target, wherever that is, and report success.
    return dir.exists(name) || QFileInfo(dir.filePath(name)).isSymLink();
}

} // namespace

Rename::Rename(QWidget *parent, const QString &path)
    : QDialog(parent)
    , ui(new Ui_Rename)
{
    ui->setupUi(this);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    csDir = path.left(slash);
    if (csDir.isEmpty())
        csDir = QStringLiteral("/");
    csOld = path.mid(slash + 1);
    // Named after the slots were connected: the name is only a style sheet hook.
    ui->lineEditDir->setObjectName(QStringLiteral("ReadOnly"));
    ui->lineEditOld->setObjectName(QStringLiteral("ReadOnly"));
    ui->lineEditDir->setText(csDir);
    ui->lineEditOld->setText(csOld);
    ui->lineEditNew->setText(csOld);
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
    csNew = ui->lineEditNew->text();
    QDir dir;
    if (!dir.cd(csDir)) {
        showError(QStringLiteral("Quorvel cannot access directory:\n") + csDir);
        close();
        return;
    }
    // Follows links, so a dangling link counts as missing. The root itself has an empty name,
    // which QDir would only warn about and answer false for, so it is not asked.
    if (csOld.isEmpty() || !dir.exists(csOld)) {
        showError(QStringLiteral("Quorvel cannot find:\n") + csOld);
        close();
        return;
    }
    if (hasEntry(dir, csNew)) {
        showError(csNew + QStringLiteral(" already exists in directory:\n") + csDir);
        return;
    }
    if (!QFileInfo(csDir).isWritable()) {
        showError(QStringLiteral("Permission denied to make changes in directory:\n") + csDir);
        return;
    }
    if (csNew.isEmpty() || !dir.rename(csOld, csNew)) {
        showError(QStringLiteral("Failed to rename:\n") + csOld);
        return;
    }
    csDone = csNew;
    close();
}

void Rename::showError(const QString &text)
{
    QMessageBox::critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
}
