#include "dialogfilesize.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocale>
#include <QStorageInfo>
#include <QThread>
#include <QTimerEvent>

#include "aglobal.h"

#include "ui_dialogfilesize.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QByteArray childPath(const QByteArray &dir, const char *name)
{
    QByteArray path = dir;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

// Keeps the entries that a listing of all entries (hidden ones included) would show, with the
// entry's own or its link target's status in st: regular files, directories and links whose
// target exists. Sockets, pipes, device nodes and dangling links are left out. In a directory
// that may be read but not searched, files and directories are still listed by name; as their
// status cannot be looked up, they count as files of size 0.
bool statListed(int dirFd, const dirent *entry, struct stat &st)
{
    if (::fstatat(dirFd, entry->d_name, &st, 0) != 0) {
        if (entry->d_type != DT_REG && entry->d_type != DT_DIR)
            return false;
        st = {};
        st.st_mode = S_IFREG;
        return true;
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_LNK;
    struct stat own;
    return ::fstatat(dirFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
}

} // namespace

// Created without a parent widget: the dialog is a window of its own, whoever asks for it.
DialogFileSize::DialogFileSize(QWidget * /*parent*/, const QString &path)
    : QDialog(nullptr)
    , csPath(path)
    , ui(new Ui_DialogFileSize)
{
    ui->setupUi(this);
    csDevice = QFile::decodeName(QStorageInfo(csPath).device());
    ui->label->setText(QStringLiteral(""));
    iTimer = startTimer(10);
    startWorker();
}

// Closed with Escape or the title bar while the walk runs, the caller deletes the dialog at
// once: the worker still reads and writes its fields, so it is stopped and its thread waited
// for before they go.
DialogFileSize::~DialogFileSize()
{
    iRunning = 0;
    if (pThread) {
        // The worker's own quit() is queued to this thread, which is busy waiting here.
        pThread->quit();
        pThread->wait();
        delete pThread.data();
    }
    killTimer(iTimer);
    delete ui;
}

void DialogFileSize::startWorker()
{
    auto *thread = new QThread;
    auto *worker = new SizeWorkerClass(this);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &SizeWorkerClass::StartWork);
    connect(worker, &SizeWorkerClass::finished, this, &DialogFileSize::isfinished);
    connect(worker, &SizeWorkerClass::finished, worker, &QObject::deleteLater);
    connect(worker, &SizeWorkerClass::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    pThread = thread;
    thread->start();
}

void DialogFileSize::UpdateDisplay()
{
    // Grouped in threes with "," whatever the user's locale.
    static const QLocale english(QLocale::English, QLocale::AnyCountry);
    ui->label_Path->setText(csPath);
    ui->label_Device->setText(tr("On device: ") + csDevice);
    ui->label_Folders->setText(english.toString(llFolders.load(kRelaxed)));
    ui->label_Files->setText(english.toString(llFiles.load(kRelaxed)));
    ui->label_Bytes->setText(english.toString(llBytes.load(kRelaxed)));
}

void DialogFileSize::timerEvent(QTimerEvent * /*event*/)
{
    UpdateDisplay();
}

void DialogFileSize::isfinished()
{
    iRunning = 0;
    UpdateDisplay();
    ui->pushButton->setText(tr("&OK"));
}

void DialogFileSize::on_pushButton_clicked()
{
    if (iRunning == 0) {
        close();
        return;
    }
    iRunning = 0;
    ui->label->setText(tr("Cancelled..."));
    ui->pushButton->setText(tr("&OK"));
}

SizeWorkerClass::SizeWorkerClass(QWidget *dialog)
    : pDialog(qobject_cast<DialogFileSize *>(dialog))
{
}

void SizeWorkerClass::StartWork()
{
    compilePattern();
    struct stat st;
    if (::stat(QFile::encodeName(pDialog->csPath).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        pDialog->llFiles.fetch_add(1, kRelaxed);
        pDialog->llBytes.fetch_add(st.st_size, kRelaxed);
    } else {
        RecursiveSize(pDialog->csPath);
    }
    emit finished();
}

void SizeWorkerClass::RecursiveSize(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return;
    devRoot = st.st_dev;
    vCurrentPath.clear();
    walk(native);
}

// Once per walk. Without a "norecurse" line nothing is excluded (an empty pattern would match
// every path and leave every directory at 0), nor with a pattern that does not compile.
void SizeWorkerClass::compilePattern()
{
    reNoRecurse = QRegularExpression(gsNoRecurse, QRegularExpression::CaseInsensitiveOption);
    bPattern = !gsNoRecurse.isEmpty() && reNoRecurse.isValid();
    if (bPattern)
        reNoRecurse.optimize();
}

bool SizeWorkerClass::isExcluded(const QByteArray &path) const
{
    return bPattern && reNoRecurse.match(QFile::decodeName(path)).hasMatch();
}

bool SizeWorkerClass::isOnCurrentPath(dev_t device, ino_t inode) const
{
    for (const auto &dir : vCurrentPath) {
        if (dir.first == device && dir.second == inode)
            return true;
    }
    return false;
}

// A directory on another device, or one already open further up the current path (reached
// again through a link to an ancestor), has been counted by its parent as one folder and is
// not entered. Links to other directories are followed like the directories themselves.
void SizeWorkerClass::walk(const QByteArray &path)
{
    if (isExcluded(path))
        return;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != devRoot || isOnCurrentPath(st.st_dev, st.st_ino)) {
        ::close(fd);
        return;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<QByteArray> subdirs;
    const bool completed = listEntries(dir, path, subdirs);
    ::closedir(dir);
    if (!completed)
        return;
    vCurrentPath.emplace_back(st.st_dev, st.st_ino);
    for (const QByteArray &subdir : subdirs) {
        if (pDialog->iRunning.load(kRelaxed) == 0)
            break;
        walk(subdir);
    }
    vCurrentPath.pop_back();
}

// Counts the entries of one directory and collects its sub-directories, which are walked after
// the directory is closed so that a deep tree holds one descriptor at a time. Returns false when
// the user cancelled.
bool SizeWorkerClass::listEntries(DIR *dir, const QByteArray &path,
                                  std::vector<QByteArray> &subdirs)
{
    while (const dirent *entry = ::readdir(dir)) {
        if (pDialog->iRunning.load(kRelaxed) == 0)
            return false;
        struct stat st;
        if (isDotOrDotDot(entry->d_name) || !statListed(::dirfd(dir), entry, st))
            continue;
        pDialog->llBytes.fetch_add(st.st_size, kRelaxed);
        if (S_ISDIR(st.st_mode)) {
            pDialog->llFolders.fetch_add(1, kRelaxed);
            subdirs.push_back(childPath(path, entry->d_name));
        } else {
            pDialog->llFiles.fetch_add(1, kRelaxed);
        }
    }
    return true;
}
