// SPDX-License-Identifier: GPL-2.0-or-later
#include "foldercompleter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QLineEdit>
#include <QStringListModel>

#include "namebytes.h"

namespace {

// The folders in dir (links to folders too), as shown: a name that is not UTF-8 is offered in
// the form the line reads back into its bytes.
QStringList shownFolders(const QByteArray &dir)
{
    QStringList names;
    DIR *stream = ::opendir(dir.constData());
    if (!stream)
        return names;
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = ::fstatat(::dirfd(stream), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder)
            names << NameBytes::display(name);
    }
    ::closedir(stream);
    names.sort();
    return names;
}

} // namespace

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
    const QStringList names = shownFolders(NameBytes::fromShown(dir));
    QStringList folders;
    folders.reserve(names.size());
    for (const QString &name : names)
        folders << part + name + QLatin1Char('/');
    pFolders->setStringList(folders);
}
