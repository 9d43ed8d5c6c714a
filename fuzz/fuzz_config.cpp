// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary file contents to the configuration reader and checks the tables it fills for
// what every configuration must give: menu filters wrapped in bars, only action codes that a
// menu line can name, fields that the "=" splits trimmed, association keys that are single
// lower-case suffixes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "uiglobal.h"

namespace {

QString configPath;

void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "ReadConfig: %s\n", what);
    std::abort();
}

bool isTrimmed(const QString &text)
{
    return text == text.trimmed();
}

// ReadConfig resets only some globals itself; the rest must start from their initial values for
// each input so that one input cannot influence the next.
void resetGlobals()
{
    gsAppStyleSheet = QStringLiteral("");
    gsAppIcon = QString();
    gmFileAssn.clear();
    gstMenu.clear();
    gstDrives.clear();
    gsNoRecurse = QString();
    giWindowArrange = 0;
}

bool isMenuAction(int code)
{
    return code == ActionNone || (code >= ActionProperties && code <= ActionClipboard)
           || (code >= ActionCompare && code <= ActionTerminalEx);
}

void checkMenu()
{
    const QChar bar = QLatin1Char('|');
    const QChar eq = QLatin1Char('=');
    for (const LSMENU &entry : qAsConst(gstMenu)) {
        require(isMenuAction(entry.iAction), "a menu line gave a code no action word has");
        require(entry.csTypes.size() >= 2 && entry.csTypes.startsWith(bar)
                    && entry.csTypes.endsWith(bar),
                "a menu filter is not wrapped in bars");
        require(!entry.csTypes.contains(eq) && !entry.csLabel.contains(eq)
                    && !entry.csCommand.contains(eq),
                "a menu field holds \"=\"");
        require(isTrimmed(entry.csLabel) && isTrimmed(entry.csCommand),
                "a menu field is not trimmed");
    }
}

void checkDrives()
{
    for (const LSDRIVE &drive : qAsConst(gstDrives)) {
        require(isTrimmed(drive.csLabel), "a drive label is not trimmed");
        // A trailing "/" that the path's cleaning drops may leave the space that stood before it:
        // "Music /" names the folder "Music ".
        const QString &root = drive.csRoot;
        require(root.startsWith(QDir::homePath())
                    || ((isTrimmed(root) || isTrimmed(root + QLatin1Char('/')))
                        && !root.contains(QLatin1Char('='))),
                "a drive directory is not a trimmed text before the first \"=\"");
    }
}

void checkAssociations()
{
    for (auto it = gmFileAssn.cbegin(); it != gmFileAssn.cend(); ++it) {
        const QString &suffix = it.key();
        require(!suffix.isEmpty(), "an empty suffix was associated");
        require(!suffix.contains(QLatin1Char('|')) && !suffix.contains(QLatin1Char('=')),
                "a suffix holds \"|\" or \"=\"");
        require(suffix == suffix.toLower(), "a suffix is not lower case");
        require(isTrimmed(it.value()), "an association command is not trimmed");
    }
}

void checkStyle()
{
    require(gsAppStyleSheet.isEmpty() || gsAppStyleSheet.endsWith(QLatin1Char(' ')),
            "the style sheet does not end with the space each style line adds");
}

bool writeConfig(const uint8_t *data, size_t size)
{
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // ReadConfig may show a message box, so it needs an application object; offscreen, with a
    // runtime directory of its own, it needs no display and prints nothing.
    static QTemporaryDir dir;
    require(dir.isValid(), "no temporary directory");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    static int argc = 1;
    static char name[] = "fuzz_config";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    configPath = dir.filePath(QStringLiteral(".Quorvel"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetGlobals();
    // A file that cannot be written would make ReadConfig open a modal box and wait forever.
    require(writeConfig(data, size), "cannot write the configuration file");
    ReadConfig(configPath);
    checkMenu();
    checkDrives();
    checkAssociations();
    checkStyle();
    return 0;
}
