#ifndef MYFILESYSTEMMODEL_H
#define MYFILESYSTEMMODEL_H

#include <QFileSystemModel>
#include <QHash>

class MPanel;

// The toolkit's file system model with the panel's column texts, icon rules, and one rule that
// hides every item outside the panel's tree root.
class myFileSystemModel : public QFileSystemModel
{
public:
    explicit myFileSystemModel(MPanel *panel);
    ~myFileSystemModel() override;

    void setColumns(int n);
    // Shows only the rows whose name contains text, in any case, and ".."; empty shows all.
    void setFilterText(const QString &text);
    void getFolderStats(QString path, qint64 &dirs, qint64 &files, qint64 &bytes);

    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    MPanel *pPanel;
    int iColumns = 4;

private:
    QVariant decoration(const QModelIndex &index) const;
    QVariant displayText(const QModelIndex &index) const;
    QString ownerName(const QFileInfo &info) const;

    // Looking a name up costs a passwd query; a listing has few distinct owners.
    mutable QHash<uint, QString> hashOwners;
};

#endif
