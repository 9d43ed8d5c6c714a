// SPDX-License-Identifier: GPL-2.0-or-later
#include "mquicksearch.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

MQuickSearch::MQuickSearch(QAbstractItemView *list)
    : QLineEdit(list)
    , pList(list)
{
    setObjectName(QStringLiteral("QuickSearch"));
    setPlaceholderText(QStringLiteral("Quick search"));
    hide();
    connect(this, &QLineEdit::textChanged, this, &MQuickSearch::textTyped);
}

MQuickSearch::~MQuickSearch() = default;

// Over the list's lower left corner, above its horizontal scroll bar, wide enough for a name.
void MQuickSearch::start(const QString &text)
{
    const int h = fontMetrics().height() + 8;
    const int w = qMin(pList->width() - 4, fontMetrics().averageCharWidth() * 32);
    const QScrollBar *bar = pList->horizontalScrollBar();
    const int below = bar->isVisible() ? bar->height() : 0;
    setGeometry(2, pList->height() - h - below - 2, w, h);
    show();
    raise();
    setFocus(Qt::ShortcutFocusReason);
    // The same text again would not count as a change.
    clear();
    setText(text);
}

// Without a "*" a plain comparison of the beginning: a folder of a million names is searched at
// every key.
void MQuickSearch::textTyped(const QString &text)
{
    bWildcard = text.contains(QLatin1Char('*'));
    if (bWildcard) {
        QStringList parts = text.split(QLatin1Char('*'));
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        rxPattern = QRegularExpression(QLatin1Char('^') + parts.join(QStringLiteral(".*")),
                                       QRegularExpression::CaseInsensitiveOption);
    }
    if (!text.isEmpty())
        find(0, 1);
}

bool MQuickSearch::matches(const QString &name) const
{
    if (name == QLatin1String(".."))
        return false;
    if (bWildcard)
        return rxPattern.match(name).hasMatch();
    return name.startsWith(text(), Qt::CaseInsensitive);
}

// The first match from row iFrom on, going by iStep; the cursor stays where it is without one.
bool MQuickSearch::find(int iFrom, int iStep)
{
    const QAbstractItemModel *model = pList->model();
    const QModelIndex root = pList->rootIndex();
    const int rows = model->rowCount(root);
    for (int row = iFrom; row >= 0 && row < rows; row += iStep) {
        const QModelIndex index = model->index(row, 0, root);
        if (matches(index.data(Qt::DisplayRole).toString())) {
            pList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            pList->scrollTo(index);
            return true;
        }
    }
    return false;
}

void MQuickSearch::keyPressEvent(QKeyEvent *event)
{
    const int current = pList->currentIndex().isValid() ? pList->currentIndex().row() : 0;
    switch (event->key()) {
    case Qt::Key_Escape:
        finish();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish();
        emit openRequested();
        return;
    case Qt::Key_Up:
        find(current - 1, -1);
        return;
    case Qt::Key_Down:
        find(current + 1, 1);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// A click elsewhere or Tab ends the search; another window coming up only interrupts it.
void MQuickSearch::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        hide();
}

// The list takes the keyboard first: hiding a focused line would hand it to whichever widget
// comes next, perhaps in the other panel.
void MQuickSearch::finish()
{
    pList->setFocus(Qt::OtherFocusReason);
    hide();
}
