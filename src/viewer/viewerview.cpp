// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewerview.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "filewindow.h"

namespace {

// The scroll bar's steps: enough for a smooth drag, few enough for an int.
constexpr qint64 kBarSteps = 1 << 20;
constexpr int kOffsetDigits = 8;
constexpr int kNumberDigits = 8;

// Eight digits at least, more once the size needs them: a size of 0x100000000 gives 9. Stopping at
// 16 also keeps the shift below 64 bits, where it would be undefined.
int hexDigitsFor(qint64 size)
{
    int digits = kOffsetDigits;
    while (digits < 16 && (size >> (4 * digits)) != 0)
        ++digits;
    return digits;
}

} // namespace

ViewerView::ViewerView(const FileWindow *window, QWidget *parent)
    : QAbstractScrollArea(parent)
    , pWindow(window)
    , pager(window)
    , syntax(&pager)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setVisible(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ViewerView::barMoved);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // updateScrollBars() sets this bar too, and only a move by the user may change the column
        // here.
        if (bSettingBars)
            return;
        iColumn = value;
        layoutRows();
        viewport()->update();
    });
}

void ViewerView::reset()
{
    iAnchor = iCursor = -1;
    iColumn = 0;
    setTop(0);
}

void ViewerView::fileChanged()
{
    // A file cut short below the top row shows its new end.
    if (eMode == TextMode && iTop >= pWindow->size())
        setTop(pager.rowContaining(pWindow->size() - 1));
    else
        setTop(iTop);
}

void ViewerView::setMode(Mode mode)
{
    eMode = mode;
    iColumn = 0;
    // The old top may fall inside a row of the new mode, so it is moved to the row's start: hex
    // offset 37 becomes 32.
    setTop(mode == HexMode ? hexTopFor(iTop) : pager.rowContaining(iTop));
}

void ViewerView::setEncoding(const QByteArray &name)
{
    pager.setEncoding(name);
    // The kept highlighting states came from text decoded the old way, so setFile() is called
    // again to drop them, after the pager has its new encoding.
    syntax.setFile(sFileName, pWindow->size(), palette());
    setTop(eMode == HexMode ? iTop : pager.rowContaining(iTop));
}

void ViewerView::setWrap(bool wrap)
{
    bWrap = wrap;
    // Wrapped text has no horizontal bar, so a column left over from before would hide the start
    // of every row with no way back.
    iColumn = 0;
    setTop(eMode == HexMode ? iTop : pager.rowContaining(iTop));
}

void ViewerView::setLineNumbers(bool shown)
{
    bNumbers = shown;
    setTop(iTop);
}

void ViewerView::setFileName(const QString &name)
{
    sFileName = name;
    syntax.setFile(name, pWindow->size(), palette());
    setTop(iTop);
}

void ViewerView::setColours(bool shown)
{
    bColours = shown;
    setTop(iTop);
}

QString ViewerView::syntaxName() const
{
    return bColours ? syntax.syntaxName() : QString();
}

// Needs spans in ascending order without overlap. The search finds the first span that begins
// after offset, so only the one before it can hold offset. With spans 10 to 14 and 20 to 25,
// offset 16 picks the first, which ends too early, and the result is null: plain text.
const SyntaxColours::Span *ViewerView::spanAt(qint64 offset) const
{
    const auto it = std::upper_bound(
        spans.cbegin(), spans.cend(), offset,
        [](qint64 at, const SyntaxColours::Span &span) { return at < span.from; });
    if (it == spans.cbegin())
        return nullptr;
    const SyntaxColours::Span &span = *std::prev(it);
    return offset < span.to ? &span : nullptr;
}

// The column counts from the left edge of the view, so iColumn is added. Hex mode has no laid out
// rows and gives an invalid colour.
QColor ViewerView::colourAt(int row, int column) const
{
    if (row < 0 || row >= rows.size() || column < 0 || iColumn + column >= rows[row].text.size())
        return QColor();
    const SyntaxColours::Span *span = spanAt(rows[row].offsets[iColumn + column]);
    return span && span->colour.isValid() ? span->colour : palette().text().color();
}

int ViewerView::rowCount() const
{
    return std::max(1, viewport()->height() / fontMetrics().height());
}

