// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef RENAME_H
#define RENAME_H

#include <QByteArray>
#include <QDialog>

class Ui_Rename;

// Gives one item a new name within its directory. The item is known by its path's bytes; the
// new name is the text typed, as UTF-8.
class Rename : public QDialog
{
    Q_OBJECT

public:
    Rename(QWidget *parent, const QByteArray &path);
    // The same for a path as text.
    Rename(QWidget *parent, const QString &path);
    ~Rename() override;

    // The name the item has now, as shown; empty unless the rename was done.
    QString newName() const { return csDone; }

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();

private:
    void showError(const QString &text);

    QByteArray baDir;
    QByteArray baOld;
    QString csDone;
    Ui_Rename *ui;
};

#endif
