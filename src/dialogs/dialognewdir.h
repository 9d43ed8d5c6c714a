// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIALOGNEWDIR_H
#define DIALOGNEWDIR_H

#include <QByteArray>
#include <QDialog>

class Ui_DialogNewDir;

// Asks for a name and creates that sub-directory of one directory, known by its path's bytes;
// the name is the text typed, as UTF-8.
class DialogNewDir : public QDialog
{
    Q_OBJECT

public:
    DialogNewDir(QWidget *parent, const QByteArray &path);
    // The same for a path as text.
    DialogNewDir(QWidget *parent, const QString &path);
    ~DialogNewDir() override;

    // The entry made in the directory (the first level of a name holding "/"), as shown; empty
    // unless one was made.
    QString createdName() const { return csCreated; }

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void showError(const QString &text);

    QByteArray baPath;
    QString csCreated;
    Ui_DialogNewDir *ui;
};

#endif
