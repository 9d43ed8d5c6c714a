#ifndef DIALOGNEWDIR_H
#define DIALOGNEWDIR_H

#include <QDialog>

class Ui_DialogNewDir;

// Asks for a name and creates that sub-directory of one directory.
class DialogNewDir : public QDialog
{
    Q_OBJECT

public:
    DialogNewDir(QWidget *parent, const QString &path);
    ~DialogNewDir() override;

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void showError(const QString &text);

    QString csPath;
    Ui_DialogNewDir *ui;
};

#endif
