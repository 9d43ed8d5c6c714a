// SPDX-License-Identifier: GPL-2.0-or-later
#include "mnavbar.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QSignalMapper>

#include "buttonfont.h"
#include "foldercompleter.h"
#include "folderview.h"
#include "mlist.h"
#include "myfilesystemmodel.h"
#include "namebytes.h"
#include "uiglobal.h"

namespace {

void configureButton(QPushButton *button)
{
    button->setFlat(true);
    button->setObjectName(QStringLiteral("NavBar"));
    button->setAutoFillBackground(true);
    // The keyboard stays with the panel's list; a pressed button is deleted, and the focus it
    // held would pass to whichever widget comes next, maybe in the other panel.
    button->setFocusPolicy(Qt::NoFocus);
}

} // namespace

MNavBar::MNavBar(FolderView *parent)
    : QWidget(parent)
    , pView(parent)
    , pMapper(new QSignalMapper(this))
{
    const ButtonFont measured = ButtonFont::measure(this, configureButton);
    fontButton = measured.font;
    fCharWidth = measured.fCharWidth;
    connect(pMapper, &QSignalMapper::mappedInt, this, &MNavBar::buttonPressed);
    pMore = new QPushButton(QStringLiteral("..."), this);
    configureButton(pMore);
    pMoreMenu = new QMenu(pMore);
    pMoreMenu->setObjectName(QStringLiteral("Popup"));
    pMore->setMenu(pMoreMenu);
    pMore->hide();
    setupLine();
}

MNavBar::~MNavBar() = default;

void MNavBar::setupLine()
{
    pLine = new QLineEdit(this);
    pLine->setObjectName(QStringLiteral("PathLine"));
    pLine->hide();
    pLine->installEventFilter(this);
    connect(pLine, &QLineEdit::returnPressed, this, &MNavBar::goTyped);
    pCompleter = new FolderCompleter(pLine, [this] { return pView->listModel()->rootPath(); });
}

bool MNavBar::isEditing() const
{
    return pLine->isVisible();
}

void MNavBar::editPath()
{
    pView->activate();
    pLine->setText(pView->listModel()->rootPath());
    pCompleter->relist();
    pLine->show();
    fitButtons();
    pLine->setFocus(Qt::ShortcutFocusReason);
    pLine->selectAll();
}

void MNavBar::closeLine()
{
    if (!isEditing())
        return;
    pLine->hide();
    fitButtons();
    pView->list()->setFocus(Qt::OtherFocusReason);
}

QString MNavBar::expandTyped(const QString &csTyped, const QString &csFrom)
{
    return FolderCompleter::expandTyped(csTyped, csFrom);
}

