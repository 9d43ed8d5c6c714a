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

    // The entry made in the directory (the first level of a name holding "/"); empty unless
    // one was made.
    QString createdName() const { return csCreated; }

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void showError(const QString &text);

    QString csPath;
    QString csCreated;
    Ui_DialogNewDir *ui;
};

#endif
