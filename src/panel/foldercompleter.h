// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FOLDERCOMPLETER_H
#define FOLDERCOMPLETER_H

#include <functional>

#include <QCompleter>
#include <QString>

class QLineEdit;
class QStringListModel;

// Offers, as a path is typed into a line, the folders on disk in the folder typed so far. That
// folder is listed when the part up to the last "/" changes, and its names are then filtered
// as the typing goes on.
class FolderCompleter : public QCompleter
{
    Q_OBJECT

public:
    // fnFrom gives the folder a relative path starts from, asked whenever a folder is listed.
    FolderCompleter(QLineEdit *line, std::function<QString()> fnFrom);

    // The next edit lists its folder again: the disk may have changed since.
    void relist();

    // A typed path as a path of the disk: "~" is the home folder, and a relative path is taken
    // from csFrom.
    static QString expandTyped(const QString &csTyped, const QString &csFrom);

private:
    void listFolders(const QString &csTyped);

    std::function<QString()> fnFrom;
    QStringListModel *pFolders;
    QString csListed;
    bool bListed = false;
};

#endif
