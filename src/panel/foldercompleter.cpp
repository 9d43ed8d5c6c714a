#include "foldercompleter.h"

#include <QDir>
#include <QLineEdit>
#include <QStringListModel>

// The folder list follows the line's edits before the completer does, so that the completer
// filters the folders of the part just typed.
FolderCompleter::FolderCompleter(QLineEdit *line, std::function<QString()> from)
    : QCompleter(line)
    , fnFrom(std::move(from))
    , pFolders(new QStringListModel(this))
{
    setModel(pFolders);
    setCompletionMode(QCompleter::PopupCompletion);
    setCaseSensitivity(Qt::CaseSensitive);
    connect(line, &QLineEdit::textEdited, this, &FolderCompleter::listFolders);
    line->setCompleter(this);
}

void FolderCompleter::relist()
{
    bListed = false;
}

QString FolderCompleter::expandTyped(const QString &csTyped, const QString &csFrom)
{
    QString path = csTyped;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(QLatin1Char('/')))
        path = csFrom + QLatin1Char('/') + path;
    return QDir::cleanPath(path);
}

void FolderCompleter::listFolders(const QString &csTyped)
{
    const QString part = csTyped.left(csTyped.lastIndexOf(QLatin1Char('/')) + 1);
    if (bListed && part == csListed)
        return;
    bListed = true;
    csListed = part;
    const QString dir = expandTyped(part, fnFrom());
    const QStringList names
        = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QStringList folders;
    folders.reserve(names.size());
    for (const QString &name : names)
        folders << part + name + QLatin1Char('/');
    pFolders->setStringList(folders);
}
