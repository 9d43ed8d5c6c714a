// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewerwindow.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>

#include "encodingdetect.h"
#include "entryorder.h"
#include "namebytes.h"
#include "viewerview.h"

namespace {

// Shows one file at a time as text, hex or a picture, on a stack of three pages: the view, a
// message and an image area. Opening a file stops a running search, detects the encoding, tries
// the file as an image and then picks the page. Menu actions change the mode, zoom, encoding or
// position, and searches hand their result back through a signal. A timer picks up file changes,
// keeps to the end when following, and refreshes search progress. The status line is rebuilt from
// the current state after each such step, with one shared note for passing messages.
constexpr double kZoomStep = 1.25;

// The search question: what, how, which way. False when cancelled.
bool askQuery(QWidget *parent, ViewerSearch::Query *query)
{
    // The dialog lives on the stack and owns the fields once the layout has taken them in, so the
    // plain pointers below stay valid until this function returns and need no delete.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Find"));
    auto *form = new QFormLayout(&dialog);
    auto *pattern = new QLineEdit(query->pattern);
    auto *kind = new QComboBox;
    kind->addItems({QStringLiteral("Text"), QStringLiteral("Hex bytes")});
    kind->setCurrentIndex(query->kind == ViewerSearch::Hex ? 1 : 0);
    auto *caseSensitive = new QCheckBox(QStringLiteral("&Case sensitive"));
    caseSensitive->setChecked(query->caseSensitive);
    auto *wholeWord = new QCheckBox(QStringLiteral("&Whole words"));
    wholeWord->setChecked(query->wholeWord);
    auto *regex = new QCheckBox(QStringLiteral("&Regular expression"));
    regex->setChecked(query->regex);
    auto *backwards = new QCheckBox(QStringLiteral("&Backwards"));
    backwards->setChecked(query->backwards);
    form->addRow(QStringLiteral("Find:"), pattern);
    form->addRow(QStringLiteral("As:"), kind);
    for (QCheckBox *box : {caseSensitive, wholeWord, regex, backwards})
        form->addRow(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // An empty pattern counts as a cancel. The query is written only past this point, so a
    // cancelled dialog leaves the caller's values as they were.
    if (dialog.exec() != QDialog::Accepted || pattern->text().isEmpty())
        return false;
    query->pattern = pattern->text();
    query->kind = kind->currentIndex() == 1 ? ViewerSearch::Hex : ViewerSearch::Text;
    query->caseSensitive = caseSensitive->isChecked();
    query->wholeWord = wholeWord->isChecked();
    query->regex = regex->isChecked();
    query->backwards = backwards->isChecked();
    return true;
}

// The folder to step through. A relative path is first joined to the working directory, so that
// even a bare file name has a parent; if getcwd fails, "." stands in for it.
QByteArray folderOf(const QByteArray &path)
{
    if (path.startsWith('/'))
        return NameBytes::parentOf(path);
    char here[PATH_MAX];
    return NameBytes::parentOf(
        NameBytes::cleanPath(NameBytes::join(::getcwd(here, sizeof here) ? here : ".", path)));
}

// A name in two forms: the text that sets its place in the order, and the exact bytes that
// identify and open the file.
struct StepName
{
    QString shown;
    QByteArray bytes;
};

// Orders by shown text and falls back to the bytes when that compares equal. Without the
// tie-break, names that look the same would have no fixed order, and stepFile's binary search
// needs the very order the sort used.
bool stepsBefore(const StepName &a, const StepName &b)
{
    const int order = EntryOrder::compareNames(a.shown, b.shown);
    return order != 0 ? order < 0 : a.bytes < b.bytes;
}

// What N and P step through: the folder's entries that are neither folders nor links, in the
// list's order, each kept by its bytes so that two names shown alike stay two files.
QVector<StepName> stepNames(const QByteArray &folder)
{
    QVector<StepName> names;
    // A folder that can't be opened gives an empty list, which stepFile then reports as having no
    // further file.
    DIR *stream = ::opendir(folder.constData());
    if (!stream)
        return names;
    while (const dirent *entry = ::readdir(stream)) {
        // The entries "." and ".." are directories and drop out here too. Devices, pipes and
        // sockets do pass, as only folders and links are ruled out.
        bool file = entry->d_type != DT_DIR && entry->d_type != DT_LNK;
        // Some file systems don't report a type in the directory entry, so it is asked for by
        // stat. AT_SYMLINK_NOFOLLOW makes a link show as a link rather than as its target; an
        // entry whose stat fails is left out.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            file = ::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                   && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
        }
        if (file) {
            // Copies the name, because the next readdir may overwrite the entry it points into.
            const QByteArray name(entry->d_name);
            names.append({NameBytes::display(name), name});
        }
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end(), stepsBefore);
    return names;
}

} // namespace