int ViewerView::columnCount() const
{
    // The gutter takes its width from the text, so line numbers also change where wrapped rows
    // break.
    const int width = viewport()->width() - gutterWidth();
    return std::max(8, width / fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

int ViewerView::gutterWidth() const
{
    return eMode == TextMode && bNumbers
               ? (kNumberDigits + 1) * fontMetrics().horizontalAdvance(QLatin1Char('9'))
               : 0;
}

// Rounds down to a row start and stops where the last page is still full. For 100 bytes and 4 rows
// on screen there are 7 hex rows, so the last top is 3 * 16 = 48, and offset 90 gives 80, then 48.
qint64 ViewerView::hexTopFor(qint64 offset) const
{
    const qint64 lastTop
        = std::max<qint64>(0, (pWindow->size() + kHexBytes - 1) / kHexBytes - rowCount())
          * kHexBytes;
    return std::clamp<qint64>(offset - offset % kHexBytes, 0, lastTop);
}

// Rebuilds the rows, the first line number and the spans from iTop, iColumn and the view's size.
// Whatever changes one of these, or a display setting, must lead back here before the next paint.
// Hex rows are not stored but read when needed.
void ViewerView::layoutRows()
{
    rows.clear();
    if (eMode == HexMode)
        return;
    pager.setWrapColumns(bWrap ? columnCount() : 0);
    const qint64 size = pWindow->size();
    qint64 at = iTop;
    for (int i = 0; i < rowCount(); ++i) {
        // The first row is taken even at the end of the file, so text mode has at least one row,
        // also for an empty file.
        if (at >= size && i > 0)
            break;
        // The row is asked for only as far as the right edge of the view, so scrolling sideways
        // needs a new layout, not just a repaint.
        const TextPager::Row r = pager.row(at, iColumn + columnCount());
        rows.append(r);
        if (r.end <= at)
            break;
        at = r.end;
    }
    iFirstLine = bNumbers ? pager.lineNumber(iTop) : 0;
    // Cleared before the early return, so that switching colours off also drops the spans already
    // there.
    spans.clear();
    if (!bColours || !syntax.isActive())
        return;
    // Lines that begin on screen; a line begun above the top row stays plain.
    for (int i = 0; i < rows.size(); ++i) {
        // Later rows learn from the row above whether they begin a line; the top row has none
        // above it and asks the pager. Rows that continue a wrapped line add nothing, as
        // lineSpans() has covered the whole line.
        const bool lineStart = i == 0 ? pager.startsLine(rows[i].start) : rows[i - 1].endsLine;
        qint64 end = 0;
        if (lineStart)
            spans += syntax.lineSpans(rows[i].start, &end);
    }
}

// Every change of position ends here, and calling it with iTop itself serves as a refresh after a
// setting changes. Hex offsets are aligned here, but in text mode the offset is only clamped to
// the file, so callers pass the start of a row.
void ViewerView::setTop(qint64 offset)
{
    if (eMode == HexMode) {
        iTop = hexTopFor(offset);
    } else {
        iTop = std::clamp<qint64>(offset, 0, pWindow->size());
        layoutRows();
        // The last page stays full: scrolling stops with the file's end at the foot.
        if (rows.size() < rowCount() && iTop > 0) {
            const qint64 lastTop = pager.lastPageTop(rowCount());
            if (lastTop < iTop) {
                iTop = lastTop;
                layoutRows();
            }
        }
    }
    updateScrollBars();
    viewport()->update();
    emit positionChanged();
}

bool ViewerView::atEnd() const
{
    if (eMode == HexMode)
        return iTop + qint64(rowCount()) * kHexBytes >= pWindow->size();
    return rows.isEmpty() || rows.size() < rowCount() || rows.last().end >= pWindow->size();
}

// Maps bytes to at most kBarSteps steps. For a 4 MiB file one step stands for 4 bytes, so a top at
// 1 MiB sets the value 262144.
void ViewerView::updateScrollBars()
{
    // setValue() emits valueChanged, which would lead through barMoved() back into setTop() with
    // an offset rounded to a step.
    bSettingBars = true;
    const qint64 size = pWindow->size();
    const int range = int(std::min(size, kBarSteps));
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, range);
    const qint64 shown = eMode == HexMode ? qint64(rowCount()) * kHexBytes
                                          : (rows.isEmpty() ? 0 : rows.last().end - iTop);
    bar->setPageStep(size > 0 ? std::max(1, int(double(shown) * range / size)) : 1);
    // On the last page iTop is still short of the file's size, so the bar is put at its maximum
    // outright; otherwise it would stop before the foot. The products use double so that large
    // offsets do not overflow.
    bar->setValue(atEnd() ? range : (size > 0 ? int(double(iTop) * range / size) : 0));
    QScrollBar *across = horizontalScrollBar();
    const bool cut = eMode == TextMode && !bWrap;
    across->setRange(0, cut ? TextPager::kMaxRowBytes : 0);
    across->setPageStep(columnCount());
    across->setValue(iColumn);
    setHorizontalScrollBarPolicy(cut ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    bSettingBars = false;
}

void ViewerView::barMoved(int value)
{
    if (bSettingBars)
        return;
    const qint64 size = pWindow->size();
    QScrollBar *bar = verticalScrollBar();
    // The maximum stands for the last page, as in updateScrollBars(), not for the offset the
    // division would give.
    if (value >= bar->maximum()) {
        goEnd();
        return;
    }
    const qint64 offset = bar->maximum() > 0 ? qint64(double(value) * size / bar->maximum()) : 0;
    // A step rarely falls on the start of a row, so the offset is moved back to one.
    setTop(eMode == HexMode ? offset : pager.rowContaining(offset));
}

void ViewerView::scrollContentsBy(int, int)
{
    // The bars stand for bytes and columns, not pixels: barMoved() repositions the rows.
}

void ViewerView::scrollToOffset(qint64 offset)
{
    setTop(eMode == HexMode ? offset : pager.rowContaining(offset));
}

void ViewerView::goHome()
{
    iColumn = 0;
    setTop(0);
}

void ViewerView::goEnd()
{
    // hexTopFor() turns the file's size into the top of the last full page.
    if (eMode == HexMode)
        setTop(pWindow->size());
    else
        setTop(pager.lastPageTop(rowCount()));
}

void ViewerView::scrollRows(int delta)
{
    if (eMode == HexMode) {
        setTop(iTop + qint64(delta) * kHexBytes);
        return;
    }
    qint64 top = iTop;
    if (delta > 0) {
        // Also returns when there are no rows, which makes the access to rows.last() below valid.
        if (atEnd())
            return;
        // The row that was last on screen (or the next one for a single step) comes to the top.
        top = delta >= rows.size() ? rows.last().start : rows[delta].start;
    } else {
        // Rows above the screen are not laid out, so the pager finds them one at a time, stopping
        // at the start of the file.
        for (int i = 0; i < -delta && top > 0; ++i)
            top = pager.previousRow(top);
    }
    setTop(top);
}

void ViewerView::select(qint64 offset, qint64 length)
{
    iAnchor = offset;
    iCursor = offset + length;
    const bool shown = eMode == HexMode
                           ? offset >= iTop && offset < iTop + qint64(rowCount()) * kHexBytes
                           : !rows.isEmpty() && offset >= iTop && offset < rows.last().end;
    if (!shown)
        scrollToOffset(offset);
    if (eMode == TextMode && !bWrap) {
        const qint64 start = pager.rowContaining(offset);
        // The rows on screen are cut at the right edge, so the row is read again at full length to
        // find the column of a match beyond it.
        const TextPager::Row whole = pager.row(start, TextPager::kMaxRowBytes);
        const int column
            = int(std::lower_bound(whole.offsets.cbegin(), whole.offsets.cend(), offset)
                  - whole.offsets.cbegin());
        // Sideways scrolling happens only when the match starts outside the view, and then puts it
        // near the middle: column 200 with 80 columns shown gives iColumn 160.
        if (column < iColumn || column >= iColumn + columnCount())
            iColumn = std::max(0, column - columnCount() / 2);
    }
    // iColumn may have changed, and the rows were laid out for the old one.
    setTop(iTop);
}

// The cursor lies before the anchor after a backward drag, so start and end are ordered here.
// Without a selection both are -1.
qint64 ViewerView::selectionStart() const
{
    return std::min(iAnchor, iCursor);
}

qint64 ViewerView::selectionEnd() const
{
    return std::max(iAnchor, iCursor);
}

QString ViewerView::selectedText() const
{
    // A plain click leaves anchor and cursor equal, which counts as no selection, so
    // copySelection() then leaves the clipboard alone.
    if (iAnchor < 0 || iAnchor == iCursor)
        return QString();
    const qint64 from = selectionStart();
    // A longer selection is cut to its first kMaxCopyBytes bytes.
    return pager.text(from, std::min(selectionEnd(), from + kMaxCopyBytes));
}

void ViewerView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Builds offset, two spaces, 16 cells of three characters with one more space after the eighth, a
// space, and the characters. paintEvent() and offsetAt() compute their columns from this layout,
// so the three must change together.
QString ViewerView::hexRow(qint64 offset) const
{
    const QByteArray bytes = pWindow->read(offset, kHexBytes);
    QString line
        = QStringLiteral("%1  ").arg(offset, hexDigitsFor(pWindow->size()), 16, QLatin1Char('0'));
    QString chars;
    for (int i = 0; i < kHexBytes; ++i) {
        if (i < bytes.size()) {
            const uchar b = uchar(bytes[i]);
            line += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
            chars += b >= 0x20 && b < 0x7F ? QLatin1Char(char(b)) : QLatin1Char('.');
        } else {
            // Blank cells keep the character column in line when the last row is short.
            line += QStringLiteral("   ");
        }
        if (i == kHexBytes / 2 - 1)
            line += QLatin1Char(' ');
    }
    // The hex digits are put in upper case before the characters are added, so that letters from
    // the file keep their case.
    return line.toUpper() + QLatin1Char(' ') + chars;
}

QStringList ViewerView::visibleRows() const
{
    QStringList out;
    if (eMode == HexMode) {
        for (int i = 0; i < rowCount(); ++i) {
            const qint64 offset = iTop + qint64(i) * kHexBytes;
            if (offset >= pWindow->size())
                break;
            out << hexRow(offset);
        }
        return out;
    }
    for (const TextPager::Row &r : rows)
        out << r.text.mid(iColumn, columnCount());
    return out;
}

qint64 ViewerView::topLineNumber() const
{
    return iFirstLine;
}

qint64 ViewerView::offsetAt(const QPoint &pos) const
{
    const int lineHeight = fontMetrics().height();
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    const int row = std::max(0, pos.y() / lineHeight);
    if (eMode == HexMode) {
        const int hexStart = hexDigitsFor(pWindow->size()) + 2;
        // The extra space after the eighth byte needs no correction, as the division absorbs it.
        // With 8 offset digits the cells start at column 10, and byte 9 is drawn at columns 38 and
        // 39: (38 - 10) / 3 and (39 - 10) / 3 both give 9.
        const int column = std::clamp((pos.x() / charWidth - hexStart) / 3, 0, kHexBytes - 1);
        return std::min(pWindow->size(), iTop + qint64(row) * kHexBytes + column);
    }
    if (rows.isEmpty())
        return 0;
    if (row >= rows.size())
        return rows.last().end;
    const QVector<qint64> &offsets = rows[row].offsets;
    const int column = std::max(0, (pos.x() - gutterWidth()) / charWidth) + iColumn;
    // A click to the right of the text takes the last entry of offsets.
    return offsets[std::min(column, offsets.size() - 1)];
}

void ViewerView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QFontMetrics fm = fontMetrics();
    const int lineHeight = fm.height();
    const int charWidth = fm.horizontalAdvance(QLatin1Char('M'));
    const QPalette pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    const qint64 from = selectionStart();
    const qint64 to = selectionEnd();
    // An anchor of -1 means nothing is selected, and an empty range draws no highlight.
    const bool selecting = iAnchor >= 0 && from < to;
    const int gutter = gutterWidth();
    if (eMode == HexMode) {
        const int hexStart = hexDigitsFor(pWindow->size()) + 2;
        const QStringList texts = visibleRows();
        for (int i = 0; i < texts.size(); ++i) {
            const int y = i * lineHeight;
            for (int b = 0; selecting && b < kHexBytes; ++b) {
                const qint64 at = iTop + qint64(i) * kHexBytes + b;
                if (at < from || at >= to)
                    continue;
                // With 8 offset digits, byte 9 has its hex digits at column 10 + 27 + 1 = 38 and
                // its character at 10 + 48 + 2 + 9 = 69. The highlight is filled before the text
                // is drawn, or it would cover it.
                const int hexColumn = hexStart + b * 3 + (b >= kHexBytes / 2 ? 1 : 0);
                const int charColumn = hexStart + kHexBytes * 3 + 2 + b;
                p.fillRect(hexColumn * charWidth, y, 2 * charWidth, lineHeight, pal.highlight());
                p.fillRect(charColumn * charWidth, y, charWidth, lineHeight, pal.highlight());
            }
            p.setPen(pal.text().color());
            p.drawText(0, y + fm.ascent(), texts[i]);
        }
        return;
    }
    // Only the top row's number was looked up; the others are counted on from it at each row that
    // ends a line. Rows that continue a wrapped line get no number, and 0 means that numbers are
    // off.
    qint64 line = iFirstLine;
    for (int i = 0; i < rows.size(); ++i) {
        const TextPager::Row &r = rows[i];
        const int y = i * lineHeight;
        const bool lineStart = i == 0 ? pager.startsLine(r.start) : rows[i - 1].endsLine;
        if (gutter > 0 && lineStart && line > 0) {
            p.setPen(pal.placeholderText().color());
            p.drawText(QRect(0, y, gutter - charWidth, lineHeight), Qt::AlignRight,
                       QString::number(line));
        }
        if (r.endsLine && line > 0)
            ++line;
        for (int c = iColumn; selecting && c < r.text.size(); ++c) {
            // The selection is in bytes, so each character is tested by its own file offset.
            if (r.offsets[c] >= from && r.offsets[c] < to)
                p.fillRect(gutter + (c - iColumn) * charWidth, y, charWidth, lineHeight,
                           pal.highlight());
        }
        paintTextRow(p, r, y);
    }
}

// Runs of characters in one colour and weight, each drawn at its own columns.
void ViewerView::paintTextRow(QPainter &p, const TextPager::Row &row, int y) const
{
    const QFontMetrics fm = fontMetrics();
    const int charWidth = fm.horizontalAdvance(QLatin1Char('M'));
    const QColor plain = palette().text().color();
    // Each run starts at a position computed from its column, so a bold or italic run of another
    // width does not shift the runs after it.
    int c = iColumn;
    while (c < row.text.size()) {
        const SyntaxColours::Span *span = spans.isEmpty() ? nullptr : spanAt(row.offsets[c]);
        int end = c + 1;
        // Comparing pointers is enough, because spanAt() returns elements of the same vector;
        // neighbouring characters outside any span share the null pointer and form one run.
        while (end < row.text.size() && !spans.isEmpty() && spanAt(row.offsets[end]) == span)
            ++end;
        if (spans.isEmpty())
            end = row.text.size();
        QFont font = p.font();
        // The painter keeps its font between runs, so bold and italic are set each time, also to
        // false.
        font.setBold(span && span->bold);
        font.setItalic(span && span->italic);
        p.setFont(font);
        p.setPen(span && span->colour.isValid() ? span->colour : plain);
        p.drawText(gutterWidth() + (c - iColumn) * charWidth, y + fm.ascent(),
                   row.text.mid(c, end - c));
        c = end;
    }
}

void ViewerView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Another height or width changes the number of rows, the wrapping and the last page, so all
    // is laid out again from the same top.
    setTop(iTop);
}

