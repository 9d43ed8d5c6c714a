// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVECOMMANDS_H
#define ARCHIVECOMMANDS_H

#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class JobQueue;
class QTemporaryDir;
class QWidget;
class TransferAsker;

// What the panels do with archives beside browsing them: extract, pack and test jobs handed to
// the job queue, whose questions (replace, password) come as boxes on the GUI thread while the
// job waits; and a file inside an archive copied out to a private folder (mode 700) for a viewer
// or an editor, removed when that program ends, or its window closes, or at exit.
class ArchiveCommands : public QObject
{
    Q_OBJECT

public:
    // The one of the program, made with the application object and gone with it.
    static ArchiveCommands &instance();
    ~ArchiveCommands() override;

    JobQueue &queue() const { return *pQueue; }
    // Paths as a view of an archive gives them (the archive's path, then the names inside): the
    // entries, with all under those that are folders, into destination. The job's id, or 0 when
    // the items are not all entries of one archive.
    int extract(const QList<QByteArray> &items, const QByteArray &destination);
    int pack(const QList<QByteArray> &items, const QByteArray &archive, int iLevel);
    int test(const QByteArray &archive);
    // Copies the file inside an archive out, and opens the copy: with program when one is given
    // (the view's viewer or editor), else with the built-in viewer. The editor is told first that
    // changes stay in the copy. False with a box when the copy failed.
    bool openCopy(const QByteArray &path, const QString &program, bool bEdit, QWidget *parent);
    // The folder the copies go below, made at the first one; empty before.
    QString scratchFolder() const;

signals:
    // A job of these ended: the panels that show its destination read it again by their watches.
    void jobEnded(int iId);

private:
    explicit ArchiveCommands(QObject *parent);
    QByteArray copyOut(const QByteArray &path, QWidget *parent);
    void removeLater(const QByteArray &folder, QObject *owner);

    JobQueue *pQueue;
    std::unique_ptr<TransferAsker> pAsker;
    std::unique_ptr<QTemporaryDir> pScratch;
};

#endif
