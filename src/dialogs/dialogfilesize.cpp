// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogfilesize.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <QTimerEvent>

#include "aglobal.h"
#include "namebytes.h"
#include "panelprobe.h"

#include "ui_dialogfilesize.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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
DialogFileSize::DialogFileSize(QWidget * /*parent*/, const QByteArray &path)
    : QDialog(nullptr)
    , baPath(path)
    , csPath(NameBytes::display(path))
    , ui(new Ui_DialogFileSize)
{
    ui->setupUi(this);
    csDevice = NameBytes::display(PanelProbe::storageOf(baPath).device());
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
    workerThread.stop();
    killTimer(iTimer);
    delete ui;
}

void DialogFileSize::startWorker()
{
    workerThread.start(new SizeWorkerClass(this), this, &DialogFileSize::isfinished);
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
    if (::stat(pDialog->baPath.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        pDialog->llFiles.fetch_add(1, kRelaxed);
        pDialog->llBytes.fetch_add(st.st_size, kRelaxed);
    } else {
        RecursiveSize(pDialog->baPath);
    }
    emit finished();
}

void SizeWorkerClass::RecursiveSize(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return;
    devRoot = st.st_dev;
    walk(path);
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
    // The pattern is text, matched against the path as shown, so that it can name an odd byte.
    return bPattern && reNoRecurse.match(NameBytes::display(path)).hasMatch();
}

// A directory on another device, or one already open further up the current path (reached
// again through a link to an ancestor), has been counted by its parent as one folder and is
// not entered. Links to other directories are followed like the directories themselves. The walk
// goes down an explicit stack, one level per directory, however deep the tree: each directory is
// listed and counted whole, then its sub-directories are walked one after the other.
void SizeWorkerClass::walk(const QByteArray &path)
{
    stack.clear();
    setOnPath.clear();
    baCurrent = path;
    vLevelStarts.clear();
    if (isExcluded(path)
        || !enter(UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))))
        return;
    while (!stack.empty() && pDialog->iRunning.load(kRelaxed) != 0) {
        WalkDir &dir = stack.back();
        if (dir.iNext == dir.count()) {
            if (!leave())
                break;
            continue;
        }
        const char *name = dir.name(dir.iNext++);
        if (bPattern) {
            vLevelStarts.push_back(baCurrent.size());
            if (!baCurrent.endsWith('/'))
                baCurrent += '/';
            baCurrent += name;
        }
        const bool bEntered
            = !isExcluded(baCurrent)
              && enter(UniqueFd(::openat(dir.fd(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        if (!bEntered && bPattern) {
            baCurrent.truncate(vLevelStarts.back());
            vLevelStarts.pop_back();
        }
    }
    stack.clear();
}

// Lists and counts the directory open on fd and makes it the walk's deepest level; false when it
// is not entered. The top level keeps its descriptor: the way back to a level that was entered
// through a link, whose ".." is elsewhere, starts there.
bool SizeWorkerClass::enter(UniqueFd fd)
{
    WalkDir dir;
    if (!dir.take(std::move(fd)) || dir.device() != devRoot
        || setOnPath.contains(qMakePair(dir.device(), dir.inode())) || !listEntries(dir))
        return false;
    setOnPath.insert(qMakePair(dir.device(), dir.inode()));
    stack.push_back(std::move(dir));
    const int iOut = int(stack.size()) - 1 - WalkDir::kOpenLevels;
    if (iOut >= 1)
        stack[size_t(iOut)].close();
    return true;
}

// Takes the deepest level off, the one above opened again if it gave its descriptor up. False
// when that directory cannot be reached any more: the walk ends with what it counted.
bool SizeWorkerClass::leave()
{
    const WalkDir &done = stack.back();
    setOnPath.remove(qMakePair(done.device(), done.inode()));
    if (stack.size() > 1) {
        WalkDir &above = stack[stack.size() - 2];
        if (!above.isOpen() && !above.reopenAbove(done) && !reopenFromTop(stack.size() - 2))
            return false;
    }
    stack.pop_back();
    if (!vLevelStarts.empty()) {
        baCurrent.truncate(vLevelStarts.back());
        vLevelStarts.pop_back();
    }
    return true;
}

// Opens the levels from below the top down to iLevel again by their names, as the walk went.
bool SizeWorkerClass::reopenFromTop(size_t iLevel)
{
    for (size_t i = 1; i <= iLevel; ++i) {
        const WalkDir &up = stack[i - 1];
        if (!stack[i].isOpen() && !stack[i].reopenAt(up.fd(), up.name(up.iNext - 1), true))
            return false;
    }
    for (size_t i = 1; i < iLevel; ++i)
        stack[i].close();
    return true;
}

// Counts the entries of one directory and keeps its sub-directories, which are walked after it.
// Returns false when the user cancelled.
bool SizeWorkerClass::listEntries(WalkDir &dir)
{
    while (const dirent *entry = dir.next()) {
        if (pDialog->iRunning.load(kRelaxed) == 0)
            return false;
        struct stat st;
        if (isDotOrDotDot(entry->d_name) || !statListed(dir.fd(), entry, st))
            continue;
        pDialog->llBytes.fetch_add(st.st_size, kRelaxed);
        if (S_ISDIR(st.st_mode)) {
            pDialog->llFolders.fetch_add(1, kRelaxed);
            dir.keep(entry);
        } else {
            pDialog->llFiles.fetch_add(1, kRelaxed);
        }
    }
    return true;
}
