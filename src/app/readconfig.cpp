/*
 * Loads the settings and shows a message box if the file cannot be opened, then returns normally.
 */
#include <QMessageBox>

#include "aglobal.h"

void ReadConfig(const QString &path)
{
    if (!xs_readConfig(path))
        QMessageBox::critical(nullptr, QStringLiteral("Error"),
                              QStringLiteral("Failed to open .Quorvel"), QMessageBox::Ok);
}
