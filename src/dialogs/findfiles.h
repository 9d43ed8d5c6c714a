// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FINDFILES_H
#define FINDFILES_H

#include <QByteArray>
#include <QDialog>

#include "searchquery.h"

class Ui_FindFiles;

// Asks what to look for below a folder. The fields are those of the last search of this run
// (nothing is saved between runs); what cannot be a query (a pattern that does not compile, a
// size that is no number) is told in a box and the dialog stays open.
class FindFiles : public QDialog
{
    Q_OBJECT

public:
    FindFiles(QWidget *parent, const QByteArray &folder);
    ~FindFiles() override;

    // Once accepted: the folder to search, as bytes, and what to look for.
    const QByteArray &root() const { return baRoot; }
    const SearchQuery &query() const { return searchQuery; }

    void done(int result) override;

private slots:
    void on_pushButtonSearch_clicked();
    void on_pushButtonCancel_clicked();

private:
    void setupFields();
    bool readFields(QString *error);
    bool readSize(const QString &field, int unit, qint64 *bytes, QString *error) const;
    void remember() const;
    void restore();

    QByteArray baRoot;
    SearchQuery searchQuery;
    Ui_FindFiles *ui;
};

#endif
