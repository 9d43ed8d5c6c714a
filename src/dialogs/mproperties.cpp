/*
 * Fills a dialog with the properties of one path, once, while it is being constructed; nothing is
 * refreshed afterwards. setupUi() has to run first, because the show helpers write straight into
 * the labels it creates. The helpers that look at the item itself share one QFileInfo, while the
 * volume is looked up from the path.
 */
#include "mproperties.h"

#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStorageInfo>

#include "aglobal.h"

#include "ui_mproperties.h"

namespace {

// An invalid time gives an empty string, so its label stays blank.
QString formatTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

MProperties::MProperties(QWidget *parent, const QString &path)
    : QDialog(parent)
    , ui(new Ui_MProperties)
{
    ui->setupUi(this);
    // Named after the slots were connected: the name is only a style sheet hook.
    ui->lineEdit->setObjectName(QStringLiteral("ReadOnly"));

    const QFile file(path);
    const QFileInfo info(file);
    ui->lineEdit->setText(path);
    showIcon(info);
    showType(info);
    showVolume(path);
    showSizeAndTimes(file, info);
    // Group first, the reverse of chown's owner:group.
    ui->label_Owner->setText(info.group() + QLatin1Char(':') + info.owner());
    ui->label_Permissions->setText(xs_formatPermisions(info));
}

MProperties::~MProperties()
{
    delete ui;
}

void MProperties::on_pushButton_clicked()
{
    close();
}

void MProperties::showIcon(const QFileInfo &info)
{
    const QIcon icon = QFileIconProvider().icon(info);
    // actualSize() may answer less than 64x64 but not more, so a small icon keeps its own size.
    const QSize size = icon.actualSize(QSize(64, 64), QIcon::Normal, QIcon::Off);
    ui->label_Icon->setPixmap(icon.pixmap(size, QIcon::Normal, QIcon::Off));
}

void MProperties::showType(const QFileInfo &info)
{
    QString type = QStringLiteral("File: ")
                   + QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchDefault).name();
    // The later test wins: isDir() follows links, so a link to a directory is first "Directory"
    // and then "Link to: " with its target.
    if (info.isDir())
        type = QStringLiteral("Directory");
    if (info.isSymLink())
        type = QStringLiteral("Link to: ") + info.symLinkTarget();
    ui->label_Type->setText(type);
}

void MProperties::showVolume(const QString &path)
{
    const QStorageInfo storage(path);
    ui->label_Device->setText(QString::fromUtf8(storage.device()));
    ui->label_FileSystem->setText(QString::fromUtf8(storage.fileSystemType()));
}

void MProperties::showSizeAndTimes(const QFile &file, const QFileInfo &info)
{
    // A fixed locale groups the digits alike on every system: 1234567 shows as "1,234,567 bytes".
    const QLocale english(QLocale::English, QLocale::AnyCountry);
    ui->label_Size->setText(english.toString(file.size()) + QStringLiteral(" bytes"));
    // The status-change time: what the toolkit has always reported as "created" on Linux,
    // where most file systems keep no birth time it can read.
    ui->label_Created->setText(formatTime(info.metadataChangeTime()));
    ui->label_Modified->setText(formatTime(info.lastModified()));
    ui->label_Accessed->setText(formatTime(info.lastRead()));
}
