// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MDRIVEBAR_H
#define MDRIVEBAR_H

#include <QFont>
#include <QFrame>
#include <QList>
#include <QStringList>

class QPushButton;
class QSignalMapper;

// One button per configured drive; a press makes that directory the root of the panel's tree.
class MDriveBar : public QFrame
{
    Q_OBJECT

public:
    explicit MDriveBar(QWidget *parent);
    ~MDriveBar() override;

    void MakeOneButton(const QString &csText);
    // One entry per drive: empty where its folder opens, else the system's reason.
    void setProblems(const QStringList &problems);
    bool isUsable(int iDrive) const;

    QList<QPushButton *> lButtons;
    QSignalMapper *pMapper;
    QFont fontButton;
    float fCharWidth = 0;
    int iNextId = 0;
    int iNextX = 10;

signals:
    // A drive's button was pressed: root is its folder.
    void driveChosen(const QString &root);

public slots:
    void buttonPressed(int iPressed);
};

#endif
