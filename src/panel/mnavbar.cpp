#include "mnavbar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>
#include <QSignalMapper>

#include "mpanel.h"

namespace {

void configureButton(QPushButton *button)
{
    button->setFlat(true);
    button->setObjectName(QStringLiteral("NavBar"));
    button->setAutoFillBackground(true);
}

} // namespace

MNavBar::MNavBar(MPanel *parent)
    : QWidget(parent)
    , pPanel(parent)
    , pMapper(new QSignalMapper(this))
{
    {
        // The style sheet may give path buttons their own font; measure it on a real one.
        QPushButton probe(this);
        configureButton(&probe);
        probe.show();
        probe.ensurePolished();
        fontButton = probe.font();
    }
    fCharWidth
        = float(QFontMetrics(fontButton).horizontalAdvance(QStringLiteral("01234567890123456789")))
          / 20.0f;
    connect(pMapper, &QSignalMapper::mappedInt, this, &MNavBar::buttonPressed);
}

MNavBar::~MNavBar() = default;

void MNavBar::SetNavBar(const QString &csNavPath)
{
    // The press of one of these buttons may be what brought us here, and its signal is still
    // being delivered: hide them now, delete them once control is back in the event loop.
    for (QPushButton *button : qAsConst(lButtons)) {
        button->hide();
        button->deleteLater();
    }
    lButtons.clear();
    iNextId = 0;
    iNextX = 10;
    QString path = csNavPath;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (int i = 0;; ++i) {
        const QString text
            = path.section(QLatin1Char('/'), i, i, QString::SectionIncludeTrailingSep);
        if (text.isEmpty())
            break;
        MakeOneButton(text);
    }
}

void MNavBar::MakeOneButton(const QString &csText)
{
    auto *button = new QPushButton(this);
    lButtons.append(button);
    configureButton(button);
    button->setText(csText);
    const int w = int(float(csText.length()) * fCharWidth + 2.0f);
    button->setGeometry(iNextX, 0, w + 2, height() - 2);
    button->show();
    connect(button, &QPushButton::pressed, pMapper, qOverload<>(&QSignalMapper::map));
    pMapper->setMapping(button, iNextId);
    iNextX += w;
    ++iNextId;
}

void MNavBar::setActive(bool bActive)
{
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
    // Only the lengths count: a component above the tree root leads nowhere.
    if (path.length() < pPanel->csRootPath.length())
        return;
    pPanel->csCurrent = path;
    pPanel->treeRowChanged(path);
}
