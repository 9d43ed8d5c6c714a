// SPDX-License-Identifier: GPL-2.0-or-later
#include "mproperties.h"

#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStorageInfo>

#include "namebytes.h"

#include "ui_mproperties.h"

namespace {

QString formatTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A path whose bytes a QString gives back exactly: only then may the toolkit's own file
// classes, which take text, look at it.
bool hasExactText(const QByteArray &path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// The link's target as an absolute path, as the toolkit shows it.
QByteArray linkTarget(const QByteArray &path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    if (n < 0 || size_t(n) >= sizeof target)
        return QByteArray();
    const QByteArray raw(target, int(n));
    return NameBytes::cleanPath(
        raw.startsWith('/') ? raw : NameBytes::join(NameBytes::parentOf(path), raw));
}

QString userName(uid_t uid)
{
    struct passwd pw;
    struct passwd *found = nullptr;
    char buffer[4096];
    return ::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found
               ? QString::fromLocal8Bit(found->pw_name)
               : QString();
}

QString groupName(gid_t gid)
{
    struct group gr;
    struct group *found = nullptr;
    char buffer[4096];
    return ::getgrgid_r(gid, &gr, buffer, sizeof buffer, &found) == 0 && found
               ? QString::fromLocal8Bit(found->gr_name)
               : QString();
}

} // namespace

MProperties::MProperties(QWidget *parent, const QString &path)
    : MProperties(parent, NameBytes::fromText(path))
{
}

MProperties::MProperties(QWidget *parent, const QByteArray &path)
    : QDialog(parent)
    , ui(new Ui_MProperties)
{
    ui->setupUi(this);
    // Named after the slots were connected: the name is only a style sheet hook.
    ui->lineEdit->setObjectName(QStringLiteral("ReadOnly"));

    struct stat own;
    struct stat target;
    const bool bLink = ::lstat(path.constData(), &own) == 0 && S_ISLNK(own.st_mode);
    const bool bExists = ::stat(path.constData(), &target) == 0;
    const bool bDir = bExists && S_ISDIR(target.st_mode);
    ui->lineEdit->setText(NameBytes::display(path));
    showIcon(path, bExists, bDir);
    showType(path, bLink, bDir);
    showVolume(path);
    showSizeAndTimes(bExists ? &target : nullptr);
    showOwner(bExists ? &target : nullptr);
    ui->label_Permissions->setText(
        QStringLiteral("%1").arg(bExists ? target.st_mode & 0777 : 0, 3, 8, QLatin1Char('0')));
}

MProperties::~MProperties()
{
    delete ui;
}

void MProperties::on_pushButton_clicked()
{
    close();
}

void MProperties::showIcon(const QByteArray &path, bool bExists, bool bDir)
{
    // Nothing is there: the empty pixmap still replaces the form's placeholder text.
    QIcon icon;
    const QFileIconProvider provider;
    if (bExists && hasExactText(path))
        icon = provider.icon(QFileInfo(QFile::decodeName(path)));
    else if (bExists)
        icon = provider.icon(bDir ? QFileIconProvider::Folder : QFileIconProvider::File);
    const QSize size = icon.actualSize(QSize(64, 64), QIcon::Normal, QIcon::Off);
    ui->label_Icon->setPixmap(icon.pixmap(size, QIcon::Normal, QIcon::Off));
}

void MProperties::showType(const QByteArray &path, bool bLink, bool bDir)
{
    QString type;
    if (bLink) {
        type = QStringLiteral("Link to: ") + NameBytes::display(linkTarget(path));
    } else if (bDir) {
        type = QStringLiteral("Directory");
    } else {
        const QMimeDatabase mimes;
        QMimeType mime;
        if (hasExactText(path)) {
            mime = mimes.mimeTypeForFile(QFile::decodeName(path), QMimeDatabase::MatchDefault);
        } else {
            // The name's pattern as shown, and the content read by the bytes.
            QFile file;
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                mime = mimes.mimeTypeForFileNameAndData(
                    NameBytes::display(NameBytes::fileName(path)), &file);
            else
                mime = mimes.mimeTypeForFile(NameBytes::display(NameBytes::fileName(path)),
                                             QMimeDatabase::MatchExtension);
            if (fd >= 0 && !file.isOpen())
                ::close(fd);
        }
        type = QStringLiteral("File: ") + mime.name();
    }
    ui->label_Type->setText(type);
}

// The volume of the deepest folder above the item whose path has exact text: an item is on
// its folder's file system unless it is a mount point, and a mount point's path is text.
void MProperties::showVolume(const QByteArray &path)
{
    QByteArray known = path;
    while (!hasExactText(known))
        known = NameBytes::parentOf(known);
    const QStorageInfo storage(QFile::decodeName(known));
    ui->label_Device->setText(QString::fromUtf8(storage.device()));
    ui->label_FileSystem->setText(QString::fromUtf8(storage.fileSystemType()));
}

void MProperties::showSizeAndTimes(const struct stat *st)
{
    const QLocale english(QLocale::English, QLocale::AnyCountry);
    ui->label_Size->setText(english.toString(st ? qint64(st->st_size) : 0)
                            + QStringLiteral(" bytes"));
    if (!st)
        return;
    // The status-change time: what the toolkit has always reported as "created" on Linux,
    // where most file systems keep no birth time it can read.
    ui->label_Created->setText(formatTime(st->st_ctim.tv_sec));
    ui->label_Modified->setText(formatTime(st->st_mtim.tv_sec));
    ui->label_Accessed->setText(formatTime(st->st_atim.tv_sec));
}

void MProperties::showOwner(const struct stat *st)
{
    ui->label_Owner->setText(st ? groupName(st->st_gid) + QLatin1Char(':') + userName(st->st_uid)
                                : QStringLiteral(":"));
}
