// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivecommands.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include "aglobal.h"
#include "archiveextractor.h"
#include "archivelisting.h"
#include "jobqueue.h"
#include "namebytes.h"
#include "transferasker.h"
#include "uniquefd.h"
#include "viewerwindow.h"

namespace {

struct BUTTON
{
    QMessageBox::StandardButton standard;
    const char *text;
    TransferAnswer answer;
};

const QVector<BUTTON> kQuestionButtons = {
    {QMessageBox::Yes, "Yes", TransferAnswer::Yes},
    {QMessageBox::YesToAll, "YesAll", TransferAnswer::YesAll},
    {QMessageBox::No, "No", TransferAnswer::No},
    {QMessageBox::Abort, "Abort", TransferAnswer::Abort},
};

const QVector<BUTTON> kReplaceButtons = {
    {QMessageBox::Yes, "Yes", TransferAnswer::Yes},
    {QMessageBox::YesToAll, "YesAll", TransferAnswer::YesAll},
    {QMessageBox::No, "No", TransferAnswer::No},
    {QMessageBox::NoToAll, "No to All", TransferAnswer::NoAll},
    {QMessageBox::NoButton, "Older", TransferAnswer::Older},
    {QMessageBox::NoButton, "Rename", TransferAnswer::Rename},
    {QMessageBox::Abort, "Abort", TransferAnswer::Abort},
};

const QVector<BUTTON> kWarningButtons = {
    {QMessageBox::Retry, "Retry", TransferAnswer::Retry},
    {QMessageBox::Ignore, "Ignore", TransferAnswer::Ignore},
    {QMessageBox::NoButton, "IgnoreAll", TransferAnswer::IgnoreAll},
    {QMessageBox::Abort, "Abort", TransferAnswer::Abort},
};

// A box that only a button closes: Escape would otherwise answer Abort by accident.
int askBox(QMessageBox::Icon icon, const QString &text, const QString &details,
           const QVector<BUTTON> &buttons)
{
    QMessageBox box(icon, gsProduct, text, QMessageBox::NoButton, QApplication::activeWindow());
    if (!details.isEmpty())
        box.setInformativeText(details);
    QHash<QAbstractButton *, TransferAnswer> answers;
    for (const BUTTON &b : buttons) {
        QAbstractButton *button = b.standard == QMessageBox::NoButton
                                      ? box.addButton(QString(), QMessageBox::AcceptRole)
                                      : box.addButton(b.standard);
        button->setText(QLatin1String(b.text));
        answers.insert(button, b.answer);
    }
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    box.exec();
    return int(answers.value(box.clickedButton(), TransferAnswer::Abort));
}

// Asks on the GUI thread while the job's thread waits for the answer. The wait gives up with
// Abort once the program is closing, when the GUI thread may itself be waiting for the job.
class BoxAsker : public TransferAsker
{
public:
    explicit BoxAsker(QObject *guard)
        : pGuard(guard)
    {
    }

    int question(const QString &text) override
    {
        return onGui(
            [text] { return askBox(QMessageBox::Question, text, QString(), kQuestionButtons); });
    }
    int replace(const QString &text, const QString &details) override
    {
        return onGui([text, details] {
            return askBox(QMessageBox::Question, text, details, kReplaceButtons);
        });
    }
    int warning(const QString &text) override
    {
        return onGui(
            [text] { return askBox(QMessageBox::Warning, text, QString(), kWarningButtons); });
    }
    // Shown without holding anything: the job goes on, or ends.
    void note(const QString &text) override
    {
        QMetaObject::invokeMethod(
            pGuard,
            [text] {
                auto *box = new QMessageBox(QMessageBox::Information, gsProduct, text,
                                            QMessageBox::Ok, QApplication::activeWindow());
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setModal(false);
                box->show();
            },
            Qt::QueuedConnection);
    }
    // The text typed is wiped as soon as its bytes are handed over; nothing else keeps it.
    bool password(const QString &prompt, QByteArray &password) override
    {
        auto given = std::make_shared<QByteArray>();
        const int iGiven = onGui([prompt, given] {
            bool bOk = false;
            QString text = QInputDialog::getText(QApplication::activeWindow(), gsProduct, prompt,
                                                 QLineEdit::Password, QString(), &bOk);
            *given = text.toUtf8();
            text.fill(QLatin1Char('\0'));
            return bOk ? 1 : 0;
        });
        password = *given;
        given->fill('\0');
        return iGiven == 1;
    }

    std::atomic<bool> bClosing{false};

private:
    template<typename F>
    int onGui(F f)
    {
        if (QThread::currentThread() == pGuard->thread())
            return f();
        struct Answer
        {
            QSemaphore ready;
            int iAnswer = int(TransferAnswer::Abort);
        };
        auto answer = std::make_shared<Answer>();
        QMetaObject::invokeMethod(
            pGuard,
            [answer, f] {
                answer->iAnswer = f();
                answer->ready.release();
            },
            Qt::QueuedConnection);
        while (!answer->ready.tryAcquire(1, 100)) {
            if (bClosing)
                return int(TransferAnswer::Abort);
        }
        return answer->iAnswer;
    }