ViewerWindow::ViewerWindow(const QByteArray &path, QWidget *parent)
    : QMainWindow(parent, Qt::Window)
{
    // The window deletes itself when closed, so it has to be created with new, and pointers to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    pStack = new QStackedWidget(this);
    // The view is given the address of the window's own file object, so both work on the same open
    // file, and openFile has to reset the view after switching it.
    pView = new ViewerView(&file, pStack);
    pMessage = new QLabel(pStack);
    pMessage->setAlignment(Qt::AlignCenter);
    pImageArea = new QScrollArea(pStack);
    pImage = new QLabel;
    pImage->setAlignment(Qt::AlignCenter);
    pImageArea->setWidget(pImage);
    pImageArea->setAlignment(Qt::AlignCenter);
    pStack->addWidget(pView);
    pStack->addWidget(pMessage);
    pStack->addWidget(pImageArea);
    setCentralWidget(pStack);
    pStatus = new QLabel;
    statusBar()->addWidget(pStatus, 1);
    // Has to come before openFile, which uses the encoding group and the follow action made here,
    // and after pStatus exists, since status updates write to it.
    setupActions();
    connect(pView, &ViewerView::positionChanged, this, &ViewerWindow::updateStatus);
    connect(&search, &ViewerSearch::finished, this, &ViewerWindow::searchDone);
    connect(&pollTimer, &QTimer::timeout, this, &ViewerWindow::pollFile);
    // One timer serves both following the file and showing search progress, every 250 ms.
    pollTimer.start(kFollowMs);
    resize(900, 700);
    openFile(path);
}

ViewerWindow::~ViewerWindow()
{
    // Runs before the members are destroyed, so the search is cancelled while the file whose
    // handle it was given still exists.
    search.cancel();
}

void ViewerWindow::addKeyAction(QMenu *menu, const QString &text, const QList<QKeySequence> &keys,
                                const std::function<void()> &run)
{
    QAction *action = menu->addAction(text);
    action->setShortcuts(keys);
    // With this as the context object, the connection ends with the window, so run can't be called
    // on a window that is gone.
    connect(action, &QAction::triggered, this, run);
}

