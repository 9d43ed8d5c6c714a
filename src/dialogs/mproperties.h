#ifndef MPROPERTIES_H
#define MPROPERTIES_H

#include <QDialog>

class QFile;
class QFileInfo;
class Ui_MProperties;

// Read-only view of one item's type, volume, size, times, group and owner, and permissions.
class MProperties : public QDialog
{
    Q_OBJECT

public:
    MProperties(QWidget *parent, const QString &path);
    ~MProperties() override;

private slots:
    void on_pushButton_clicked();

private:
    void showIcon(const QFileInfo &info);
    void showType(const QFileInfo &info);
    void showVolume(const QString &path);
    void showSizeAndTimes(const QFile &file, const QFileInfo &info);

    Ui_MProperties *ui;
};

#endif