    QObject *pGuard;
};

// Empties the folder open on fd, relative to it, never following a link.
void emptyAt(int fd)
{
    DIR *dir = ::fdopendir(::dup(fd));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (::strcmp(name, ".") == 0 || ::strcmp(name, "..") == 0)
            continue;
        if (::unlinkat(fd, name, 0) == 0 || errno != EISDIR)
            continue;
        UniqueFd sub(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.isValid())
            emptyAt(sub.get());
        ::unlinkat(fd, name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

// Removes a copy's folder; what cannot go stays for the exit.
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
    , pQueue(new JobQueue(this))
    , pAsker(std::make_unique<BoxAsker>(this))
{
    connect(pQueue, &JobQueue::jobFinished, this, &ArchiveCommands::jobEnded);
}

ArchiveCommands &ArchiveCommands::instance()
{
    static QPointer<ArchiveCommands> commands;
    if (!commands)
        commands = new ArchiveCommands(QCoreApplication::instance());
    return *commands;
}

// The queue goes first, while the asker it waits on is still there.
ArchiveCommands::~ArchiveCommands()
{
    static_cast<BoxAsker *>(pAsker.get())->bClosing = true;
    delete pQueue;
}

int ArchiveCommands::extract(const QList<QByteArray> &items, const QByteArray &destination)
{
    TransferJob job;
    job.archive = ArchiveOp::Extract;
    job.destination = destination;
    for (const QByteArray &item : items) {
        QByteArray archive;
        QByteArray inside;
        if (!ArchiveListing::split(item, archive, inside))
            return 0;
        if (job.sources.isEmpty())
            job.sources << archive;
        else if (job.sources.first() != archive)
            return 0;
        // The archive's own file is no entry of it.
        if (inside.isEmpty())
            return 0;
        job.entries << inside;
    }
    if (job.sources.isEmpty())
        return 0;
    return pQueue->submit(job, *pAsker);
}

int ArchiveCommands::pack(const QList<QByteArray> &items, const QByteArray &archive, int iLevel)
{
    TransferJob job;
    job.archive = ArchiveOp::Pack;
    job.sources = items;
    job.destination = archive;
    job.iLevel = iLevel;
    return pQueue->submit(job, *pAsker);
}

int ArchiveCommands::test(const QByteArray &archive)
{
    TransferJob job;
    job.archive = ArchiveOp::Test;
    job.sources = {archive};
    return pQueue->submit(job, *pAsker);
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
    if (!ArchiveListing::split(path, archive, inside) || inside.isEmpty())
        return QByteArray();
    if (!pScratch)
        pScratch = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                   + QStringLiteral("/quorvel-archive-XXXXXX"));
    if (!pScratch->isValid()) {
        refuse(parent, QStringLiteral("Unable to create a folder for the copy:\n")
                           + pScratch->errorString());
        return QByteArray();
    }
    QByteArray folder = QFile::encodeName(pScratch->path()) + "/copy-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        refuse(parent, QStringLiteral("Unable to create a folder for the copy:\n")
                           + NameBytes::display(folder) + QLatin1Char('\n')
                           + QString::fromLocal8Bit(std::strerror(errno)));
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
    if (!bOk || ::lstat(copy.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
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

void ArchiveCommands::removeLater(const QByteArray &folder, QObject *owner)
{
    connect(owner, &QObject::destroyed, this, [folder] { removeTree(folder); });
}

bool ArchiveCommands::openCopy(const QByteArray &path, const QString &program, bool bEdit,
                               QWidget *parent)
{
    const QByteArray copy = copyOut(path, parent);
    if (copy.isEmpty())
        return false;
    const QByteArray scratch = QFile::encodeName(pScratch->path()) + '/';
    const QByteArray folder = copy.left(copy.indexOf('/', scratch.size()));
    if (bEdit)
        QMessageBox::information(parent, gsProduct,
                                 QStringLiteral("This is a copy out of the archive: changes to it "
                                                "are not written back to the archive.\n")
                                     + NameBytes::display(copy),
                                 QMessageBox::Ok);
    if (program.isEmpty()) {
        auto *viewer = new ViewerWindow(copy, parent ? parent->window() : nullptr);
        removeLater(folder, viewer);
        viewer->show();
        return true;
    }
    QStringList args = xs_splitCommand(program);
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    args << QFile::decodeName(copy);
    auto *process = new QProcess(this);
    removeLater(folder, process);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
            &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->setWorkingDirectory(QFile::decodeName(folder));
    process->start(name, args);
    return true;
}
