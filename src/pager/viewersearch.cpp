// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewersearch.h"

// Searches an open file for text, a pattern, hex bytes or a line number, chunk by chunk on a
// worker thread. start() ends any earlier search and runs find(), whose result is posted back to
// this object's thread as finished(). find() hands line numbers to findLine(); for the rest
// makeMatcher() picks a Matcher, which sees one chunk at a time plus some overlap. bStop and
// iProgress are atomics shared with the worker. The define has to stand before pcre2.h, which
// takes the width of its code units from it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <pcre2.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTextCodec>
#include <QTextEncoder>
#include <QThread>

namespace {

// Looks for matches in one chunk: the first at or after an index, or the last one that starts
// before an index. Positions and lengths are in bytes of the chunk.
class Matcher
{
public:
    // Matchers are owned and deleted through a pointer to this base.
    virtual ~Matcher() = default;
    // at and length are written only on a hit; callers must not read them after false.
    virtual bool first(const char *data, int size, int from, int *at, int *length) const = 0;
    virtual bool last(const char *data, int size, int before, int *at, int *length) const = 0;
    // How many bytes past a chunk must be at hand, so that a match starting at the chunk's end can
    // still be seen.
    virtual int overlap() const = 0;

protected:
    // The last match before an index, walking the first ones forwards. A literal steps one byte
    // on so that overlapping hits count ("aa" in "aaa"); a pattern steps past its match, which
    // keeps ".*" over a long line linear.
    bool lastByFirst(const char *data, int size, int before, int *at, int *length,
                     bool overlapping) const
    {
        bool found = false;
        int from = 0;
        int hit, hitLength;
        // Hits at or after before lie in the overlap and are left out.
        while (from < before && first(data, size, from, &hit, &hitLength) && hit < before) {
            *at = hit;
            *length = hitLength;
            found = true;
            // An empty match still moves on by one byte, or the loop would never end.
            from = hit + (overlapping ? 1 : std::max(hitLength, 1));
        }
        return found;
    }
};

class BytesMatcher : public Matcher
{
public:
    explicit BytesMatcher(const QByteArray &needle)
        : needle(needle)
        , searcher(needle.cbegin(), needle.cend())
    {
    }
    bool first(const char *data, int size, int from, int *at, int *length) const override
    {
        const char *end = data + size;
        const char *hit = std::search(data + from, end, searcher);
        if (hit == end)
            return false;
        *at = int(hit - data);
        *length = needle.size();
        return true;
    }
    bool last(const char *data, int size, int before, int *at, int *length) const override
    {
        return lastByFirst(data, size, before, at, length, true);
    }
    // A four-byte needle that starts on a chunk's last byte needs three bytes more.
    int overlap() const override { return needle.size() - 1; }

private:
    // The searcher holds iterators, not a copy. They point into the data this member shares with
    // the constructor's argument, so needle must not be modified while the searcher is in use.
    QByteArray needle;
    std::boyer_moore_horspool_searcher<QByteArray::const_iterator> searcher;
};

class PcreMatcher : public Matcher
{
public:
    PcreMatcher(const QByteArray &pattern, uint32_t options, QString *error)
    {
        int code = 0;
        PCRE2_SIZE errorAt = 0;
        regex.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()),
                                  PCRE2_SIZE(pattern.size()), options, &code, &errorAt, nullptr));
        // On failure regex stays null and the message is in error; isValid() must be asked before
        // matching.
        if (!regex) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(code, message, sizeof message);
            *error = QStringLiteral("Invalid regular expression: %1")
                         .arg(QString::fromUtf8(reinterpret_cast<const char *>(message)));
            return;
        }
        // The result is not needed: without JIT code pcre2_match interprets the pattern.
        pcre2_jit_compile(regex.get(), PCRE2_JIT_COMPLETE);
        matchData.reset(pcre2_match_data_create_from_pattern(regex.get(), nullptr));
    }
    bool isValid() const { return regex && matchData; }
    bool first(const char *data, int size, int from, int *at, int *length) const override
    {
        // The whole chunk is the subject and from only the starting point, so \b and lookbehind
        // still see the bytes before it. The match data is reused by each call, so one matcher
        // must not serve two threads at once.
        const int rc = pcre2_match(regex.get(), reinterpret_cast<PCRE2_SPTR>(data),
                                   PCRE2_SIZE(size), PCRE2_SIZE(from), 0, matchData.get(), nullptr);
        // Negative codes cover both no match and a matching error; either counts as no hit.
        if (rc < 0)
            return false;
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(matchData.get());
        *at = int(ovector[0]);
        *length = int(ovector[1] - ovector[0]);
        return true;
    }
    bool last(const char *data, int size, int before, int *at, int *length) const override
    {
        return lastByFirst(data, size, before, at, length, false);
    }
    // A pattern's longest match is not known beforehand, so a fixed span stands in for it.
    int overlap() const override { return ViewerSearch::kRegexSpan; }

