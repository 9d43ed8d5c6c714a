#include "myfilesystemmodel.h"

#include <QCommonStyle>
#include <QDateTime>
#include <QIcon>
#include <QLocale>

#include "aglobal.h"
#include "mpanel.h"

namespace {

int alignmentOf(int column)
{
    return column == 0 ? Qt::AlignLeft : Qt::AlignRight;
}

} // namespace

myFileSystemModel::myFileSystemModel(MPanel *panel)
    : QFileSystemModel(nullptr)
    , pPanel(panel)
{
}

myFileSystemModel::~myFileSystemModel() = default;

void myFileSystemModel::setColumns(int n)
{
    iColumns = n;
}

// Through the toolkit's name filters: wildcard characters typed are bracketed to stand for
// themselves, and the list filter's flags leave the match case-insensitive.
void myFileSystemModel::setFilterText(const QString &text)
{
    setNameFilterDisables(false);
    if (text.isEmpty()) {
        setNameFilters(QStringList());
        return;
    }
    QString pattern;
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    setNameFilters({QLatin1Char('*') + pattern + QLatin1Char('*'), QStringLiteral("..")});
}

void myFileSystemModel::getFolderStats(QString path, qint64 &dirs, qint64 &files, qint64 &bytes)
{
    dirs = 0;
    files = 0;
    bytes = 0;
    const QModelIndex parent = index(path);
    const int rows = rowCount(parent);
    // Children of a directory that lies inside the root lie inside it too, so their text is
    // their name: this spares a path and a data() call per row, which for 100,000 rows stalls
    // the window noticeably.
    const bool inside = path.contains(pPanel->csRootPath);
    const QLatin1String dotDot("..");
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = index(row, 0, parent);
        const QFileInfo info = fileInfo(child);
        if (inside ? info.fileName() == dotDot : data(child, Qt::DisplayRole).toString() == dotDot)
            continue;
        if (isDir(child))
            ++dirs;
        else
            ++files;
        bytes += info.size();
    }
}

QVariant myFileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const labels[] = {"Name", "Size", "Owner", "Modified"};
    if (section >= iColumns || section < 0 || section > 3 || orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(labels[section]);
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(section);
    return QVariant();
}

QVariant myFileSystemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (!filePath(index).contains(pPanel->csRootPath))
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole:
        return alignmentOf(index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return decoration(index);
        break;
    case Qt::DisplayRole:
        return displayText(index);
    default:
        break;
    }
    return QFileSystemModel::data(index, role);
}

QVariant myFileSystemModel::decoration(const QModelIndex &index) const
{
    if (index == pPanel->indexTree)
        return QIcon::fromTheme(QStringLiteral("folder-open"), QIcon());
    if (fileInfo(index).isSymLink())
        return QCommonStyle().standardIcon(QStyle::SP_CommandLink);
    return QFileSystemModel::data(index, Qt::DecorationRole);
}

QVariant myFileSystemModel::displayText(const QModelIndex &index) const
{
    switch (index.column() < iColumns ? index.column() : -1) {
    case 0:
        return QFileSystemModel::data(index, Qt::DisplayRole);
    case 1:
        return QLocale(QLocale::English).toString(size(index));
    case 2: {
        const QFileInfo info = fileInfo(index);
        return ownerName(info) + QLatin1Char(' ') + xs_formatPermisions(info);
    }
    case 3:
        return lastModified(index).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    default:
        return QVariant();
    }
}

QString myFileSystemModel::ownerName(const QFileInfo &info) const
{
    const uint uid = info.ownerId();
    auto it = hashOwners.constFind(uid);
    if (it == hashOwners.constEnd())
        it = hashOwners.insert(uid, info.owner());
    return it.value();
}
