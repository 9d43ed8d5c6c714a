// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MPROPERTIES_H
#define MPROPERTIES_H

#include <QDialog>

struct stat;
class Ui_MProperties;

// Read-only view of one item's type, volume, size, times, group and owner, and permissions.
// Everything is read by the path's bytes; like the toolkit's file information, the attributes
// follow a link, and only the type names the link itself.
class MProperties : public QDialog
{
    Q_OBJECT

public:
    MProperties(QWidget *parent, const QByteArray &path);
    // The same for a path as text.
    MProperties(QWidget *parent, const QString &path);
    ~MProperties() override;

private slots:
    void on_pushButton_clicked();

private:
    void showIcon(const QByteArray &path, bool bExists, bool bDir);
    void showType(const QByteArray &path, bool bLink, bool bDir);
    void showVolume(const QByteArray &path);
    void showSizeAndTimes(const struct stat *st);
    void showOwner(const struct stat *st);

    Ui_MProperties *ui;
};

#endif
