// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SEARCHSTATUS_H
#define SEARCHSTATUS_H

#include <QObject>
#include <QPointer>
#include <QToolButton>

class QLabel;
class QStatusBar;
class SearchSource;

// The status line of a tab of search results: the counts in the label as the search goes, a
// Stop button while it runs and, once it has ended with folders it could not read, a button
// that lists them. It lives as long as the source it shows.
class SearchStatus : public QObject
{
    Q_OBJECT

public:
    SearchStatus(SearchSource *source, QStatusBar *bar, QLabel *label);
    ~SearchStatus() override;

    void update();
    void stop();
    bool isSearching() const;
    QToolButton *stopButton() const { return pStop; }
    QToolButton *errorsButton() const { return pErrors; }

private:
    void showErrors();

    SearchSource *pSource;
    QLabel *pLabel;
    QPointer<QToolButton> pStop;
    QPointer<QToolButton> pErrors;
};

#endif
