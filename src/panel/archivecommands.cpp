// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivecommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "aglobal.h"
#include "archiveextractor.h"
#include "archivelisting.h"
#include "jobcenter.h"
#include "namebytes.h"
#include "transferasker.h"
#include "uniquefd.h"
#include "viewerwindow.h"

namespace {

// How long a program on a copy gets to end when asked, and then when killed.
constexpr int kEndMs = 3000;

// The copy goes into a folder of its own, so nothing there is ever replaced; an encrypted entry
// asks for its password in a line that hides what is typed.
class CopyAsker : public TransferAsker
{
public:
    // These three answer Abort without showing a box; only the password prompt reaches the user.
    int question(const QString &) override { return int(TransferAnswer::Abort); }
    int replace(const QString &, const QString &) override { return int(TransferAnswer::Abort); }
    int warning(const QString &) override { return int(TransferAnswer::Abort); }
    void note(const QString &) override {}
    bool password(const QString &prompt, QByteArray &password) override
    {
        // Stays false when the prompt is cancelled, and the caller learns of the cancel by that
        // alone: an empty password can also be a confirmed answer.
        bool bOk = false;
        QString text = QInputDialog::getText(QApplication::activeWindow(), gsProduct, prompt,
                                             QLineEdit::Password, QString(), &bOk);
        password = text.toUtf8();
        // The typed text is overwritten once converted; the UTF-8 bytes in password stay with the
        // caller.
        text.fill(QLatin1Char('\0'));
        return bOk;
    }
};

// Empties the folder open on fd, relative to it, never following a link.
void emptyAt(int fd)
{
    // closedir() closes the descriptor its stream was made from, so the stream gets a duplicate
    // and fd stays open for the caller and for the unlinkat() calls below.
    DIR *dir = ::fdopendir(::dup(fd));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (::strcmp(name, ".") == 0 || ::strcmp(name, "..") == 0)
            continue;
        // Each name is first tried as a plain file, which removes a link itself and not its
        // target. Only EISDIR means a folder to go into; after any other error the entry is left
        // and the loop goes on.
        if (::unlinkat(fd, name, 0) == 0 || errno != EISDIR)
            continue;
        // O_NOFOLLOW makes the open fail if the name has become a link since the call above.
        UniqueFd sub(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The contents go first, since AT_REMOVEDIR takes only an empty folder.
        if (sub.isValid())
            emptyAt(sub.get());
        ::unlinkat(fd, name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

// Removes a copy's folder; what cannot go stays.
void removeTree(const QByteArray &folder)
{
    UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return;
    emptyAt(fd.get());
    fd.reset();
    ::rmdir(folder.constData());
}

void refuse(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, gsProduct, text, QMessageBox::Ok);
}

} // namespace

ArchiveCommands::ArchiveCommands(QObject *parent)
    : QObject(parent)
    , pAsker(std::make_unique<CopyAsker>())
{
}

// The programs are ended here, not by their QProcess objects after this body, so that their
// last writes are on disk before each copy is judged; their signals would report to a half-gone
// object, so they are cut first.
ArchiveCommands::~ArchiveCommands()
{
    for (const Copy &copy : vCopies) {
        if (!copy.program)
            continue;
        disconnect(copy.program, nullptr, this, nullptr);
        // terminate() asks and kill() forces, with a wait of kEndMs after each. The programs are
        // handled one after another, so one that ignores the request can hold up the quit for 3000
        // + 3000 ms, and two such for 12 seconds.
        copy.program->terminate();
        if (!copy.program->waitForFinished(kEndMs)) {
            copy.program->kill();
            copy.program->waitForFinished(kEndMs);
        }
    }
    // Takes in the built-in viewer's copies too, which the loop above passed over for having no
    // program.
    for (const Copy &copy : vCopies) {
        if (!changed(copy))
            removeTree(copy.folder);
    }
    // Fails, as it should, while a changed copy is kept inside.
    if (pScratch)
        ::rmdir(QFile::encodeName(pScratch->path()).constData());
}

int ArchiveCommands::extract(JobCenter &jobs, const QList<QByteArray> &items,
                             const QByteArray &destination)
{
    TransferJob job;
    job.archive = ArchiveOp::Extract;
    job.destination = destination;
    for (const QByteArray &item : items) {
        QByteArray archive;
        QByteArray inside;
        // One bad item refuses the whole list: nothing has been submitted yet, so returning 0
        // leaves no partial job behind.
        if (!ArchiveListing::split(item, archive, inside))
            return 0;
        // The first item settles the archive and the others must match it: x and y from a.zip make
        // one job with two entries, while x from a.zip and y from b.zip give 0.
        if (job.sources.isEmpty())
            job.sources << archive;
        else if (job.sources.first() != archive)
            return 0;
        // The archive's own file is no entry of it.
        if (inside.isEmpty())
            return 0;
        job.entries << inside;
    }
    // Reached without a source only when items is empty.
    if (job.sources.isEmpty())
        return 0;
    return jobs.submit(job);
}

int ArchiveCommands::pack(JobCenter &jobs, const QList<QByteArray> &items,
                          const QByteArray &archive, int iLevel)
{
    TransferJob job;
    job.archive = ArchiveOp::Pack;
    job.sources = items;
    // For packing, destination is the archive file to write, not a folder as in extract().
    job.destination = archive;
    job.iLevel = iLevel;
    return jobs.submit(job);
}

int ArchiveCommands::test(JobCenter &jobs, const QByteArray &archive)
{
    TransferJob job;
    job.archive = ArchiveOp::Test;
    job.sources = {archive};
    return jobs.submit(job);
}

QString ArchiveCommands::scratchFolder() const
{
    return pScratch ? pScratch->path() : QString();
}

// Each copy has a folder of its own below the run's scratch folder, so that two files of one
// name from two archives never meet.
QByteArray ArchiveCommands::copyOut(const QByteArray &path, QWidget *parent)
{
    QByteArray archive;
    QByteArray inside;
    // A path that names the archive itself has no inside part and is turned down without a box.
    if (!ArchiveListing::split(path, archive, inside) || inside.isEmpty())
        return QByteArray();
    if (!pScratch)
        pScratch = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                   + QStringLiteral("/quorvel-archive-XXXXXX"));
    // Removed by hand, without what the user changed.
    pScratch->setAutoRemove(false);
    if (!pScratch->isValid()) {
        refuse(parent, QStringLiteral("Unable to create a folder for the copy:\n")
                           + pScratch->errorString());
        return QByteArray();
    }
    // mkdtemp() writes the final name over the X's in this buffer, so folder holds the real path
    // afterwards. It also creates the folder with mode 700.
    QByteArray folder = QFile::encodeName(pScratch->path()) + "/copy-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        // Saved at once, because the calls that build the message may change errno.
        const int err = errno;
        refuse(parent, QStringLiteral("Unable to create a folder for the copy:\n")
                           + NameBytes::display(folder) + QLatin1Char('\n')
                           + QString::fromLocal8Bit(std::strerror(err)));
        return QByteArray();
    }
    ArchiveExtractor extractor(*pAsker);
    extractor.setSelection({inside});
    extractor.setPasswordAsk([this](const QString &prompt, QByteArray &password) {
        return pAsker->password(prompt, password);
    });
    const bool bOk = extractor.extract(archive, folder);
    const QByteArray copy = folder + '/' + inside;
    struct stat st;
    // Success from the extractor is not enough: the entry must have come out as a regular file.
    // lstat() does not follow links, so an entry that is a link is refused, as is a folder.
    if (!bOk || ::lstat(copy.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The error is added only if the summary does not already hold it, so the box does not
        // show it twice.
        QStringList lines = extractor.summary();
        if (!extractor.error().isEmpty() && !lines.contains(extractor.error()))
            lines << extractor.error();
        refuse(parent, QStringLiteral("Unable to copy out of the archive:\n")
                           + NameBytes::display(path)
                           + (lines.isEmpty() ? QString() : QLatin1Char('\n') + lines.join('\n')));
        removeTree(folder);
        return QByteArray();
    }
    return copy;
}

bool ArchiveCommands::changed(const Copy &copy)
{
    struct stat st;
    if (::lstat(copy.path.constData(), &st) != 0)
        return false;
    // Any one difference counts. An editor that saves by renaming a new file over the old one
    // changes the inode, and an edit in place that keeps the length still shows in the time,
    // compared to the nanosecond.
    return st.st_ino != copy.inode || st.st_size != copy.size
           || st.st_mtim.tv_sec != copy.modified.tv_sec
           || st.st_mtim.tv_nsec != copy.modified.tv_nsec;
}

// Must run before the program is started, because the state recorded here is what changed() later
// compares with. The owner is the process or the viewer window, and its destruction releases the
// copy.
void ArchiveCommands::track(const QByteArray &copy, const QByteArray &folder, QProcess *program,
                            QObject *owner, QWidget *parent)
{
    Copy record;
    record.folder = folder;
    record.path = copy;
    struct stat st;
    if (::lstat(copy.constData(), &st) == 0) {
        record.inode = st.st_ino;
        record.size = st.st_size;
        record.modified = st.st_mtim;
    }
    record.program = program;
    record.parent = parent;
    vCopies.push_back(record);
    // The folder is captured by value and serves as the key in release(), being unique to each
    // copy.
    connect(owner, &QObject::destroyed, this, [this, folder] { release(folder); });
}

// The program is done with the copy: an untouched one goes, a changed one stays where the user
// can take it from.
void ArchiveCommands::release(const QByteArray &folder)
{
    const auto it = std::find_if(vCopies.begin(), vCopies.end(),
                                 [&](const Copy &copy) { return copy.folder == folder; });
    if (it == vCopies.end())
        return;
    // Taken out of the list before the box opens: the box runs an event loop in which other copies
    // may be released, and that would invalidate the iterator.
    const Copy copy = *it;
    vCopies.erase(it);
    if (!changed(copy)) {
        removeTree(folder);
        return;
    }
    QMessageBox::information(copy.parent, gsProduct,
                             QStringLiteral("The copy out of the archive was changed; it is kept, "
                                            "and the archive is unchanged:\n")
                                 + NameBytes::display(copy.path),
                             QMessageBox::Ok);
}

bool ArchiveCommands::mayQuit(QWidget *parent)
{
    QStringList open;
    for (const Copy &copy : vCopies) {
        // Copies in the built-in viewer have no program and do not hold up quitting.
        if (copy.program && copy.program->state() != QProcess::NotRunning)
            open << NameBytes::display(copy.path);
    }
    if (open.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Question, gsProduct,
                    QStringLiteral("Programs are still open on copies out of archives:\n")
                        + open.join(QLatin1Char('\n'))
                        + QStringLiteral("\nQuitting ends them: what they have not saved is "
                                         "lost, and a copy they changed is kept."),
                    QMessageBox::NoButton, parent);
    QPushButton *quit = box.addButton(QStringLiteral("End them and quit"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Closing the box in any other way counts as staying. Nothing is ended here; the destructor
    // does that.
    return box.clickedButton() == quit;
}

bool ArchiveCommands::openCopy(const QByteArray &path, const QString &program, bool bEdit,
                               QWidget *parent)
{
    const QByteArray copy = copyOut(path, parent);
    if (copy.isEmpty())
        return false;
    const QByteArray scratch = QFile::encodeName(pScratch->path()) + '/';
    // Cuts the path after the copy's own folder, however deep the entry lies: with scratch
    // "/tmp/q/" (7 characters), "/tmp/q/copy-ab12cd/docs/a.txt" has its next slash at 18, which
    // gives "/tmp/q/copy-ab12cd".
    const QByteArray folder = copy.left(copy.indexOf('/', scratch.size()));
    if (bEdit)
        QMessageBox::information(parent, gsProduct,
                                 QStringLiteral("This is a copy out of the archive: changes to it "
                                                "are not written back to the archive.\n")
                                     + NameBytes::display(copy),
                                 QMessageBox::Ok);
    if (program.isEmpty()) {
        auto *viewer = new ViewerWindow(copy, parent ? parent->window() : nullptr);
        track(copy, folder, nullptr, viewer, parent);
        viewer->show();
        return true;
    }
    QStringList args = xs_splitCommand(program);
    // The first word is the program, the others are its arguments, and the copy's path goes last.
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    args << QFile::decodeName(copy);
    auto *process = new QProcess(this);
    track(copy, folder, process, process, parent);
    // The end of the program deletes the process object, whose destroyed signal then leads to
    // release().
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
            &QObject::deleteLater);
    // The failure may be reported after the parent widget is gone; the pointer is then null and
    // the box opens without a parent.
    const QPointer<QWidget> window(parent);
    connect(process, &QProcess::errorOccurred, process,
            [process, window, name](QProcess::ProcessError error) {
                // A crash is followed by finished, which cleans up. A program that never started
                // sends no finished, so the process is deleted here, and its untouched copy goes
                // with it.
                if (error != QProcess::FailedToStart)
                    return;
                refuse(window, QStringLiteral("Failed to start program:\n") + name);
                process->deleteLater();
            });
    process->setWorkingDirectory(QFile::decodeName(folder));
    process->start(name, args);
    return true;
}
