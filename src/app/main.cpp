// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QStringList>

#include "aquorvel.h"
#include "uiglobal.h"

namespace {

// Without a desktop that names its icon theme Qt looks in hicolor alone, which holds no icons
// for file types; the package brings Adwaita for them.
void findIconTheme()
{
    if (!QIcon::fromTheme(QStringLiteral("folder")).isNull())
        return;
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList found
        = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                    QStandardPaths::LocateDirectory);
    for (const QString &dir : found) {
        if (!paths.contains(dir))
            paths << dir;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    findIconTheme();
    ReadConfig(QDir::homePath() + QStringLiteral("/.Quorvel"));
    app.setWindowIcon(QIcon(gsAppIcon));
    app.setStyleSheet(gsAppStyleSheet);

    aQuorvel window(nullptr);
    window.show();
    return app.exec();
}
