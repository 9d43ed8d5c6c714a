// SPDX-License-Identifier: GPL-2.0-or-later
#include <QMessageBox>

#include "uiglobal.h"

void ReadConfig(const QString &path)
{
    if (xs_readConfig(path))
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Failed to open .Quorvel"), QMessageBox::Ok);
    // A first start says where the file belongs and what to start it from.
    box.setInformativeText(QStringLiteral("Quorvel looks for ") + path
                           + QStringLiteral(" (an example: share/doc/quorvel/example.Quorvel)"));
    box.exec();
}
