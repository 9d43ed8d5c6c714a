// SPDX-License-Identifier: GPL-2.0-or-later
#include "mcopy.h"

#include <QShortcut>

#include "foldercompleter.h"

#include "ui_mcopy.h"

MCopy::MCopy(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_MCopy)
{
    // setupUi makes Start the default button and attaches the slots by object name.
    ui->setupUi(this);
    new FolderCompleter(ui->lineEdit, [this] { return csRelativeTo; });
    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this,
            &MCopy::on_pushButton_Queue_clicked);
}

MCopy::~MCopy()
{
    delete ui;
}

void MCopy::preset(const QString &csPrompt, const QString &csNames, const QString &csDestination,
                   const QString &csFrom)
{
    csRelativeTo = csFrom;
    ui->label->setText(csPrompt);
    const QFontMetrics fm(ui->labelNames->font());
    ui->labelNames->setText(fm.elidedText(csNames, Qt::ElideRight, ui->labelNames->width()));
    ui->labelNames->setToolTip(csNames);
    ui->lineEdit->setText(csDestination);
}

bool MCopy::askAtEnd() const
{
    return ui->checkBox_AskAtEnd->isChecked();
}

void MCopy::on_pushButton_OK_clicked()
{
    // An empty line must read as empty, never as null: null means "closed another way".
    csCopyTo = ui->lineEdit->text();
    if (csCopyTo.isNull())
        csCopyTo = QLatin1String("");
    close();
}

void MCopy::on_pushButton_Queue_clicked()
{
    bQueue = true;
    on_pushButton_OK_clicked();
}

void MCopy::on_pushButton_Cancel_clicked()
{
    csCopyTo = QLatin1String("");
    close();
}
