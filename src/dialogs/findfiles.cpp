// SPDX-License-Identifier: GPL-2.0-or-later
#include "findfiles.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSpinBox>
#include <QVariant>

#include "contentmatcher.h"
#include "namebytes.h"
#include "namepatterns.h"

#include "ui_findfiles.h"

namespace {

// The fields as the last dialog of this run left them, by the widgets' names.
QHash<QString, QVariant> &rememberedFields()
{
    static QHash<QString, QVariant> fields;
    return fields;
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

FindFiles::FindFiles(QWidget *parent, const QByteArray &folder)
    : QDialog(parent)
    , ui(new Ui_FindFiles)
{
    ui->setupUi(this);
    setupFields();
    restore();
    ui->lineEditRoot->setText(NameBytes::display(folder));
    ui->lineEditNames->setFocus();
    ui->lineEditNames->selectAll();
}

FindFiles::~FindFiles()
{
    delete ui;
}

// A date limit starts from now, where it is most often wanted, and is off until ticked.
void FindFiles::setupFields()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit *edit : {ui->dateTimeEditAfter, ui->dateTimeEditBefore}) {
        edit->setDateTime(now);
        edit->setEnabled(false);
    }
    connect(ui->checkBoxAfter, &QCheckBox::toggled, ui->dateTimeEditAfter,
            &QDateTimeEdit::setEnabled);
    connect(ui->checkBoxBefore, &QCheckBox::toggled, ui->dateTimeEditBefore,
            &QDateTimeEdit::setEnabled);
}

void FindFiles::on_pushButtonSearch_clicked()
{
    QString error;
    if (!readFields(&error)) {
        QMessageBox::critical(this, QStringLiteral("Error"), error, QMessageBox::Ok);
        return;
    }
    accept();
}

void FindFiles::on_pushButtonCancel_clicked()
{
    reject();
}

void FindFiles::done(int result)
{
    remember();
    QDialog::done(result);
}

bool FindFiles::readFields(QString *error)
{
    const QByteArray root = NameBytes::fromShown(ui->lineEditRoot->text());
    if (!isFolder(root)) {
        *error = QStringLiteral("Not a folder: %1").arg(ui->lineEditRoot->text());
        return false;
    }
    SearchQuery q;
    q.names = ui->lineEditNames->text().trimmed();
    q.nameSyntax = ui->checkBoxNamesRegex->isChecked() ? SearchQuery::RegularExpression
                                                       : SearchQuery::Wildcards;
    q.namesCaseSensitive = ui->checkBoxNamesCase->isChecked();
    q.excluded = ui->lineEditExcluded->text().trimmed();
    QString reason;
    NamePatterns names;
    if (!names.set(q.names, q.nameSyntax == SearchQuery::RegularExpression, q.namesCaseSensitive,
                   &reason)) {
        *error = QStringLiteral("Invalid name pattern: %1").arg(reason);
        return false;
    }
    if (!names.set(q.excluded, false, q.namesCaseSensitive, &reason)) {
        *error = QStringLiteral("Invalid excluded name: %1").arg(reason);
        return false;
    }
    q.text = ui->lineEditText->text();
    q.textIsRegex = ui->checkBoxTextRegex->isChecked();
    q.textCaseSensitive = ui->checkBoxTextCase->isChecked();
    q.wholeWord = ui->checkBoxWholeWord->isChecked();
    q.notContaining = ui->checkBoxNotContaining->isChecked();
    q.searchBinary = ui->checkBoxBinary->isChecked();
    q.utf16 = ui->checkBoxUtf16->isChecked();
    ContentMatcher content;
    if (q.hasText() && !content.set(q, &reason)) {
        *error = QStringLiteral("Invalid text pattern: %1").arg(reason);
        return false;
    }
    if (!readSize(ui->lineEditMinSize->text(), ui->comboBoxMinUnit->currentIndex(), &q.minSize,
                  error)
        || !readSize(ui->lineEditMaxSize->text(), ui->comboBoxMaxUnit->currentIndex(), &q.maxSize,
                     error))
        return false;
    if (q.minSize >= 0 && q.maxSize >= 0 && q.minSize > q.maxSize) {
        *error = QStringLiteral("The least size is more than the most");
        return false;
    }
    if (ui->checkBoxAfter->isChecked())
        q.modifiedAfter = ui->dateTimeEditAfter->dateTime();
    if (ui->checkBoxBefore->isChecked())
        q.modifiedBefore = ui->dateTimeEditBefore->dateTime();
    if (q.modifiedAfter.isValid() && q.modifiedBefore.isValid()
        && q.modifiedAfter >= q.modifiedBefore) {
        *error = QStringLiteral("No time is after %1 and before %2")
                     .arg(ui->dateTimeEditAfter->text(), ui->dateTimeEditBefore->text());
        return false;
    }
    q.modifiedWithinDays = ui->spinBoxDays->value();
    q.types = (ui->checkBoxFiles->isChecked() ? SearchQuery::Files : 0)
              | (ui->checkBoxFolders->isChecked() ? SearchQuery::Folders : 0)
              | (ui->checkBoxLinks->isChecked() ? SearchQuery::Links : 0);
    q.maxDepth = ui->spinBoxDepth->value();
    q.oneFileSystem = ui->checkBoxOneFileSystem->isChecked();
    q.hidden = ui->checkBoxHidden->isChecked();
    baRoot = root;
    searchQuery = q;
    return true;
}

// An empty field is no limit; a number, with a fraction if wanted, counts in the unit beside it.
bool FindFiles::readSize(const QString &field, int unit, qint64 *bytes, QString *error) const
{
    const QString text = field.trimmed();
    *bytes = -1;
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    const double scaled = value * double(qint64(1) << (10 * unit));
    if (!ok || value < 0 || scaled >= 9.2e18) {
        *error = QStringLiteral("Not a size: %1").arg(text);
        return false;
    }
    *bytes = qint64(scaled);
    return true;
}

void FindFiles::remember() const
{
    QHash<QString, QVariant> &fields = rememberedFields();
    for (const QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (edit != ui->lineEditRoot && !edit->objectName().startsWith(QLatin1String("qt_")))
            fields.insert(edit->objectName(), edit->text());
    }
    for (const QCheckBox *box : findChildren<QCheckBox *>())
        fields.insert(box->objectName(), box->isChecked());
    for (const QComboBox *box : findChildren<QComboBox *>())
        fields.insert(box->objectName(), box->currentIndex());
    for (const QDateTimeEdit *edit : findChildren<QDateTimeEdit *>())
        fields.insert(edit->objectName(), edit->dateTime());
    for (const QSpinBox *box : findChildren<QSpinBox *>())
        fields.insert(box->objectName(), box->value());
}

void FindFiles::restore()
{
    const QHash<QString, QVariant> &fields = rememberedFields();
    if (fields.isEmpty())
        return;
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (fields.contains(edit->objectName()))
            edit->setText(fields.value(edit->objectName()).toString());
    }
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->setChecked(fields.value(box->objectName(), box->isChecked()).toBool());
    for (QComboBox *box : findChildren<QComboBox *>())
        box->setCurrentIndex(fields.value(box->objectName(), box->currentIndex()).toInt());
    for (QDateTimeEdit *edit : findChildren<QDateTimeEdit *>())
        edit->setDateTime(fields.value(edit->objectName(), edit->dateTime()).toDateTime());
    for (QSpinBox *box : findChildren<QSpinBox *>())
        box->setValue(fields.value(box->objectName(), box->value()).toInt());
}
