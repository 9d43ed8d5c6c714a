// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MQUICKSEARCH_H
#define MQUICKSEARCH_H

#include <QLineEdit>
#include <QRegularExpression>

class QAbstractItemView;

// The quick search line over the foot of a list: each change of its text moves the list's
// cursor to the first name that begins with it (any case, "*" standing for any run of
// characters); Up and Down go to the previous and the next such name. Return asks for the
// current row to be opened, Escape or leaving the line closes it, and the list has the keyboard
// again.
class MQuickSearch : public QLineEdit
{
    Q_OBJECT

public:
    explicit MQuickSearch(QAbstractItemView *list);
    ~MQuickSearch() override;

    // Shows the line with that text typed, the cursor on its first match.
    void start(const QString &text);

signals:
    void openRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void textTyped(const QString &text);
    bool matches(const QString &name) const;
    bool find(int iFrom, int iStep);
    void finish();

    QAbstractItemView *pList;
    QRegularExpression rxPattern;
    bool bWildcard = false;
};

#endif
