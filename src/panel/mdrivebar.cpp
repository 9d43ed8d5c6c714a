// SPDX-License-Identifier: GPL-2.0-or-later
#include "mdrivebar.h"

#include <algorithm>

#include <QCommonStyle>
#include <QPushButton>
#include <QSignalMapper>

#include "buttonfont.h"
#include "panelprobe.h"
#include "uiglobal.h"

MDriveBar::MDriveBar(QWidget *parent)
    : QFrame(parent)
    , pMapper(new QSignalMapper(this))
{
    const ButtonFont measured = ButtonFont::measure(this, [](QPushButton *probe) {
        probe->setObjectName(QStringLiteral("DriveBar"));
        probe->setAutoFillBackground(true);
    });
    fontButton = measured.font;
    fCharWidth = measured.fCharWidth;
    connect(pMapper, &QSignalMapper::mappedInt, this, &MDriveBar::buttonPressed);
    setFrameShadow(QFrame::Sunken);
    setFrameShape(QFrame::StyledPanel);
    QStringList problems;
    for (const LSDRIVE &drive : qAsConst(gstDrives)) {
        MakeOneButton(drive.csLabel);
        problems << PanelProbe::driveProblem(drive.csRoot);
    }
    setProblems(problems);
}

// A drive whose folder cannot be opened (a stick not plugged in, a folder not made yet) is
// greyed out and says why; it comes back once the folder is there.
void MDriveBar::setProblems(const QStringList &problems)
{
    const int n = std::min({int(lButtons.size()), int(problems.size()), int(gstDrives.size())});
    for (int i = 0; i < n; ++i) {
        const QString &root = gstDrives.at(i).csRoot;
        const QString &problem = problems.at(i);
        lButtons.at(i)->setEnabled(problem.isEmpty());
        lButtons.at(i)->setToolTip(
            problem.isEmpty() ? root : QStringLiteral("Cannot open %1: %2").arg(root, problem));
    }
}

bool MDriveBar::isUsable(int iDrive) const
{
    return iDrive >= 0 && iDrive < lButtons.size() && lButtons.at(iDrive)->isEnabled();
}

MDriveBar::~MDriveBar() = default;

void MDriveBar::MakeOneButton(const QString &csText)
{
    auto *button = new QPushButton(this);
    lButtons.append(button);
    button->setObjectName(QStringLiteral("DriveBar"));
    button->setText(csText);
    button->setAutoFillBackground(true);
    // The keyboard stays with the panel's list: a focused button would hand it to whichever
    // widget comes next when the bar is rebuilt.
    button->setFocusPolicy(Qt::NoFocus);
    const int w = int(float(csText.length()) * fCharWidth + 30.0f);
    // The toolkit's own drawing, whatever the application's style draws for drives.
    button->setIcon(QCommonStyle().standardIcon(QStyle::SP_DriveHDIcon));
    button->setIconSize(QSize(16, 16));
    button->setGeometry(iNextX, 4, w, height() - 8);
    button->show();
    connect(button, &QPushButton::pressed, pMapper, qOverload<>(&QSignalMapper::map));
    pMapper->setMapping(button, iNextId);
    iNextX += w + 16;
    ++iNextId;
}

void MDriveBar::buttonPressed(int iPressed)
{
    emit driveChosen(gstDrives.at(iPressed).csRoot);
}
