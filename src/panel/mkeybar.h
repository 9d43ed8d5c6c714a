// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MKEYBAR_H
#define MKEYBAR_H

#include <QList>
#include <QWidget>

class QPushButton;
class QResizeEvent;

// The row of buttons at the foot of the window that names the function keys and runs them on a
// click. The buttons take no focus, so the panel's selection stays what the key would act on.
class MKeyBar : public QWidget
{
    Q_OBJECT

public:
    explicit MKeyBar(QWidget *parent);
    ~MKeyBar() override;

signals:
    void keyChosen(int iKey, Qt::KeyboardModifiers modifiers);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QPushButton *> lButtons;
};

#endif
