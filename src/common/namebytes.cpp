// SPDX-License-Identifier: GPL-2.0-or-later
#include "namebytes.h"

#include <QStringList>
#include <QUrl>

namespace {

// Converts file names between raw bytes and display text, and joins, cleans and splits paths on
// the bytes alone. display() decodes valid UTF-8 and writes other bytes as escapes, which
// fromShown() reads back. The two must agree on what an escape is, so both directions test its
// digits with hexValue(). fromText() only encodes to UTF-8 and gives escapes no meaning.
bool isContinuation(uchar c)
{
    return (c & 0xc0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (overlong forms, surrogates and code points
// beyond U+10FFFF are not), or 0.
int sequenceAt(const uchar *p, const uchar *end, char32_t &code)
{
    const uchar c = p[0];
    int length = 0;
    char32_t low = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards would lie beyond U+10FFFF.
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        code = c & 0x1f;
        low = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        code = c & 0x0f;
        low = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        code = c & 0x07;
        low = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xC0 | 0x29 = 0xE9.
        code = (code << 6) | (p[i] & 0x3f);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800. code has been
    // written even when this fails, so it counts only with a nonzero result.
    if (code < low || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

int hexValue(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Whether a backslash before next must be written twice: what next shows as begins with a
// backslash or with "x" and two hex digits, and would otherwise be read as an escape.
bool doublesBackslash(const uchar *next, const uchar *end)
{
    if (next == end)
        return false;
    char32_t code = 0;
    // An invalid byte FF after the backslash shows as \xFF. With a single backslash before it,
    // fromShown() would take the two backslashes as a pair and xFF as plain text.
    if (*next == '\\' || (*next >= 0x80 && sequenceAt(next, end, code) == 0))
        return true;
    return end - next >= 3 && next[0] == 'x' && hexValue(next[1]) >= 0 && hexValue(next[2]) >= 0;
}

void appendEscape(QString &text, uchar c)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar escape[] = {QLatin1Char('\\'), QLatin1Char('x'), QLatin1Char(digits[c >> 4]),
                            QLatin1Char(digits[c & 15])};
    text.append(escape, 4);
}

} // namespace

QString NameBytes::display(const QByteArray &bytes)
{
    return display(bytes.constData(), bytes.size());
}

QString NameBytes::display(const char *bytes, int size)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes);
    const uchar *end = p + size;
    const uchar *ascii = p;
    // A backslash also ends the fast path, since it may have to be doubled.
    while (ascii < end && *ascii < 0x80 && *ascii != '\\')
        ++ascii;
    // Nearly every name is ASCII, which needs no decoding at all.
    if (ascii == end)
        return QString::fromLatin1(bytes, size);
    QString text;
    text.reserve(size);
    text.append(QLatin1String(bytes, int(ascii - p)));
    for (p = ascii; p < end;) {
        if (*p == '\\') {
            if (doublesBackslash(p + 1, end))
                text.append(QLatin1Char('\\'));
            text.append(QLatin1Char(char(*p++)));
            continue;
        }
        if (*p < 0x80) {
            text.append(QLatin1Char(char(*p++)));
            continue;
        }
        char32_t code = 0;
        const int length = sequenceAt(p, end, code);
        if (length == 0) {
            appendEscape(text, *p++);
            continue;
        }
        // A QChar holds 16 bits, so a code point above U+FFFF takes two.
        if (QChar::requiresSurrogates(code)) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(ushort(code)));
        }
        p += length;
    }
    return text;
}

QStringList NameBytes::display(const QList<QByteArray> &list)
{
    QStringList texts;
    texts.reserve(list.size());
    for (const QByteArray &bytes : list)
        texts.append(display(bytes));
    return texts;
}

QByteArray NameBytes::fromText(const QString &text)
{
    return text.toUtf8();
}

QByteArray NameBytes::fromShown(const QString &text)
{
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    QByteArray bytes;
    bytes.reserve(text.size());
    const QChar *plain = p;
    // Encodes the pending plain run in one piece: a surrogate pair split into halves could not
    // become valid UTF-8.
    const auto flush = [&](const QChar *upTo) {
        bytes.append(QString(plain, int(upTo - plain)).toUtf8());
    };
    while (p < end) {
        if (p->unicode() != '\\' || end - p < 2) {
            ++p;
            continue;
        }
        // Pairs are consumed whole, so in \\x41 the second backslash cannot start an escape and
        // x41 stays plain text.
        if (p[1].unicode() == '\\') {
            flush(p);
            bytes.append('\\');
            p += 2;
            plain = p;
        } else if (end - p >= 4 && p[1].unicode() == 'x' && hexValue(p[2].unicode()) >= 0
                   && hexValue(p[3].unicode()) >= 0) {
            flush(p);
            // Appended as a raw byte: \xE9 gives 14 * 16 + 9 = 233, one byte, where encoding that
            // character as UTF-8 would give two.
            bytes.append(char(hexValue(p[2].unicode()) * 16 + hexValue(p[3].unicode())));
            p += 4;
            plain = p;
        } else {
            // Any other backslash stands for itself and stays in the pending run.
            ++p;
        }
    }
    flush(end);
    return bytes;
}

QList<QByteArray> NameBytes::fromText(const QStringList &texts)
{
    QList<QByteArray> list;
    list.reserve(texts.size());
    for (const QString &text : texts)
        list.append(fromText(text));
    return list;
}

QByteArray NameBytes::join(const QByteArray &dir, const QByteArray &name)
{
    QByteArray path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir);
    if (!dir.endsWith('/'))
        path.append('/');
    path.append(name);
    return path;
}

QByteArray NameBytes::cleanPath(const QByteArray &path)
{
    if (path.isEmpty() || path == "/")
        return path;
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Works on names only, without looking up links: "/a/./b//../c" becomes "/a/c". A ".."
        // with nothing to remove is dropped in an absolute path but kept in a relative one, so
        // "../../a" stays as it is.
        if (part == ".." && !parts.isEmpty() && parts.last() != "..")
            parts.removeLast();
        else if (part != ".." || !path.startsWith('/'))
            parts.append(part);
    }
    const QByteArray joined = parts.join('/');
    if (path.startsWith('/'))
        return '/' + joined;
    return joined.isEmpty() ? QByteArray(".") : joined;
}

QByteArray NameBytes::fileName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray NameBytes::parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    // Covers both a slash at the start and no slash at all.
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QUrl NameBytes::toUrl(const QByteArray &path)
{
    // Slashes stay as separators, while "%", "#" and "?" are encoded and cannot end the path. The
    // path must be absolute, or its first part would be read as the host.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray NameBytes::fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return QByteArray();
    // The fully encoded path is ASCII, so toLatin1() loses nothing, and %E9 decodes straight to
    // its byte without passing through text.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}
