#ifndef MNAVBAR_H
#define MNAVBAR_H

#include <QFont>
#include <QList>
#include <QWidget>

class MPanel;
class QMenu;
class QPushButton;
class QResizeEvent;
class QSignalMapper;

// The path bar: one flat button per component of the panel's current directory. A press makes
// the directory up to that component the current one.
class MNavBar : public QWidget
{
    Q_OBJECT

public:
    explicit MNavBar(MPanel *parent);
    ~MNavBar() override;

    void SetNavBar(const QString &csNavPath);
    void MakeOneButton(const QString &csText);
    // The active panel's path bar takes the selection colour as its background, whether or not
    // the window has the focus.
    void setActive(bool bActive);

    MPanel *pPanel;
    QList<QPushButton *> lButtons;
    QSignalMapper *pMapper;
    QFont fontButton;
    float fCharWidth = 0;
    int iNextId = 0;
    int iNextX = 10;

public slots:
    void buttonPressed(int iPressed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitButtons();
    void fillMoreMenu(int iHidden);

    // When the path is wider than the bar, its leftmost buttons give way to pMore, whose menu
    // leads to them; the current directory's button always stays.
    QList<int> lAdvances;
    QPushButton *pMore = nullptr;
    QMenu *pMoreMenu = nullptr;
};

#endif
