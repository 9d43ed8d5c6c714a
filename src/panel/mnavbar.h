// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MNAVBAR_H
#define MNAVBAR_H

#include <QFont>
#include <QList>
#include <QWidget>

class FolderView;
class FolderCompleter;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QResizeEvent;
class QSignalMapper;

// The path bar: one flat button per component of the panel's current directory. A press makes
// the directory up to that component the current one, above the tree's root too. Ctrl+L or a
// click beside the buttons turns the bar into a line where a path is typed.
class MNavBar : public QWidget
{
    Q_OBJECT

public:
    explicit MNavBar(FolderView *parent);
    ~MNavBar() override;

    void SetNavBar(const QString &csNavPath);
    void MakeOneButton(const QString &csText);
    // The active panel's path bar takes the selection colour as its background, whether or not
    // the window has the focus.
    void setActive(bool bActive);
    // The path line in place of the buttons, holding the shown folder; Return goes to what it
    // holds, Escape gives the buttons back, and the keyboard then returns to the list.
    void editPath();
    bool isEditing() const;
    // A typed path as a path of the disk: "~" is the home folder, and a relative path is taken
    // from the folder the list shows.
    static QString expandTyped(const QString &csTyped, const QString &csFrom);

    QLineEdit *pLine = nullptr;

    FolderView *pView;
    QList<QPushButton *> lButtons;
    QSignalMapper *pMapper;
    QFont fontButton;
    float fCharWidth = 0;
    int iNextId = 0;
    int iNextX = 10;

signals:
    // A button was pressed: path is the folder up to its component.
    void folderPressed(const QString &path);

public slots:
    void buttonPressed(int iPressed);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitButtons();
    void fillMoreMenu(int iHidden);
    void setupLine();
    void closeLine();
    void goTyped();

    // When the path is wider than the bar, its leftmost buttons give way to pMore, whose menu
    // leads to them; the current directory's button always stays.
    QList<int> lAdvances;
    QPushButton *pMore = nullptr;
    QMenu *pMoreMenu = nullptr;
    FolderCompleter *pCompleter = nullptr;
};

#endif
