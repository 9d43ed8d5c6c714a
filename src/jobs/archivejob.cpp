// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivejob.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archiveextractor.h"
#include "archivetester.h"
#include "archivewriter.h"
#include "namebytes.h"
#include "transferasker.h"
#include "transferprogress.h"
#include "uniquefd.h"

namespace {

// Runs one archive job, picked by job.archive, by handing the work to an extractor, a writer or a
// tester and turning their callbacks into progress and password questions. Each of them gets the
// abort flag, so a stop reaches it directly. Packing first walks the sources to find the total.
// Each of the three ends in tell(), which takes an error equal to this text as an abort and not as
// a failure.
const QString abortedText = QStringLiteral("Aborted");

} // namespace

ArchiveJob::ArchiveJob(const TransferJob &what, TransferAsker &questions, TransferProgress &reports,
                       const std::atomic<bool> &stop)
    : job(what)
    , asker(questions)
    , progress(reports)
    , abort(stop)
{
}

void ArchiveJob::run()
{
    switch (job.archive) {
    case ArchiveOp::Extract:
        extract();
        break;
    case ArchiveOp::Pack:
        pack();
        break;
    case ArchiveOp::Test:
        test();
        break;
    case ArchiveOp::None:
        break;
    }
}

// The extractor names the file and its bytes so far; the job counts what each call adds. Each
// call is also where a paused job waits.
void ArchiveJob::extract()
{
    const QByteArray archive = job.sources.value(0);
    progress.showPath(NameBytes::display(archive));
    ArchiveExtractor extractor(asker);
    extractor.setAbortFlag(&abort);
    extractor.setSelection(job.entries);
    extractor.setPasswordAsk([this](const QString &prompt, QByteArray &password) {
        return asker.password(prompt, password);
    });
    extractor.setExpanded([this](qint64 bytes) { progress.setTotal(bytes); });
    QByteArray current;
    qint64 llCurrent = 0;
    extractor.setProgress([&](const QByteArray &name, qint64 done) {
        if (name != current) {
            current = name;
            llCurrent = 0;
            progress.showPath(NameBytes::display(name));
        }
        // done is a running figure for the current name, so only the growth is added: 100 and then
        // 250 for one name add 100 and 150, and 40 for the next name adds 40.
        progress.addDone(done - llCurrent);
        llCurrent = done;
        progress.isAborted();
    });
    const bool bOk = extractor.extract(archive, job.destination);
    llDone = extractor.extracted();
    llFiles = llDone;
    llSkipped = extractor.skipped();
    llFailed = extractor.failed();
    tell(extractor.summary(), bOk ? QString() : extractor.error());
}

void ArchiveJob::pack()
{
    progress.showPath(QStringLiteral("Counting..."));
    // The total has to be known before the writer reports its first bytes. This also fills llFiles
    // and llDirs.
    countItems();
    progress.showPath(NameBytes::display(job.destination));
    ArchiveWriter writer(&asker);
    writer.setLevel(job.iLevel);
    writer.setAbortFlag(&abort);
    writer.setProgress([this](qint64 bytes) {
        progress.addDone(bytes);
        progress.isAborted();
    });
    const bool bOk = writer.pack(job.sources, job.destination);
    // A pack that failed or was stopped reports nothing as done, however many entries it had got
    // through.
    llDone = bOk ? writer.packed() : 0;
    tell({}, bOk ? QString() : writer.error());
}

void ArchiveJob::test()
{
    const QByteArray archive = job.sources.value(0);
    progress.showPath(NameBytes::display(archive));
    ArchiveTester tester;
    tester.setAbortFlag(&abort);
    tester.setPasswordAsk([this](const QString &prompt, QByteArray &password) {
        return asker.password(prompt, password);
    });
    const bool bOk = tester.test(archive);
    llDone = tester.tested();
    // The list of broken entries serves twice: its length is the number of failures, and its lines
    // begin the note.
    llFailed = tester.broken().size();
    QStringList lines = tester.broken();
    if (bOk)
        lines << QStringLiteral("Archive tested, no errors: %1 entries in\n%2")
                     .arg(tester.tested())
                     .arg(NameBytes::display(archive));
    tell(lines, bOk ? QString() : tester.error());
}

// The bytes of the files to pack, for the progress: a walk that follows no link, as the pack
// stores links as links.
void ArchiveJob::countItems()
{
    for (const QByteArray &item : job.sources) {
        if (abort)
            return;
        countAt(AT_FDCWD, item.constData());
    }
}

void ArchiveJob::countAt(int dirfd, const char *name)
{
    struct stat st;
    // An entry that cannot be examined is left out of the count without a word; the walk goes on
    // with the next one.
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ++llFiles;
        // Links and special files count as files but add no bytes: a folder holding a 10-byte file
        // and a link gives one folder, two files and a total of 10.
        if (S_ISREG(st.st_mode))
            progress.addTotal(st.st_size);
        return;
    }
    ++llDirs;
    UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR *dir = fd.isValid() ? ::fdopendir(fd.get()) : nullptr;
    if (!dir)
        return;
    // The stream owns the descriptor now, so fd must let go of it or it would be closed twice. It
    // stays open while the entries below are counted, which takes one descriptor per level.
    const int at = fd.release();
    while (const dirent *entry = ::readdir(dir)) {
        // Leaves the loop and not the method, so that the stream is still closed.
        if (abort)
            break;
        if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0)
            countAt(at, entry->d_name);
    }
    ::closedir(dir);
}

// One note for the whole job; a job that could not run at all, or stopped on an error, counts as
// failed. An Abort answered to a question ends the job as aborted.
void ArchiveJob::tell(QStringList lines, const QString &error)
{
    // An Abort given as an answer may arrive here with the flag not yet set; the job is then
    // aborted through progress.
    if (error == abortedText) {
        if (!abort)
            progress.abort();
    } else if (!error.isEmpty()) {
        // Keeps a higher count and raises only zero: 3 stays 3, 0 becomes 1.
        llFailed = qMax<qint64>(llFailed, 1);
        if (!lines.contains(error))
            lines << error;
    }
    if (!lines.isEmpty())
        asker.note(lines.join(QLatin1Char('\n')));
}
