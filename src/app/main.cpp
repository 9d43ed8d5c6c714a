/*
 * Reads the settings after creating the application, since a failure opens a message box, and
 * before the window uses them.
 */
#include <QApplication>
#include <QDir>
#include <QIcon>

#include "aglobal.h"
#include "aquorvel.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ReadConfig(QDir::homePath() + QStringLiteral("/.Quorvel"));
    app.setWindowIcon(QIcon(gsAppIcon));
    app.setStyleSheet(gsAppStyleSheet);

    aQuorvel window(nullptr);
    window.show();
    return app.exec();
}
