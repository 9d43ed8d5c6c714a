// SPDX-License-Identifier: GPL-2.0-or-later
#include "syntaxcolours.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QPalette>

#include "textpager.h"

namespace {

// Loading the definitions takes a while: once per run, and only when a file asks for colours.
KSyntaxHighlighting::Repository &repository()
{
    static KSyntaxHighlighting::Repository repo;
    return repo;
}

// Kept states stay this far apart at least, so that scrolling through a file keeps few.
constexpr qint64 kStateSpacing = 4096;
constexpr int kMaxStates = 100000;

} // namespace

SyntaxColours::SyntaxColours(const TextPager *pager)
    : pPager(pager)
{
}

bool SyntaxColours::setFile(const QString &fileName, qint64 size, const QPalette &palette)
{
    states.clear();
    bActive = false;
    if (size > kMaxFileBytes)
        return false;
    const KSyntaxHighlighting::Definition definition = repository().definitionForFileName(fileName);
    if (!definition.isValid())
        return false;
    setDefinition(definition);
    setTheme(repository().themeForPalette(palette));
    bActive = true;
    return true;
}

QString SyntaxColours::syntaxName() const
{
    return bActive ? definition().name() : QString();
}

// Joins the pager's rows into one line of text, with the file offset of each character in offsets.
// The extra last entry is the line's end, so offsets is one longer than the text. A line of
// kMaxLineBytes or more is cut at the row that reaches the limit, and its rest is then handled as
// a line of its own.
QString SyntaxColours::lineText(qint64 start, qint64 *end, QVector<qint64> *offsets) const
{
    QString text;
    offsets->clear();
    qint64 at = start;
    for (;;) {
        const TextPager::Row row = pPager->row(at, TextPager::kMaxRowBytes);
        text += row.text;
        *offsets += row.offsets.mid(0, row.text.size());
        // A row that does not advance also ends the loop, which would otherwise never finish at
        // the end of the file.
        if (row.end <= at || row.endsLine || row.end - start >= kMaxLineBytes) {
            *end = std::max(row.end, at);
            offsets->append(*end);
            return text;
        }
        at = row.end;
    }
}

// The state belongs to the start of the line at lineStart, that is, after everything before it. An
// offset already kept keeps its old state, since its distance to itself is 0.
void SyntaxColours::keep(qint64 lineStart, const KSyntaxHighlighting::State &state)
{
    if (states.size() >= kMaxStates)
        states.clear();
    auto it = states.upperBound(lineStart);
    if (it != states.begin() && lineStart - std::prev(it).key() < kStateSpacing)
        return;
    states.insert(lineStart, state);
}

// Picks the nearest kept state at or before lineStart and highlights the lines between to catch
// up. With states at 0 and 5000, a request for 9000 starts at 5000.
KSyntaxHighlighting::State SyntaxColours::stateAt(qint64 lineStart)
{
    auto it = states.upperBound(lineStart);
    qint64 at = 0;
    KSyntaxHighlighting::State state;
    if (it != states.begin()) {
        --it;
        at = it.key();
        state = it.value();
    }
    if (lineStart - at > kMaxCatchUpBytes)
        return KSyntaxHighlighting::State();
    QVector<qint64> offsets;
    while (at < lineStart) {
        qint64 end = at;
        const QString text = lineText(at, &end, &offsets);
        state = highlightLine(text, state);
        if (end <= at)
            break;
        at = end;
        keep(at, state);
    }
    return state;
}

QVector<SyntaxColours::Span> SyntaxColours::lineSpans(qint64 lineStart, qint64 *lineEnd)
{
    QVector<Span> spans;
    *lineEnd = lineStart;
    if (!bActive)
        return spans;
    const KSyntaxHighlighting::State state = stateAt(lineStart);
    QVector<qint64> offsets;
    const QString text = lineText(lineStart, lineEnd, &offsets);
    // applyFormat() is called from inside highlightLine() and finds its output through these two
    // pointers. They are set only for this call, after stateAt(), so catching up on earlier lines
    // records no spans.
    pOffsets = &offsets;
    pSpans = &spans;
    const KSyntaxHighlighting::State next = highlightLine(text, state);
    pOffsets = nullptr;
    pSpans = nullptr;
    keep(*lineEnd, next);
    return spans;
}

void SyntaxColours::applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format)
{
    if (!pSpans || length <= 0 || format.isDefaultTextStyle(theme()))
        return;
    Span span;
    // Character positions become file offsets here: offset 3 with length 2 gives the bytes from
    // entry 3 up to entry 5. The end is capped at the last entry, the line's end.
    span.from = pOffsets->value(offset);
    span.to = pOffsets->value(std::min(offset + length, pOffsets->size() - 1));
    if (format.hasTextColor(theme()))
        span.colour = format.textColor(theme());
    span.bold = format.isBold(theme());
    span.italic = format.isItalic(theme());
    pSpans->append(span);
}
