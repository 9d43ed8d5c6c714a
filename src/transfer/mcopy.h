#ifndef MCOPY_H
#define MCOPY_H

#include <QDialog>
#include <QString>

class Ui_MCopy;

// Asks where the selected items are to be copied. The caller runs it with exec() and reads
// csCopyTo: the text as typed after OK, empty after Cancel, null after Escape or the close button.
class MCopy : public QDialog
{
    Q_OBJECT

public:
    explicit MCopy(QWidget *parent);
    ~MCopy() override;

    // The dialog's question and the destination it starts with.
    void preset(const QString &csPrompt, const QString &csDestination);

    QString csCopyTo;

private slots:
    void on_pushButton_OK_clicked();
    void on_pushButton_Cancel_clicked();

private:
    Ui_MCopy *ui;
};

#endif