void ViewerView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        scrollRows(1);
        break;
    case Qt::Key_Up:
        scrollRows(-1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        // One row less than a page, so that a row stays on screen for context: 20 rows move by 19.
        scrollRows(rowCount() - 1);
        break;
    case Qt::Key_PageUp:
        scrollRows(-(rowCount() - 1));
        break;
    case Qt::Key_Home:
        goHome();
        break;
    case Qt::Key_End:
        goEnd();
        break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (eMode == TextMode && !bWrap) {
            const int step = event->key() == Qt::Key_Right ? 8 : -8;
            iColumn = std::clamp(iColumn + step, 0, TextPager::kMaxRowBytes);
            // A repaint alone would not do, as the rows reach only to the old right edge.
            setTop(iTop);
        }
        break;
    default:
        // Other keys go to the base class, which decides whether they are accepted.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ViewerView::wheelEvent(QWheelEvent *event)
{
    // A wheel notch is 120 units, and positive means away from the user, towards the start of the
    // file: 240 gives 2 steps and scrollRows(-6).
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        scrollRows(-3 * steps);
    event->accept();
}

void ViewerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Pressing drops the old selection and starts an empty one, which mouseMoveEvent() extends by
    // moving only the cursor.
    iAnchor = iCursor = offsetAt(event->pos());
    viewport()->update();
}

void ViewerView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || iAnchor < 0)
        return;
    iCursor = offsetAt(event->pos());
    viewport()->update();
}
