#include "mdrivebar.h"

#include <QCommonStyle>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalMapper>

#include "aglobal.h"
#include "mlist.h"
#include "mpanel.h"

MDriveBar::MDriveBar(MPanel *parent)
    : QFrame(parent)
    , pPanel(parent)
    , pMapper(new QSignalMapper(this))
{
    {
        // The style sheet may give drive buttons their own font; measure it on a real one.
        QPushButton probe(this);
        probe.setObjectName(QStringLiteral("DriveBar"));
        probe.setAutoFillBackground(true);
        probe.show();
        probe.ensurePolished();
        fontButton = probe.font();
    }
    fCharWidth
        = float(QFontMetrics(fontButton).horizontalAdvance(QStringLiteral("01234567890123456789")))
          / 20.0f;
    connect(pMapper, &QSignalMapper::mappedInt, this, &MDriveBar::buttonPressed);
    setFrameShadow(QFrame::Sunken);
    setFrameShape(QFrame::StyledPanel);
    for (const LSDRIVE &drive : qAsConst(gstDrives))
        MakeOneButton(drive.csLabel);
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
    pPanel->setTreeRoot(gstDrives.at(iPressed).csRoot);
    pPanel->pList->setFocus(Qt::MouseFocusReason);
}
