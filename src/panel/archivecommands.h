// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVECOMMANDS_H
#define ARCHIVECOMMANDS_H

#include <memory>
#include <sys/stat.h>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class JobCenter;
class QProcess;
class QTemporaryDir;
class QWidget;
class TransferAsker;

// What the panels do with archives beside browsing them: extract, pack and test jobs handed to
// the window's jobs, which ask their questions (replace, password) in boxes while the job waits;
// and a file inside an archive copied out to a private folder (mode 700) for a viewer or an
// editor, removed when that program ends, or its window closes, or when this goes. A copy the
// program changed is never removed: the user is told where it stays.
class ArchiveCommands : public QObject
{
    Q_OBJECT

public:
    explicit ArchiveCommands(QObject *parent);
    // Ends the programs still open on copies, then removes every copy they left unchanged.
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
    // Before the window closes: with programs still open on copies, asks whether to end them.
    bool mayQuit(QWidget *parent);

private:
    struct Copy
    {
        QByteArray folder; // its own, below the scratch folder
        QByteArray path;
        // The file as extracted, to tell a changed copy from an untouched one.
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        QProcess *program = nullptr; // none for the built-in viewer
        QPointer<QWidget> parent;
    };

    QByteArray copyOut(const QByteArray &path, QWidget *parent);
    void track(const QByteArray &copy, const QByteArray &folder, QProcess *program, QObject *owner,
               QWidget *parent);
    void release(const QByteArray &folder);
    static bool changed(const Copy &copy);

    // For the copies, asked on the GUI thread: a password, nothing else.
    std::unique_ptr<TransferAsker> pAsker;
    std::unique_ptr<QTemporaryDir> pScratch;
    std::vector<Copy> vCopies;
};

#endif
