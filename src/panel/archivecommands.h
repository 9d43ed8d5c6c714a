// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVECOMMANDS_H
#define ARCHIVECOMMANDS_H

#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class JobCenter;
class QTemporaryDir;
class QWidget;
class TransferAsker;

// What the panels do with archives beside browsing them: extract, pack and test jobs handed to
// the window's jobs, which ask their questions (replace, password) in boxes while the job waits;
// and a file inside an archive copied out to a private folder (mode 700) for a viewer or an
// editor, removed when that program ends, or its window closes, or at exit.
class ArchiveCommands : public QObject
{
    Q_OBJECT

public:
    // The one of the program, made with the application object and gone with it.
    static ArchiveCommands &instance();
    ~ArchiveCommands() override;

    // Paths as a view of an archive gives them (the archive's path, then the names inside): the
    // entries, with all under those that are folders, into destination. The job's id, or 0 when
    // the items are not all entries of one archive.
    static int extract(JobCenter &jobs, const QList<QByteArray> &items,
                       const QByteArray &destination);
    static int pack(JobCenter &jobs, const QList<QByteArray> &items, const QByteArray &archive,
                    int iLevel);
    static int test(JobCenter &jobs, const QByteArray &archive);
    // Copies the file inside an archive out, and opens the copy: with program when one is given
    // (the view's viewer or editor), else with the built-in viewer. The editor is told first that
    // changes stay in the copy. False with a box when the copy failed.
    bool openCopy(const QByteArray &path, const QString &program, bool bEdit, QWidget *parent);
    // The folder the copies go below, made at the first one; empty before.
    QString scratchFolder() const;

private:
    explicit ArchiveCommands(QObject *parent);
    QByteArray copyOut(const QByteArray &path, QWidget *parent);
    void removeLater(const QByteArray &folder, QObject *owner);

    // For the copies, asked on the GUI thread: a password, nothing else.
    std::unique_ptr<TransferAsker> pAsker;
    std::unique_ptr<QTemporaryDir> pScratch;
};

#endif