void ViewerWindow::setupActions()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    addKeyAction(fileMenu, QStringLiteral("Next file"), {Qt::Key_N, Qt::CTRL | Qt::Key_Down},
                 [this] { stepFile(1); });
    addKeyAction(fileMenu, QStringLiteral("Previous file"), {Qt::Key_P, Qt::CTRL | Qt::Key_Up},
                 [this] { stepFile(-1); });
    addKeyAction(fileMenu, QStringLiteral("Copy"), {QKeySequence::Copy},
                 [this] { pView->copySelection(); });
    addKeyAction(fileMenu, QStringLiteral("Close"), {Qt::Key_Escape, Qt::Key_F10, Qt::Key_Q},
                 [this] { close(); });

    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    addKeyAction(viewMenu, QStringLiteral("Text"), {Qt::Key_1}, [this] { setMode(TextMode); });
    addKeyAction(viewMenu, QStringLiteral("Hex"), {Qt::Key_3}, [this] { setMode(HexMode); });
    addKeyAction(viewMenu, QStringLiteral("Image"), {Qt::Key_4}, [this] { setMode(ImageMode); });
    viewMenu->addSeparator();
    pWrap = viewMenu->addAction(QStringLiteral("Wrap lines"));
    pWrap->setCheckable(true);
    pWrap->setShortcut(Qt::Key_W);
    connect(pWrap, &QAction::toggled, pView, &ViewerView::setWrap);
    pNumbers = viewMenu->addAction(QStringLiteral("Line numbers"));
    pNumbers->setCheckable(true);
    pNumbers->setShortcut(Qt::Key_L);
    connect(pNumbers, &QAction::toggled, pView, &ViewerView::setLineNumbers);
    pColours = viewMenu->addAction(QStringLiteral("Syntax colours"));
    pColours->setCheckable(true);
    // Checked before the signal is connected, so setting the initial state doesn't call into the
    // view.
    pColours->setChecked(true);
    pColours->setShortcut(Qt::Key_S);
    connect(pColours, &QAction::toggled, this, [this](bool shown) {
        pView->setColours(shown);
        updateStatus();
    });
    pFollow = viewMenu->addAction(QStringLiteral("Follow the end"));
    pFollow->setCheckable(true);
    pFollow->setShortcut(Qt::Key_F);
    connect(pFollow, &QAction::toggled, this, &ViewerWindow::setFollow);
    viewMenu->addSeparator();
    addKeyAction(viewMenu, QStringLiteral("Zoom in"), {Qt::Key_Plus, Qt::Key_Equal},
                 [this] { zoomBy(kZoomStep); });
    addKeyAction(viewMenu, QStringLiteral("Zoom out"), {Qt::Key_Minus},
                 [this] { zoomBy(1 / kZoomStep); });
    // Leaves fZoom alone: zoomBy works out a new starting scale whenever it leaves fit mode.
    addKeyAction(viewMenu, QStringLiteral("Fit to window"), {Qt::Key_0}, [this] {
        bFit = true;
        showImage();
    });
    addKeyAction(viewMenu, QStringLiteral("Original size"), {Qt::Key_Asterisk}, [this] {
        bFit = false;
        fZoom = 1.0;
        showImage();
    });

    setupEncodingMenu(menuBar()->addMenu(QStringLiteral("&Encoding")));

    QMenu *searchMenu = menuBar()->addMenu(QStringLiteral("&Search"));
    addKeyAction(searchMenu, QStringLiteral("Find..."), {Qt::Key_F7, QKeySequence::Find},
                 [this] { askSearch(false); });
    addKeyAction(searchMenu, QStringLiteral("Find backwards..."), {Qt::SHIFT | Qt::Key_F7},
                 [this] { askSearch(true); });
    addKeyAction(searchMenu, QStringLiteral("Find next (or close)"), {Qt::Key_F3},
                 [this] { closeOrSearchAgain(); });
    addKeyAction(searchMenu, QStringLiteral("Find previous"), {Qt::SHIFT | Qt::Key_F3},
                 [this] { searchAgain(true); });
    addKeyAction(searchMenu, QStringLiteral("Go to line or offset..."), {Qt::CTRL | Qt::Key_G},
                 [this] { askGoTo(); });
}

void ViewerWindow::setupEncodingMenu(QMenu *menu)
{
    pEncodings = new QActionGroup(this);
    for (const QByteArray &name : EncodingDetect::choices()) {
        QAction *action = menu->addAction(QString::fromLatin1(name));
        action->setCheckable(true);
        // The action carries the encoding's name as bytes. Both the trigger below and the check
        // marks in setEncoding go by this data, not by the menu text.
        action->setData(name);
        pEncodings->addAction(action);
    }
    connect(pEncodings, &QActionGroup::triggered, this,
            [this](QAction *action) { setEncoding(action->data().toByteArray()); });
}

// Replaces the file in the same window and returns false, with the error shown in place of the
// content, when it can't be opened. Zoom, wrap, follow and the last query carry over to the next
// file.
bool ViewerWindow::openFile(const QByteArray &path)
{
    // The running search was given the current file's handle, so it is cancelled before open
    // replaces that file.
    search.cancel();
    bSearching = false;
    // F3 goes back to closing the window for the new file, though lastQuery still fills in the
    // search dialog.
    bSearched = false;
    const QString shownName = NameBytes::display(NameBytes::fileName(path));
    setWindowTitle(shownName + QStringLiteral(" - Viewer"));
    const bool opened = file.open(path);
    // Dropped even when opening fails, so the previous file's picture can't be shown under the new
    // name.
    image = QImage();
    if (!opened) {
        showMessage(file.errorString());
        return false;
    }
    sNote.clear();
    sDetected = EncodingDetect::detect(file.read(0, EncodingDetect::kSampleBytes));
    setEncoding(sDetected);
    pView->setFileName(shownName);
    pView->reset();
    // A readable image takes over whatever the mode was. Otherwise the mode is kept, so stepping
    // through files in hex stays in hex, except that image mode falls back to text.
    setMode(loadImage() ? ImageMode : (eMode == ImageMode ? TextMode : eMode));
    if (pFollow->isChecked())
        pView->goEnd();
    return true;
}

