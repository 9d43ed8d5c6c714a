// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VIEWERWINDOW_H
#define VIEWERWINDOW_H

#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include "filewindow.h"
#include "viewersearch.h"

class QActionGroup;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class ViewerView;

// One window per file viewed, independent of the main window: text, hex or image, with the
// encoding, search, go-to and follow commands in its menus. N and P step through the files of
// the folder in the same window.
class ViewerWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Mode { TextMode, HexMode, ImageMode };
    static constexpr qint64 kMaxImageBytes = 256 * 1024 * 1024;
    static constexpr int kFollowMs = 250;

    explicit ViewerWindow(const QByteArray &path, QWidget *parent = nullptr);
    ~ViewerWindow() override;

    bool openFile(const QByteArray &path);
    QByteArray path() const { return file.path(); }
    // The refusal shown in place of the file, empty while a file shows.
    QString message() const;
    Mode mode() const { return eMode; }
    void setMode(Mode mode);
    void setEncoding(const QByteArray &name);
    QByteArray encoding() const;
    void setFollow(bool follow);
    ViewerView *view() const { return pView; }
    ViewerSearch *searcher() { return &search; }
    // Runs a search from the selection or the top row; the result is selected when it comes.
    void startSearch(const ViewerSearch::Query &query);
    void goToLine(qint64 line);
    QString statusText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupActions();
    void setupEncodingMenu(QMenu *menu);
    void addKeyAction(QMenu *menu, const QString &text, const QList<QKeySequence> &keys,
                      const std::function<void()> &run);
    void showMessage(const QString &text);
    bool loadImage();
    void showImage();
    void zoomBy(double factor);
    void askSearch(bool backwards);
    void searchAgain(bool backwards);
    void searchDone(const ViewerSearch::Match &match);
    void askGoTo();
    void stepFile(int delta);
    void pollFile();
    void updateStatus();
    void closeOrSearchAgain();

    FileWindow file;
    ViewerView *pView = nullptr;
    QStackedWidget *pStack = nullptr;
    QLabel *pMessage = nullptr;
    QScrollArea *pImageArea = nullptr;
    QLabel *pImage = nullptr;
    QLabel *pStatus = nullptr;
    QActionGroup *pEncodings = nullptr;
    QAction *pFollow = nullptr;
    QAction *pWrap = nullptr;
    QAction *pNumbers = nullptr;
    QAction *pColours = nullptr;
    Mode eMode = TextMode;
    QImage image;
    double fZoom = 1.0;
    bool bFit = true;
    QByteArray sDetected;
    ViewerSearch search;
    ViewerSearch::Query lastQuery;
    bool bSearched = false;
    bool bGoingToLine = false;
    bool bSearching = false;
    QString sNote;
    QTimer pollTimer;
};

#endif
