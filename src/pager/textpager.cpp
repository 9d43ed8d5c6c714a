// SPDX-License-Identifier: GPL-2.0-or-later
#include "textpager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QScopedPointer>
#include <QTextCodec>
#include <QTextDecoder>

#include "filewindow.h"

namespace {

// Cuts a file into display rows and decodes them, keeping for each shown character the byte offset
// it came from. row() does the cutting: it looks for a newline, falls back to the kMaxRowBytes
// boundary, and lets decode() shorten the row when wrapping. Going backwards rests on
// rowContaining(), which finds a certain row start and walks forwards with nextRow(), so both
// directions agree on the cuts. setEncoding() sets the unit size and byte order that the newline
// searches depend on. Offsets passed in are expected to lie on a unit boundary, which alignDown()
// provides.
constexpr int kCountChunk = 1 << 20;

bool isContinuation(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// One UTF-8 sequence at bytes[i]: its length, and the code point or -1 when it is malformed.
int utf8Sequence(const QByteArray &bytes, int i, uint *codePoint)
{
    const uchar lead = uchar(bytes[i]);
    int length = 1;
    uint cp = lead;
    // C0 and C1 could only begin overlong forms, and leads above F4 only values past 0x10FFFF, so
    // they fall to the malformed branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else if (lead >= 0x80) {
        *codePoint = QChar::ReplacementCharacter;
        return 1;
    }
    // A sequence cut off by the end of the bytes gives one replacement character for its lead, and
    // decoding resumes at the next byte.
    if (i + length > bytes.size()) {
        *codePoint = QChar::ReplacementCharacter;
        return 1;
    }
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(bytes[i + k])) {
            *codePoint = QChar::ReplacementCharacter;
            return 1;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (uchar(bytes[i + k]) & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. Overlong forms,
    // surrogates and values past 0x10FFFF become a single replacement character, but the whole
    // sequence is still consumed.
    const uint minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = QChar::ReplacementCharacter;
    *codePoint = cp;
    return length;
}

// Appends one decoded character as the row shows it, and the offset it came from.
void appendShown(uint cp, qint64 offset, TextPager::Row *row)
{
    if (cp == '\t') {
        // Runs at least once, so a tab on a stop fills a full eight columns, while one after "ab"
        // adds six. Each space carries the tab's own offset.
        do {
            row->text.append(QLatin1Char(' '));
            row->offsets.append(offset);
        } while (row->text.size() % TextPager::kTabWidth != 0);
        return;
    }
    if (cp < 0x20 || cp == 0x7F)
        cp = '.';
    if (QChar::requiresSurrogates(cp)) {
        row->text.append(QChar(QChar::highSurrogate(cp)));
        row->text.append(QChar(QChar::lowSurrogate(cp)));
        // text and offsets stay parallel per UTF-16 unit, so both halves of a pair point to the
        // same byte.
        row->offsets.append(offset);
        row->offsets.append(offset);
    } else {
        row->text.append(QChar(cp));
        row->offsets.append(offset);
    }
}

} // namespace

TextPager::TextPager(const FileWindow *window)
    : pWindow(window)
{
    setEncoding(sEncoding);
}

void TextPager::setEncoding(const QByteArray &name)
{
    pCodec = QTextCodec::codecForName(name);
    if (!pCodec)
        pCodec = QTextCodec::codecForName("UTF-8");
    // The flags below compare against the codec's own spelling, so an alias given as name works
    // too.
    sEncoding = pCodec->name();
    bUtf8 = sEncoding == "UTF-8";
    iUnit = sEncoding.startsWith("UTF-16") ? 2 : 1;
    bBigEndian = sEncoding == "UTF-16BE";
    // Newlines found under another unit size or byte order do not count here, so numbering starts
    // over from the top of the file.
    iAnchorOffset = 0;
    iAnchorLine = 1;
}

// The index of the last newline unit before index `before`, or -1.
int TextPager::newlineBefore(const QByteArray &bytes, int before) const
{
    if (iUnit == 1) {
        const void *p = memrchr(bytes.constData(), '\n', size_t(before));
        return p ? int(static_cast<const char *>(p) - bytes.constData()) : -1;
    }
    const int low = bBigEndian ? 1 : 0;
    // Only whole units are tested. In little-endian text U+0A41 U+0100 is 41 0A 00 01, whose
    // middle two bytes would otherwise pass for a newline.
    for (int i = alignDown(before) - 2; i >= 0; i -= 2) {
        if (bytes[i + low] == '\n' && bytes[i + 1 - low] == 0)
            return i;
    }
    return -1;
}

void TextPager::decode(const QByteArray &bytes, qint64 base, int maxColumns, Row *row) const
{
    row->text.clear();
    row->offsets.clear();
    int used = 0;
    if (bUtf8) {
        while (used < bytes.size() && row->text.size() < maxColumns) {
            uint cp;
            const int length = utf8Sequence(bytes, used, &cp);
            appendShown(cp, base + used, row);
            used += length;
        }
    } else if (iUnit == 2) {
        const int high = bBigEndian ? 0 : 1;
        while (used + 1 < bytes.size() && row->text.size() < maxColumns) {
            uint cp = (uint(uchar(bytes[used + high])) << 8) | uchar(bytes[used + 1 - high]);
            int length = 2;
            // A pair is read as one character only when its second half is in bytes too; a half
            // left alone becomes a replacement character.
            if (QChar::isHighSurrogate(cp) && used + 3 < bytes.size()) {
                const uint low
                    = (uint(uchar(bytes[used + 2 + high])) << 8) | uchar(bytes[used + 3 - high]);
                if (QChar::isLowSurrogate(low)) {
                    cp = QChar::surrogateToUcs4(char16_t(cp), char16_t(low));
                    length = 4;
                }
            }
            if (QChar::isSurrogate(cp))
                cp = QChar::ReplacementCharacter;
            appendShown(cp, base + used, row);
            used += length;
        }
    } else {
        // Single-byte encodings map byte for byte; the others are fed a byte at a time, so that
        // every character knows where it began.
        const QString whole = pCodec->toUnicode(bytes.left(maxColumns * 4));
        // As many characters as bytes is taken to mean one byte per character, so the index in the
        // text is also the offset in the bytes.
        if (whole.size() == std::min(bytes.size(), maxColumns * 4)) {
            while (used < whole.size() && row->text.size() < maxColumns) {
                appendShown(whole[used].unicode(), base + used, row);
                ++used;
            }
        } else {
            QScopedPointer<QTextDecoder> decoder(pCodec->makeDecoder(QTextCodec::IgnoreHeader));
            int begun = 0;
            while (used < bytes.size() && row->text.size() < maxColumns) {
                const QString out = decoder->toUnicode(bytes.constData() + used, 1);
                ++used;
                for (const QChar c : out)
                    appendShown(c.unicode(), base + begun, row);
                // begun stays at the first byte of a character until the decoder emits it. For a
                // two-byte character at 0 and 1, the first byte yields nothing, the second yields
                // the character with offset 0, and begun becomes 2.
                if (!out.isEmpty())
                    begun = used;
            }
            // Bytes of an unfinished character are not counted as shown.
            used = begun;
        }
    }
    // The closing entry makes offsets one longer than text; row() reads it as the end of what was
    // shown.
    row->offsets.append(base + used);
}

qint64 TextPager::segmentStart(qint64 boundary) const
{
    // The first row has no row before it to give its leading continuation bytes to.
    if (!bUtf8 || boundary <= 0 || boundary >= pWindow->size())
        return std::clamp<qint64>(boundary, 0, pWindow->size());
    // A UTF-8 sequence has at most three continuation bytes, so no more need be looked at.
    const QByteArray head = pWindow->read(boundary, 3);
    int skip = 0;
    while (skip < head.size() && isContinuation(head[skip]))
        ++skip;
    return boundary + skip;
}

int TextPager::newlineIn(const QByteArray &bytes, int limit) const
{
    if (iUnit == 1) {
        const void *p = memchr(bytes.constData(), '\n', size_t(limit));
        return p ? int(static_cast<const char *>(p) - bytes.constData()) : -1;
    }
    const int low = bBigEndian ? 1 : 0;
    const char *data = bytes.constData();
    for (int i = 0; i + 1 < limit; i += 2) {
        if (data[i + low] == '\n' && data[i + 1 - low] == 0)
            return i;
    }
    return -1;
}

TextPager::Row TextPager::row(qint64 start, int maxColumns) const
{
    Row r;
    r.start = start;
    // Rows never cross a multiple of kMaxRowBytes, so that the row holding any offset can be
    // found from the bytes since the last multiple alone. A UTF-8 sequence cut there belongs to
    // the row before.
    const qint64 boundary = start - start % kMaxRowBytes + kMaxRowBytes;
    const int limit = int(std::min(boundary, pWindow->size()) - start);
    // The three extra bytes cover the rest of a UTF-8 sequence that segmentStart() may give to
    // this row; the newline search stops at limit.
    const QByteArray bytes = pWindow->read(start, limit + 3);
    // At the end of the file the row is empty and ends where it starts, which callers walking
    // forwards must take as the end.
    if (bytes.isEmpty() || limit <= 0) {
        r.end = start;
        r.offsets.append(start);
        return r;
    }
    const int newline = newlineIn(bytes, limit);
    int content;
    if (newline >= 0) {
        r.endsLine = true;
        r.end = start + newline + iUnit;
        content = newline;
        const int low = bBigEndian ? 1 : 0;
        const char *data = bytes.constData();
        // A carriage return before the newline is left out of the text, though r.end still lies
        // past both.
        if (content >= iUnit && data[content - iUnit + (iUnit == 2 ? low : 0)] == '\r'
            && (iUnit == 1 || data[content - iUnit + 1 - low] == 0))
            content -= iUnit;
    } else {
        r.end = segmentStart(start + limit);
        content = int(r.end - start);
    }
    // When wrapping, the decoding stops at iWrap and not at maxColumns, so the row's end does not
    // depend on how much the caller wants to see.
    decode(bytes.left(content), start, iWrap > 0 ? iWrap : maxColumns, &r);
    if (iWrap > 0) {
        const qint64 shownEnd = r.offsets.last();
        // With iWrap 80, a line of 80 letters keeps its newline and ends at start + 81; one of 81
        // letters ends at start + 80 with endsLine false.
        if (shownEnd < start + content) {
            // At least one unit is always consumed, or a walk over the rows would stand still.
            r.end = std::max(shownEnd, start + iUnit);
            r.endsLine = false;
        }
    }
    if (r.text.size() > maxColumns) {
        r.text.truncate(maxColumns);
        // Only the text is cut here; r.end still names the next row.
        r.offsets.resize(maxColumns + 1);
    }
    return r;
}

qint64 TextPager::nextRow(qint64 start) const
{
    // Without wrapping the end comes from the bytes alone, so decoding one column is enough.
    const int columns = iWrap > 0 ? iWrap : 1;
    return row(start, columns).end;
}

qint64 TextPager::rowContaining(qint64 offset) const
{
    const qint64 size = pWindow->size();
    if (size <= 0)
        return 0;
    offset = alignDown(std::clamp<qint64>(offset, 0, size - 1));
    const qint64 boundary = offset - offset % kMaxRowBytes;
    const QByteArray before = pWindow->read(boundary, int(offset - boundary));
    // Searches only before offset, so a newline at offset itself belongs to the row it ends.
    const int newline = newlineBefore(before, before.size());
    qint64 r = newline >= 0 ? boundary + newline + iUnit : segmentStart(boundary);
    // The offset is a continuation byte of a sequence begun before the boundary. With one at 16382
    // to 16384, segmentStart(16384) is 16385, so offset 16384 is looked up again as 16383.
    if (r > offset)
        return rowContaining(boundary - 1);
    for (;;) {
        const qint64 next = nextRow(r);
        // A row that makes no progress ends the walk as well, as when nothing can be read.
        if (next > offset || next <= r)
            return r;
        r = next;
    }
}

qint64 TextPager::previousRow(qint64 start) const
{
    return start <= 0 ? 0 : rowContaining(start - iUnit);
}

qint64 TextPager::lastPageTop(int rows) const
{
    // In an empty file the offset is -1, which rowContaining() answers with 0.
    qint64 top = rowContaining(pWindow->size() - 1);
    for (int i = 1; i < rows && top > 0; ++i)
        top = previousRow(top);
    return top;
}

bool TextPager::startsLine(qint64 offset) const
{
    if (offset <= 0)
        return true;
    const QByteArray unit = pWindow->read(offset - iUnit, iUnit);
    // The unit just before offset is a newline exactly when it is found at index 0.
    return unit.size() == iUnit && newlineBefore(unit, iUnit) == 0;
}

qint64 TextPager::countNewlines(qint64 from, qint64 to) const
{
    QByteArray buffer(kCountChunk, Qt::Uninitialized);
    qint64 count = 0;
    const int low = bBigEndian ? 1 : 0;
    for (qint64 at = from; at < to;) {
        // Reads through the descriptor and not the window's cache, so a long count does not push
        // out the blocks on view.
        const ssize_t n = ::pread(pWindow->handle(), buffer.data(),
                                  size_t(std::min<qint64>(kCountChunk, to - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const char *data = buffer.constData();
        if (iUnit == 1) {
            count += std::count(data, data + n, '\n');
        } else {
            for (ssize_t i = 0; i + 1 < n; i += 2)
                count += data[i + low] == '\n' && data[i + 1 - low] == 0;
        }
        at += n;
    }
    return count;
}

qint64 TextPager::lineNumber(qint64 offset) const
{
    const qint64 fromAnchor = std::abs(offset - iAnchorOffset);
    // The top of the file is nearer than the anchor: with the anchor at 10 MB and offset at 2 MB,
    // counting 2 MB beats counting 8 MB.
    if (offset < fromAnchor) {
        iAnchorOffset = 0;
        iAnchorLine = 1;
    }
    const qint64 distance = std::abs(offset - iAnchorOffset);
    if (distance > kMaxLineCount)
        return 0;
    if (offset >= iAnchorOffset)
        iAnchorLine += countNewlines(iAnchorOffset, offset);
    else
        iAnchorLine -= countNewlines(offset, iAnchorOffset);
    // The next call counts from here, so numbering neighbouring rows costs only the bytes between
    // them.
    iAnchorOffset = offset;
    return iAnchorLine;
}

QString TextPager::text(qint64 from, qint64 to) const
{
    // One decoder serves the whole range, since it carries a character split between two reads
    // over to the next.
    QScopedPointer<QTextDecoder> decoder(pCodec->makeDecoder(QTextCodec::IgnoreHeader));
    QString out;
    for (qint64 at = from; at < to;) {
        const QByteArray bytes
            = pWindow->read(at, int(std::min<qint64>(FileWindow::kBlockBytes, to - at)));
        if (bytes.isEmpty())
            break;
        out += decoder->toUnicode(bytes);
        at += bytes.size();
    }
    return out;
}
