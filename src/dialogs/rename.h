#ifndef RENAME_H
#define RENAME_H

#include <QDialog>

class Ui_Rename;

// Gives one item a new name within its directory.
class Rename : public QDialog
{
    Q_OBJECT

public:
    Rename(QWidget *parent, const QString &path);
    ~Rename() override;

    // The name the item has now; empty unless the rename was done.
    QString newName() const { return csDone; }

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonOK_clicked();

private:
    void showError(const QString &text);

    QString csDir;
    QString csOld;
    QString csNew;
    QString csDone;
    Ui_Rename *ui;
};

#endif