QString ViewerWindow::message() const
{
    // Goes by the visible page, because the label keeps its old text after a later file has
    // opened.
    return pStack->currentWidget() == pMessage ? pMessage->text() : QString();
}

void ViewerWindow::showMessage(const QString &text)
{
    pMessage->setText(text);
    pStack->setCurrentWidget(pMessage);
    updateStatus();
}

void ViewerWindow::setMode(Mode mode)
{
    if (!file.isOpen())
        return;
    // A refused image request leaves the mode and page unchanged and only explains itself in the
    // status line.
    if (mode == ImageMode && image.isNull()) {
        sNote = file.size() > kMaxImageBytes ? QStringLiteral("Too large to show as an image")
                                             : QStringLiteral("Not an image Qt can read");
        updateStatus();
        return;
    }
    // Set before showImage, which returns at once in any other mode.
    eMode = mode;
    if (mode == ImageMode) {
        pStack->setCurrentWidget(pImageArea);
        showImage();
    } else {
        pView->setMode(mode == HexMode ? ViewerView::HexMode : ViewerView::TextMode);
        pStack->setCurrentWidget(pView);
        pView->setFocus();
    }
    updateStatus();
}

// Tries to decode the open file into image. Empty files and those above kMaxImageBytes are turned
// down before anything is read.
bool ViewerWindow::loadImage()
{
    if (file.size() > kMaxImageBytes || file.size() == 0)
        return false;
    QFile device;
    // The descriptor is borrowed from file. Its position is rewound so that decoding begins at the
    // first byte, and DontCloseHandle keeps it open when device goes out of scope.
    if (::lseek(file.handle(), 0, SEEK_SET) != 0
        || !device.open(file.handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QImageReader reader(&device);
    // The format is recognised without decoding the picture, so an ordinary text file is turned
    // away here cheaply.
    if (reader.format().isEmpty())
        return false;
    image = reader.read();
    return !image.isNull();
}

void ViewerWindow::showImage()
{
    if (eMode != ImageMode || image.isNull())
        return;
    // Scaling starts from the full image each time, so repeated zooming doesn't add up losses.
    QPixmap pixmap = QPixmap::fromImage(image);
    const QSize room = pImageArea->viewport()->size();
    // Fitting only shrinks: a 4000 x 3000 image in a 1000 x 900 area becomes 1000 x 750, while a
    // smaller one keeps its size.
    if (bFit && (image.width() > room.width() || image.height() > room.height()))
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else if (!bFit && fZoom != 1.0)
        pixmap = pixmap.scaled(image.size() * fZoom, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pImage->setPixmap(pixmap);
    // The scroll area doesn't resize its widget by itself, so the label must take the pixmap's
    // size for the scroll range to be right.
    pImage->resize(pixmap.size());
    updateStatus();
}

void ViewerWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (bFit)
        showImage();
}

void ViewerWindow::zoomBy(double factor)
{
    // Leaving fit mode starts from the scale on screen, so the picture doesn't jump. A 2000 x 1000
    // image in a 1000 x 800 area has min(0.5, 0.8) = 0.5, and one step in gives 0.625. The cap of
    // 1.0 matches showImage, which never enlarges to fit.
    if (bFit && !image.isNull()) {
        const QSize room = pImageArea->viewport()->size();
        fZoom = std::min(1.0, std::min(double(room.width()) / image.width(),
                                       double(room.height()) / image.height()));
    }
    bFit = false;
    fZoom = std::clamp(fZoom * factor, 0.05, 32.0);
    showImage();
}

void ViewerWindow::setEncoding(const QByteArray &name)
{
    pView->setEncoding(name);
    // The marks follow what the view reports, not the name asked for. setChecked doesn't emit
    // triggered, so this doesn't call back into setEncoding.
    for (QAction *action : pEncodings->actions())
        action->setChecked(action->data().toByteArray() == pView->encoding());
    updateStatus();
}

QByteArray ViewerWindow::encoding() const
{
    return pView->encoding();
}

void ViewerWindow::setFollow(bool follow)
{
    // Changing the action emits toggled, which calls this method again. By then both states agree,
    // so the guard stops it from going further.
    if (pFollow->isChecked() != follow)
        pFollow->setChecked(follow);
    if (follow) {
        file.refresh();
        pView->goEnd();
    }
    updateStatus();
}

void ViewerWindow::pollFile()
{
    // Comes before the early return so that progress also moves while an image is shown.
    if (bSearching)
        updateStatus();
    if (!file.isOpen() || eMode == ImageMode)
        return;
    if (file.refresh())
        pView->fileChanged();
    // Checked on each tick, not only after a change, so scrolling away while following is undone
    // at the next tick.
    if (pFollow->isChecked() && !pView->atEnd())
        pView->goEnd();
}

void ViewerWindow::startSearch(const ViewerSearch::Query &query)
{
    if (!file.isOpen())
        return;
    lastQuery = query;
    // The encoding comes from the view at this moment, so repeating a search after switching
    // encodings uses the new one.
    lastQuery.encoding = pView->encoding();
    bSearched = true;
    bGoingToLine = false;
    const bool selected = pView->selectionEnd() > pView->selectionStart();
    qint64 from = pView->topOffset();
    // A forward search starts one byte into the selection: with a match selected at 100 it starts
    // at 101, which skips that match but can still find one overlapping it. A backward search is
    // given 100 itself. Without a selection, the top row's offset is used.
    if (selected)
        from = query.backwards ? pView->selectionStart() : pView->selectionStart() + 1;
    bSearching = true;
    sNote = QStringLiteral("Searching...");
    search.start(file.handle(), file.size(), lastQuery, from);
    updateStatus();
}

// Finds the line by running the searcher from offset 0; searchDone scrolls there when the offset
// arrives. It uses its own query and leaves lastQuery and bSearched alone, so F3 keeps its
// meaning.
void ViewerWindow::goToLine(qint64 line)
{
    ViewerSearch::Query query;
    query.kind = ViewerSearch::Line;
    query.pattern = QString::number(line);
    query.encoding = pView->encoding();
    bGoingToLine = true;
    bSearching = true;
    sNote = QStringLiteral("Going to line %1...").arg(line);
    search.start(file.handle(), file.size(), query, 0);
    updateStatus();
}

void ViewerWindow::askSearch(bool backwards)
{
    ViewerSearch::Query query = lastQuery;
    query.backwards = backwards;
    if (askQuery(this, &query))
        startSearch(query);
}

void ViewerWindow::searchAgain(bool backwards)
{
    // With no search yet for this file there is nothing to repeat, so the dialog opens instead.
    if (!bSearched) {
        askSearch(backwards);
        return;
    }
    ViewerSearch::Query query = lastQuery;
    query.backwards = backwards;
    startSearch(query);
}

// F3 closes the viewer, as it opened it, until a search makes it the key for the next match.
void ViewerWindow::closeOrSearchAgain()
{
    if (bSearched)
        searchAgain(false);
    else
        close();
}

void ViewerWindow::searchDone(const ViewerSearch::Match &match)
{
    // Cleared before the status update below, which would otherwise replace the result's note with
    // a progress text.
    bSearching = false;
    if (!match.error.isEmpty())
        sNote = match.error;
    else if (match.offset < 0)
        sNote = bGoingToLine ? QStringLiteral("No such line") : QStringLiteral("Not found");
    else
        sNote.clear();
    // A line is only scrolled to, while a match is also selected, which gives the next search its
    // starting point.
    if (match.offset >= 0 && bGoingToLine)
        pView->scrollToOffset(match.offset);
    else if (match.offset >= 0)
        pView->select(match.offset, match.length);
    bGoingToLine = false;
    updateStatus();
}

void ViewerWindow::askGoTo()
{
    if (!file.isOpen())
        return;
    bool ok = false;
    const QString text
        = QInputDialog::getText(this, QStringLiteral("Go to"),
                                QStringLiteral("Line number, or byte offset as 0x1A2B or @6699:"),
                                QLineEdit::Normal, QString(), &ok)
              .trimmed();
    if (!ok || text.isEmpty())
        return;
    qint64 value = 0;
    bool number = false;
    // Both prefixes name a byte offset in any mode: 0x1A2B and @6699 are the same place. A bare
    // number is a decimal offset in hex mode and otherwise a line, if positive. A bare 0 in text
    // mode falls through as offset 0, the top of the file.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&number, 16);
    else if (text.startsWith(QLatin1Char('@')))
        value = text.mid(1).toLongLong(&number);
    else if (eMode == HexMode)
        value = text.toLongLong(&number);
    else if ((value = text.toLongLong(&number)) > 0 && number) {
        goToLine(value);
        return;
    }
    // Text that isn't a number, or is too big for 64 bits, leaves number false and ends here with
    // negative values.
    if (!number || value < 0) {
        sNote = QStringLiteral("Not a line number or offset: %1").arg(text);
        updateStatus();
        return;
    }
    // An offset past the end is cut to the file size.
    pView->scrollToOffset(std::min(value, file.size()));
}

// Opens the neighbour of the current file, delta being 1 or -1. The folder is read again on each
// step, so files added or removed meanwhile are taken into account. There is no wrapping round at
// either end.
void ViewerWindow::stepFile(int delta)
{
    const QByteArray folder = folderOf(path());
    const QVector<StepName> names = stepNames(folder);
    const StepName current{NameBytes::display(NameBytes::fileName(path())),
                           NameBytes::fileName(path())};
    // Matched by bytes, as two files may be shown under the same text.
    int at = int(std::find_if(names.cbegin(), names.cend(),
                              [&](const StepName &each) { return each.bytes == current.bytes; })
                 - names.cbegin());
    // The current file isn't in the list, for instance because it was deleted, so its place is
    // worked out from the order. With a and c listed and b gone, lower_bound gives 1: forwards, at
    // becomes 0 and next is 1 (c); backwards, at stays 1 and next is 0 (a).
    if (at == names.size())
        at = int(std::lower_bound(names.cbegin(), names.cend(), current, stepsBefore)
                 - names.cbegin())
             - (delta > 0 ? 1 : 0);
    const int next = at + delta;
    if (next < 0 || next >= names.size()) {
        sNote = delta > 0 ? QStringLiteral("Last file") : QStringLiteral("First file");
        updateStatus();
        return;
    }
    openFile(NameBytes::join(folder, names[next].bytes));
}

QString ViewerWindow::statusText() const
{
    return pStatus->text();
}

void ViewerWindow::updateStatus()
{
    QStringList parts;
    if (file.isOpen() && eMode == ImageMode) {
        parts << QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())
              << (bFit ? QStringLiteral("fit") : QStringLiteral("%1%").arg(qRound(fZoom * 100)));
    } else if (file.isOpen()) {
        const qint64 size = file.size();
        const qint64 top = pView->topOffset();
        QString encodingText = QString::fromLatin1(pView->encoding());
        // Compares names only, so picking the detected encoding by hand shows the mark as well.
        if (pView->encoding() == sDetected)
            encodingText += QStringLiteral(" (detected)");
        parts << encodingText << QStringLiteral("offset %1 of %2").arg(top).arg(size)
              << QStringLiteral("%1%").arg(size > 0 ? int(100.0 * top / size) : 100);
        if (!pView->syntaxName().isEmpty())
            parts << pView->syntaxName();
        if (pView->topLineNumber() > 0)
            parts << QStringLiteral("line %1").arg(pView->topLineNumber());
        if (pFollow->isChecked())
            parts << QStringLiteral("following");
    }
    // The flag, not the thread: the thread may still be ending when its result has arrived.
    if (bSearching && file.size() > 0)
        sNote
            = QStringLiteral("Searching... %1%").arg(int(100.0 * search.progress() / file.size()));
    // The note stays until something replaces or clears it, so it survives status updates caused
    // by scrolling.
    if (!sNote.isEmpty())
        parts << sNote;
    pStatus->setText(parts.join(QStringLiteral(" | ")));
}
