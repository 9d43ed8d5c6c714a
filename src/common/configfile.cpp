// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "aglobal.h"

namespace {

// Reads the configuration line by line into the global settings. Each line is cut at its first "="
// into a lower-case keyword and a value; the keyword chooses a helper or a global, and the helpers
// cut the value further with xs_tok, which takes the front part off the string it is given. The
// order of those cuts is therefore the order of the fields in the line.
int actionCode(const QString &word)
{
    static const QMap<QString, int> codes{
        {QStringLiteral("properties"), ActionProperties},
        {QStringLiteral("totalsize"), ActionTotalSize},
        {QStringLiteral("checksum"), ActionChecksum},
        {QStringLiteral("separator"), ActionSeparator},
        {QStringLiteral("newdir"), ActionNewDir},
        {QStringLiteral("rename"), ActionRename},
        {QStringLiteral("copy"), ActionCopy},
        {QStringLiteral("delete"), ActionDelete},
        {QStringLiteral("sendto"), ActionSendTo},
        {QStringLiteral("clipboard"), ActionClipboard},
        {QStringLiteral("compare"), ActionCompare},
        {QStringLiteral("execute"), ActionExecute},
        {QStringLiteral("terminal"), ActionTerminal},
        {QStringLiteral("terminalex"), ActionTerminalEx},
        {QStringLiteral("move"), ActionMove},
        {QStringLiteral("trash"), ActionTrash},
    };
    // A word outside the table gives ActionNone, and addMenu still appends the entry.
    return codes.value(word, ActionNone);
}

// "~/Documents" as a shell would read it; a doubled or trailing "/" would give the tree a root
// that names no row.
QString folderOf(const QString &typed)
{
    QString path = typed;
    if (path == QLatin1String("~"))
        path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // "~/Documents//work/" becomes "Documents/work" under the home folder, while "~name" is not
    // expanded. An empty path stays empty, which the bookmark and tab helpers take as a sign to
    // add nothing.
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

void addDrive(QString value)
{
    LSDRIVE drive;
    drive.csRoot = folderOf(xs_tok(value, QStringLiteral("=")));
    // What the cut left over is the label: "drive=/srv=Data" gives the root "/srv" and the label
    // "Data".
    drive.csLabel = value;
    gstDrives.append(drive);
}

// A bookmark without a name is shown by its path; one without a path is no bookmark.
void addBookmark(QString value)
{
    LSBOOKMARK bookmark;
    bookmark.csPath = folderOf(xs_tok(value, QStringLiteral("=")));
    bookmark.csName = value.isEmpty() ? bookmark.csPath : value;
    if (!bookmark.csPath.isEmpty())
        gstBookmarks.append(bookmark);
}

void addStartTab(QStringList &tabs, const QString &value)
{
    const QString path = folderOf(value);
    if (!path.isEmpty())
        tabs.append(path);
}

void addAssociation(QString value)
{
    const QString suffixes = xs_tok(value, QStringLiteral("=")).toLower();
    const QStringList parts = suffixes.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    // "JPG|png|=view" stores "view" under "jpg" and "png"; the empty part is skipped. A suffix
    // named again later takes the newer command.
    for (const QString &suffix : parts) {
        if (!suffix.isEmpty())
            gmFileAssn.insert(suffix, value);
    }
}

void addMenu(QString value)
{
    const QString eq = QStringLiteral("=");
    LSMENU entry;
    entry.iAction = actionCode(xs_tok(value, eq).toLower());
    // The bars at both ends let a search for "|txt|" match a whole type wherever it stands:
    // "TXT|md" is kept as "|txt|md|".
    entry.csTypes = QLatin1Char('|') + xs_tok(value, eq).toLower() + QLatin1Char('|');
    entry.csLabel = xs_tok(value, eq);
    // A further "=" ends the command line: what follows it is dropped.
    entry.csCommand = xs_tok(value, eq);
    gstMenu.append(entry);
}

void applyLine(const QString &keyword, const QString &value)
{
    // The caller has already lowered the keyword. One that matches no branch is ignored without a
    // message.
    if (keyword == QLatin1String("style")) {
        gsAppStyleSheet += value + QLatin1Char(' ');
    } else if (keyword == QLatin1String("icon")) {
        gsAppIcon = value;
    } else if (keyword == QLatin1String("drive")) {
        addDrive(value);
    } else if (keyword == QLatin1String("window")) {
        giWindowArrange = value.toInt();
    } else if (keyword == QLatin1String("viewer")) {
        gsViewer = value;
    } else if (keyword == QLatin1String("editor")) {
        gsEditor = value;
    } else if (keyword == QLatin1String("norecurse")) {
        gsNoRecurse = value;
    } else if (keyword == QLatin1String("assn")) {
        addAssociation(value);
    } else if (keyword == QLatin1String("menu")) {
        addMenu(value);
    } else if (keyword == QLatin1String("bookmark")) {
        addBookmark(value);
    } else if (keyword == QLatin1String("tab1")) {
        addStartTab(gslStartTabs1, value);
    } else if (keyword == QLatin1String("tab2")) {
        addStartTab(gslStartTabs2, value);
    }
}

} // namespace

bool xs_readConfig(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Emptied because the lines below add to them, and only after the file has opened, so a failed
    // open leaves the earlier settings alone.
    gsAppStyleSheet = QStringLiteral("");
    gmFileAssn.clear();
    gstMenu.clear();
    gstBookmarks.clear();
    gslStartTabs1.clear();
    gslStartTabs2.clear();

    QTextStream in(&file);
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        // Only a "#" that starts the trimmed line makes it a comment; later in the line it belongs
        // to the value, as in a colour of a style.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QString keyword = xs_tok(line, QStringLiteral("=")).toLower();
        applyLine(keyword, line);
    }
    return true;
}