private:
    struct CodeFree
    {
        void operator()(pcre2_code *c) const { pcre2_code_free(c); }
    };
    struct DataFree
    {
        void operator()(pcre2_match_data *d) const { pcre2_match_data_free(d); }
    };
    std::unique_ptr<pcre2_code, CodeFree> regex;
    std::unique_ptr<pcre2_match_data, DataFree> matchData;
};

// UTF-16 text is searched as decoded text: one QChar is exactly two bytes of the file.
class Utf16Matcher : public Matcher
{
public:
    Utf16Matcher(const QRegularExpression &regex, bool bigEndian)
        : regex(regex)
        , bigEndian(bigEndian)
    {
    }
    bool first(const char *data, int size, int from, int *at, int *length) const override
    {
        // Byte positions are halved on the way in and doubled on the way out.
        const QRegularExpressionMatch m = regex.match(decoded(data, size), from / 2);
        if (!m.hasMatch())
            return false;
        *at = m.capturedStart() * 2;
        *length = m.capturedLength() * 2;
        return true;
    }
    bool last(const char *data, int size, int before, int *at, int *length) const override
    {
        bool found = false;
        // Walks the matches over a single decoding; going through first() would decode the chunk
        // again for each hit.
        auto it = regex.globalMatch(decoded(data, size));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Matches come in ascending order, so none after this one can qualify.
            if (m.capturedStart() * 2 >= before)
                break;
            *at = m.capturedStart() * 2;
            *length = m.capturedLength() * 2;
            found = true;
        }
        return found;
    }
    int overlap() const override { return ViewerSearch::kRegexSpan; }

private:
    QString decoded(const char *data, int size) const
    {
        // An odd last byte is no whole unit and is dropped.
        QString text(size / 2, Qt::Uninitialized);
        const int high = bigEndian ? 0 : 1;
        // QChar takes the low byte first: little-endian 41 04 becomes U+0441.
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(uchar(data[2 * i + 1 - high]), uchar(data[2 * i + high]));
        return text;
    }
    QRegularExpression regex;
    bool bigEndian;
};

QByteArray encoded(const QString &text, const QByteArray &encoding)
{
    QTextCodec *codec = QTextCodec::codecForName(encoding);
    if (!codec)
        return text.toUtf8();
    // IgnoreHeader keeps a byte order mark out of the result; otherwise a UTF-16 needle would
    // match only where the mark precedes it.
    QScopedPointer<QTextEncoder> encoder(codec->makeEncoder(QTextCodec::IgnoreHeader));
    return encoder->fromUnicode(text);
}

