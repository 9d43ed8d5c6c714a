#include "mcopy.h"

#include <QCompleter>
#include <QDir>
#include <QDirIterator>
#include <QStringListModel>

#include "ui_mcopy.h"

MCopy::MCopy(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_MCopy)
    , pFolders(new QStringListModel(this))
{
    // setupUi makes OK the default button and attaches the slots by object name.
    ui->setupUi(this);
    auto *completer = new QCompleter(pFolders, this);
    ui->lineEdit->setCompleter(completer);
    connect(ui->lineEdit, &QLineEdit::textEdited, this, &MCopy::offerFolders);
}

// The folders of the directory being typed, read when the typing reaches a new one. Read at
// once: a model that fills later would leave the first key of a folder without an offer.
void MCopy::offerFolders(const QString &text)
{
    const int cut = text.lastIndexOf(QLatin1Char('/'));
    const QString typedDir = text.left(cut + 1);
    if (cut < 0 || typedDir == csListed)
        return;
    csListed = typedDir;
    QString dir = typedDir;
    if (dir.startsWith(QLatin1String("~/")))
        dir = QDir::homePath() + dir.mid(1);
    QStringList paths;
    QDirIterator it(dir, QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        paths << typedDir + it.fileName();
    }
    paths.sort();
    pFolders->setStringList(paths);
    QCompleter *completer = ui->lineEdit->completer();
    completer->setCompletionPrefix(text);
    if (ui->lineEdit->hasFocus())
        completer->complete();
}

MCopy::~MCopy()
{
    delete ui;
}

void MCopy::preset(const QString &csPrompt, const QString &csNames, const QString &csDestination)
{
    ui->label->setText(csPrompt);
    const QFontMetrics fm(ui->labelNames->font());
    ui->labelNames->setText(fm.elidedText(csNames, Qt::ElideRight, ui->labelNames->width()));
    ui->labelNames->setToolTip(csNames);
    ui->lineEdit->setText(csDestination);
}

void MCopy::on_pushButton_OK_clicked()
{
    // An empty line must read as empty, never as null: null means "closed another way".
    csCopyTo = ui->lineEdit->text();
    if (csCopyTo.isNull())
        csCopyTo = QLatin1String("");
    close();
}

void MCopy::on_pushButton_Cancel_clicked()
{
    csCopyTo = QLatin1String("");
    close();
}