// A path that is not a folder is named, and the line stays as typed for its correction.
void MNavBar::goTyped()
{
    const QString path = expandTyped(pLine->text(), pView->listModel()->rootPath());
    // The line holds a path as shown, odd bytes written out: the folder is its bytes, on the disk
    // or inside an archive.
    struct stat st;
    const QByteArray folder = NameBytes::fromShown(path);
    if ((::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        && FolderView::archiveOf(folder).isEmpty()) {
        QMessageBox::warning(pView, gsProduct, QStringLiteral("No such folder:\n") + path,
                             QMessageBox::Ok);
        pLine->setFocus(Qt::OtherFocusReason);
        return;
    }
    closeLine();
    pView->showTypedFolder(path);
}

// Escape gives the buttons back; so does the keyboard going elsewhere by the user's hand, but
// not to the box that names a wrong path.
bool MNavBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pLine && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeLine();
        return true;
    }
    if (watched == pLine && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
            || reason == Qt::BacktabFocusReason) {
            pLine->hide();
            fitButtons();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The buttons take their own presses: a press that reaches the bar is beside them.
void MNavBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !isEditing()) {
        editPath();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MNavBar::SetNavBar(const QString &csNavPath)
{
    // The press of one of these buttons may be what brought us here, and its signal is still
    // being delivered: hide them now, delete them once control is back in the event loop.
    for (QPushButton *button : qAsConst(lButtons)) {
        button->hide();
        button->deleteLater();
    }
    lButtons.clear();
    lAdvances.clear();
    iNextId = 0;
    iNextX = 10;
    QString path = csNavPath;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Each piece keeps its slash: /usr/lib/ gives /, usr/ and lib/, and the empty fourth piece
    // ends the loop.
    for (int i = 0;; ++i) {
        const QString text
            = path.section(QLatin1Char('/'), i, i, QString::SectionIncludeTrailingSep);
        if (text.isEmpty())
            break;
        MakeOneButton(text);
    }
    fitButtons();
}

void MNavBar::MakeOneButton(const QString &csText)
{
    auto *button = new QPushButton(this);
    lButtons.append(button);
    configureButton(button);
    button->setText(csText);
    const int w = int(float(csText.length()) * fCharWidth + 2.0f);
    // The button is 2 pixels wider than its advance, so it overlaps the start of the next one.
    button->setGeometry(iNextX, 0, w + 2, height() - 2);
    button->show();
    connect(button, &QPushButton::pressed, pMapper, qOverload<>(&QSignalMapper::map));
    pMapper->setMapping(button, iNextId);
    lAdvances.append(w);
    iNextX += w;
    ++iNextId;
}

void MNavBar::resizeEvent(QResizeEvent *)
{
    fitButtons();
}

void MNavBar::fitButtons()
{
    if (isEditing()) {
        for (QPushButton *button : qAsConst(lButtons))
            button->hide();
        pMore->hide();
        pLine->setGeometry(2, 1, width() - 4, height() - 2);
        return;
    }
    const int n = lButtons.size();
    const int more = int(3.0f * fCharWidth + 2.0f);
    int hidden = 0;
    if (iNextX > width()) {
        int shown = iNextX - 10;
        while (hidden < n - 1 && 10 + more + shown > width())
            shown -= lAdvances.at(hidden++);
    }
    int x = 10;
    pMore->setVisible(hidden > 0);
    if (hidden > 0) {
        pMore->setGeometry(x, 0, more + 2, height() - 2);
        x += more;
    }
    for (int i = 0; i < n; ++i) {
        lButtons.at(i)->setVisible(i >= hidden);
        if (i < hidden)
            continue;
        lButtons.at(i)->setGeometry(x, 0, lAdvances.at(i) + 2, height() - 2);
        x += lAdvances.at(i);
    }
    fillMoreMenu(hidden);
}

// One entry per hidden button, named by the directory it leads to.
void MNavBar::fillMoreMenu(int iHidden)
{
    pMoreMenu->clear();
    QString path;
    for (int i = 0; i < iHidden; ++i) {
        path += lButtons.at(i)->text();
        // The root keeps its slash, while /usr/ is shown as /usr.
        const QString shown = path.size() > 1 ? path.left(path.size() - 1) : path;
        pMoreMenu->addAction(shown, this, [this, i] { buttonPressed(i); });
    }
}

void MNavBar::setActive(bool bActive)
{
    // Starting from the application's palette drops the highlight colours of an earlier call.
    QPalette colours = QApplication::palette(this);
    if (bActive) {
        const QColor back = colours.color(QPalette::Active, QPalette::Highlight);
        const QColor text = colours.color(QPalette::Active, QPalette::HighlightedText);
        colours.setColor(QPalette::Window, back);
        colours.setColor(QPalette::Button, back);
        colours.setColor(QPalette::WindowText, text);
        colours.setColor(QPalette::ButtonText, text);
    }
    setAutoFillBackground(bActive);
    setPalette(colours);
}

void MNavBar::buttonPressed(int iPressed)
{
    QString path;
    for (int i = 0; i <= iPressed && i < lButtons.size(); ++i)
        path += lButtons.at(i)->text();
    path.chop(1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    emit folderPressed(path);
}