// PCRE2 takes the pattern in the bytes of the subject; metacharacters are ASCII in all of the
// encodings offered, so escaping them before encoding keeps a literal literal.
QString escapedLiteral(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Letters and digits stay bare because a backslash would give them a meaning, as in \d;
        // "a.b" becomes "a\.b".
        if (c.unicode() < 128 && !c.isLetterOrNumber() && c != QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Returns null with error set when the query cannot be used. Plain case-sensitive text and hex are
// compared as bytes; whole words, ignored case and patterns go through a regular expression,
// QRegularExpression for UTF-16 and PCRE2 for the other encodings.
std::unique_ptr<Matcher> makeMatcher(const ViewerSearch::Query &query, QString *error)
{
    if (query.kind == ViewerSearch::Hex) {
        QString digits = query.pattern;
        digits.remove(QRegularExpression(QStringLiteral("\\s")));
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        // fromHex skips characters that are not hex digits, so the digits themselves are checked.
        // "48 65" becomes "4865" and two bytes, while "486" is refused for its odd count.
        if (digits.isEmpty() || digits.size() % 2 != 0
            || !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]*$")).match(digits).hasMatch()) {
            *error = QStringLiteral("Not a list of hex bytes: %1").arg(query.pattern);
            return nullptr;
        }
        return std::make_unique<BytesMatcher>(bytes);
    }
    if (query.pattern.isEmpty()) {
        *error = QStringLiteral("Nothing to search for");
        return nullptr;
    }
    if (query.caseSensitive && !query.wholeWord && !query.regex)
        return std::make_unique<BytesMatcher>(encoded(query.pattern, query.encoding));
    QString pattern = query.regex ? query.pattern : escapedLiteral(query.pattern);
    // The group keeps both boundaries around every alternative: without it "cat|dog" would read as
    // \bcat or dog\b.
    if (query.wholeWord)
        pattern = QStringLiteral("\\b(?:%1)\\b").arg(pattern);
    if (query.encoding.startsWith("UTF-16")) {
        // Lets \b and \w know letters beyond ASCII; the PCRE2_UCP option does the same for UTF-8
        // below.
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (!query.caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        QRegularExpression regex(pattern, options);
        if (!regex.isValid()) {
            *error = QStringLiteral("Invalid regular expression: %1").arg(regex.errorString());
            return nullptr;
        }
        regex.optimize();
        return std::make_unique<Utf16Matcher>(regex, query.encoding == "UTF-16BE");
    }
    uint32_t options = query.caseSensitive ? 0 : PCRE2_CASELESS;
    // A chunk may begin or end inside a character, and the file may hold bytes that are not UTF-8;
    // PCRE2_MATCH_INVALID_UTF matches around them instead of failing.
    if (query.encoding == "UTF-8")
        options |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    auto matcher = std::make_unique<PcreMatcher>(encoded(pattern, query.encoding), options, error);
    // A matcher whose pattern did not compile is dropped here, so null is the one sign of failure
    // find() has to test.
    return matcher->isValid() ? std::move(matcher) : nullptr;
}

// Reads [offset, offset + length) whole, or fewer bytes at the end or on an error.
qint64 readFully(int fd, char *into, qint64 length, qint64 offset, int *err)
{
    qint64 got = 0;
    while (got < length) {
        // pread may return less than asked for, so the loop goes on until the length is filled or
        // it returns 0 at the end of the file.
        const ssize_t n = ::pread(fd, into + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            *err = errno;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

QString readError(int err)
{
    return QStringLiteral("Cannot read the file: %1").arg(QString::fromLocal8Bit(strerror(err)));
}

// A hole reads as zeros and holds no newline: a sparse disk image's gigabytes of them are
// passed over rather than read. A UTF-16 scan keeps its even alignment.
qint64 nextData(int fd, qint64 at, qint64 size, bool wide)
{
    // Moves the descriptor's file position, which the pread calls here do not use.
    const off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
    // ENXIO means there is no data from here to the end, so the scan is over. On other errors,
    // such as a file system that cannot tell, reading goes on at the same place.
    if (data < 0)
        return errno == ENXIO ? size : at;
    // Data at 4097 is read from 4096 in a wide scan; the maximum keeps the rounding from going
    // back behind at.
    return wide ? std::max(at, qint64(data) & ~qint64(1)) : std::max(at, qint64(data));
}

// Where the line after the newlines-th newline in data starts, counting them down; -1 when
// the block holds fewer.
qint64 narrowNewline(const char *data, qint64 n, qint64 &newlines)
{
    for (const char *p = data, *end = data + n; p < end; ++p) {
        // Jumps straight to the next newline, and the loop's own step then passes it.
        p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!p)
            return -1;
        // newlines is the caller's counter and carries over between blocks. For "a\nb\nc" with 2
        // left, the newlines at 1 and 3 bring it to 0 and the result is 4.
        if (--newlines == 0)
            return p - data + 1;
    }
    return -1;
}

qint64 wideNewline(const char *data, qint64 n, int low, qint64 &newlines)
{
    for (qint64 i = 0; i + 1 < n; i += 2) {
        if (data[i + low] == '\n' && data[i + 1 - low] == 0 && --newlines == 0)
            return i + 2;
    }
    return -1;
}

// Line N starts after N - 1 newlines, so the file is read from its beginning until that many have
// been counted. Stopping is checked once per block.
ViewerSearch::Match findLine(int fd, qint64 size, const ViewerSearch::Query &query,
                             const std::atomic<bool> &stop, std::atomic<qint64> &progress)
{
    ViewerSearch::Match match;
    bool ok = false;
    const qint64 line = query.pattern.trimmed().toLongLong(&ok);
    if (!ok || line < 1) {
        match.error = QStringLiteral("Not a line number: %1").arg(query.pattern);
        return match;
    }
    const bool wide = query.encoding.startsWith("UTF-16");
    const int low = query.encoding == "UTF-16BE" ? 1 : 0;
    qint64 newlines = line - 1;
    if (newlines == 0) {
        match.offset = 0;
        return match;
    }
    QByteArray buffer(ViewerSearch::kChunkBytes, Qt::Uninitialized);
    int err = 0;
    for (qint64 at = 0; at < size && !stop.load();) {
        at = nextData(fd, at, size, wide);
        if (at >= size)
            break;
        const qint64 n
            = readFully(fd, buffer.data(), std::min<qint64>(buffer.size(), size - at), at, &err);
        if (n <= 0)
            break;
        const qint64 found = wide ? wideNewline(buffer.constData(), n, low, newlines)
                                  : narrowNewline(buffer.constData(), n, newlines);
        if (found >= 0) {
            const qint64 start = at + found;
            match.offset = start < size ? start : -1;
            return match;
        }
        at += n;
        progress.store(at);
    }
    if (err)
        match.error = readError(err);
    return match;
}

} // namespace

ViewerSearch::ViewerSearch(QObject *parent)
    : QObject(parent)
{
    // Lets receivers take finished() over a queued connection, for which Qt must know the type.
    qRegisterMetaType<ViewerSearch::Match>();
}

ViewerSearch::~ViewerSearch()
{
    // The worker uses this object's members, so it has to end before they go.
    cancel();
}

bool ViewerSearch::isRunning() const
{
    // A finished thread object stays in pThread until the next cancel(), so the pointer alone does
    // not tell.
    return pThread && pThread->isRunning();
}

// Blocks the caller until the worker sees the flag, which it tests between chunks. Does nothing
// when there is no thread.
void ViewerSearch::cancel()
{
    if (!pThread)
        return;
    // Set before waiting, or the wait would last for the rest of the search.
    bStop.store(true);
    pThread->wait();
    delete pThread;
    pThread = nullptr;
}

void ViewerSearch::start(int fd, qint64 size, const Query &query, qint64 from)
{
    // Has to come before bStop is cleared, or the earlier worker would miss its signal and go on.
    cancel();
    bStop.store(false);
    iProgress.store(0);
    // The query is copied, but fd is only a number: the caller must keep the file open until the
    // search has ended.
    pThread = QThread::create([this, fd, size, query, from] {
        const Match match = find(fd, size, query, from, bStop, iProgress);
        // A search seen as stopped by now reports nothing. Otherwise the signal is emitted from
        // this object's event loop and not from the worker.
        if (!bStop.load())
            QMetaObject::invokeMethod(
                this, [this, match] { emit finished(match); }, Qt::QueuedConnection);
    });
    pThread->start();
}

ViewerSearch::Match ViewerSearch::find(int fd, qint64 size, const Query &query, qint64 from,
                                       const std::atomic<bool> &stop, std::atomic<qint64> &progress)
{
    if (query.kind == Line)
        return findLine(fd, size, query, stop, progress);
    Match match;
    const std::unique_ptr<Matcher> matcher = makeMatcher(query, &match.error);
    if (!matcher)
        return match;
    // Hex searches go byte by byte even in UTF-16 text.
    const int unit = query.kind == Text && query.encoding.startsWith("UTF-16") ? 2 : 1;
    // Rounds the overlap up to whole units: 3 becomes 4 for UTF-16.
    const int overlap = matcher->overlap() + (matcher->overlap() % unit);
    QByteArray buffer(kChunkBytes + overlap, Qt::Uninitialized);
    // Forwards from inside a character means from the next one: F3 must not find the same match.
    from = std::clamp<qint64>(
        query.backwards ? from - from % unit : (from + unit - 1) / unit * unit, 0, size);
    int err = 0;
    int at = 0, length = 0;
    if (!query.backwards) {
        // Advances by kChunkBytes although more is read, so the overlap is read again as the start
        // of the next chunk and a match across the border is found.
        for (qint64 pos = from; pos < size && !stop.load(); pos += kChunkBytes) {
            const qint64 n = readFully(fd, buffer.data(),
                                       std::min<qint64>(buffer.size(), size - pos), pos, &err);
            if (n <= 0)
                break;
            if (matcher->first(buffer.constData(), int(n), 0, &at, &length)) {
                match.offset = pos + at;
                match.length = length;
                return match;
            }
            progress.store(pos + n - from);
            // The file's end is already in the buffer; another round would only search the overlap
            // again.
            if (pos + n >= size)
                break;
        }
    } else {
        for (qint64 end = from; end > 0 && !stop.load();) {
            const qint64 start = std::max<qint64>(0, end - kChunkBytes);
            // The overlap lies after end, so a match that starts before end but runs past it is
            // seen whole.
            const qint64 limit = std::min(size, end + overlap);
            const qint64 n = readFully(fd, buffer.data(), limit - start, start, &err);
            if (n <= 0)
                break;
            // Only matches starting before end count, so a search from the current match's start
            // finds an earlier one.
            if (matcher->last(buffer.constData(), int(n), int(end - start), &at, &length)) {
                match.offset = start + at;
                match.length = length;
                return match;
            }
            progress.store(from - start);
            end = start;
        }
    }
    // Reached only without a match, so a hit found before a read error is still returned without
    // one.
    if (err)
        match.error = readError(err);
    return match;
}
