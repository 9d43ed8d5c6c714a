// SPDX-License-Identifier: GPL-2.0-or-later
#include "searchstatus.h"

#include <memory>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "searchsource.h"

// Ties a search source to a label and two buttons on the status bar. The constructor runs update()
// once and then again on each progressed signal. update() reads everything afresh from the source,
// so no copy of the search's state is kept here that could go stale. A click on Stop only passes
// the request on, and the buttons change with the next update().
SearchStatus::SearchStatus(SearchSource *source, QStatusBar *bar, QLabel *label)
    : QObject(source)
    , pSource(source)
    , pLabel(label)
    , pStop(new QToolButton(bar))
    , pErrors(new QToolButton(bar))
{
    pStop->setText(tr("Stop"));
    pStop->setObjectName(QStringLiteral("SearchStop"));
    pErrors->setText(tr("Errors..."));
    pErrors->setObjectName(QStringLiteral("SearchErrors"));
    bar->addPermanentWidget(pErrors);
    bar->addPermanentWidget(pStop);
    connect(pStop, &QToolButton::clicked, this, &SearchStatus::stop);
    connect(pErrors, &QToolButton::clicked, this, &SearchStatus::showErrors);
    connect(pSource, &SearchSource::progressed, this, &SearchStatus::update);
    update();
}

// The buttons belong to the status line, which outlives the results: they go with them.
SearchStatus::~SearchStatus()
{
    // The bar is the parent of both buttons. If it has already destroyed them, the QPointers are
    // null and delete does nothing.
    delete pStop;
    delete pErrors;
}

void SearchStatus::update()
{
    pLabel->setText(pSource->summary());
    const bool searching = pSource->isSearching();
    pStop->setVisible(searching);
    // The two buttons are never visible together: errors met during a search stay behind Stop
    // until it ends.
    pErrors->setVisible(!searching && !pSource->errors().isEmpty());
}

void SearchStatus::stop()
{
    pSource->stop();
}

bool SearchStatus::isSearching() const
{
    return pSource->isSearching();
}

void SearchStatus::showErrors()
{
    QStringList lines;
    for (const SearchError &error : pSource->errors())
        lines << error.message();
    // exec() below blocks until the dialog closes, and the unique_ptr then deletes it with its
    // children.
    const auto dialog = std::make_unique<QDialog>(pLabel->window());
    dialog->setWindowTitle(tr("Not searched"));
    auto *layout = new QVBoxLayout(dialog.get());
    auto *text = new QPlainTextEdit(lines.join(QLatin1Char('\n')), dialog.get());
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
    // Close has the reject role, so the box emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(640, 320);
    dialog->exec();
}
