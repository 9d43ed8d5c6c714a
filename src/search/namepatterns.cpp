// SPDX-License-Identifier: GPL-2.0-or-later
#include "namepatterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QStringList>

#include "pcre2regex.h"

// A name that is valid UTF-8 is matched as text; any other as bytes, so that ".*" still runs over
// a Latin-1 letter.
struct NamePatterns::Regex
{
    Pcre2Regex text;
    Pcre2Regex bytes;
};

namespace {

inline uchar foldAscii(uchar c)
{
    return c >= 'A' && c <= 'Z' ? uchar(c + ('a' - 'A')) : c;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// Unicode case folding of a valid UTF-8 name; any other name keeps its bytes, folded as ASCII
// by the matcher, since bytes that are no text have no case.
QByteArray foldUnicode(const char *name, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(name, int(size));
    const QString text = QString::fromUtf8(bytes);
    const QByteArray back = text.toUtf8();
    if (back != bytes)
        return QByteArray(name, int(size));
    return text.toCaseFolded().toUtf8();
}

bool isUtf8(const char *name, size_t size)
{
    size_t i = 0;
    while (i < size && uchar(name[i]) < 0x80)
        ++i;
    if (i == size)
        return true;
    const QByteArray bytes = QByteArray::fromRawData(name, int(size));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Byte offset past one character: a lead byte and its continuation bytes.
inline size_t nextChar(const uchar *s, size_t i, size_t size)
{
    ++i;
    while (i < size && (s[i] & 0xC0) == 0x80)
        ++i;
    return i;
}

// Matches a bracket expression at p (just after '['); sets *end past its ']'. A '[' without
// its ']' is an ordinary character, as fnmatch takes it.
bool bracketMatches(const uchar *p, size_t pSize, size_t start, uchar c, bool fold, size_t *end,
                    bool *valid)
{
    size_t i = start;
    bool negate = false;
    if (i < pSize && (p[i] == '!' || p[i] == '^')) {
        negate = true;
        ++i;
    }
    bool hit = false;
    bool firstOne = true;
    while (i < pSize && (p[i] != ']' || firstOne)) {
        firstOne = false;
        uchar lo = p[i];
        uchar hi = lo;
        if (i + 2 < pSize && p[i + 1] == '-' && p[i + 2] != ']') {
            hi = p[i + 2];
            i += 3;
        } else {
            ++i;
        }
        const uchar x = fold ? foldAscii(c) : c;
        if ((c >= lo && c <= hi)
            || (fold && x >= foldAscii(lo) && x <= foldAscii(hi) && foldAscii(lo) <= foldAscii(hi)))
            hit = true;
    }
    *valid = i < pSize;
    *end = i + 1;
    return hit != negate;
}

} // namespace

NamePatterns::NamePatterns() = default;
NamePatterns::~NamePatterns() = default;

bool NamePatterns::set(const QString &text, bool regex, bool caseSensitive, QString *error)
{
    m_globs.clear();
    m_regex.reset();
    m_fold = !caseSensitive;
    m_foldUnicode = false;
    if (regex) {
        if (text.isEmpty())
            return true;
        m_regex.reset(new Regex);
        const uint32_t options = caseSensitive ? 0 : PCRE2_CASELESS;
        return m_regex->text.compile(text.toUtf8(), options, error)
               && m_regex->bytes.compile(text.toUtf8(), options, error, false);
    }
    for (const QString &piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString glob = piece.trimmed();
        if (glob.isEmpty())
            continue;
        QByteArray bytes = glob.toUtf8();
        if (m_fold && !isAscii(bytes)) {
            m_foldUnicode = true;
            bytes = glob.toCaseFolded().toUtf8();
        }
        m_globs.append(bytes);
    }
    return true;
}

bool NamePatterns::matches(const char *name, size_t size) const
{
    if (m_regex)
        return (isUtf8(name, size) ? m_regex->text : m_regex->bytes).search(name, size);
    if (m_globs.isEmpty())
        return true;
    if (m_foldUnicode) {
        const QByteArray folded = foldUnicode(name, size);
        for (const QByteArray &glob : m_globs) {
            if (globMatches(glob, folded.constData(), size_t(folded.size())))
                return true;
        }
        return false;
    }
    for (const QByteArray &glob : m_globs) {
        if (globMatches(glob, name, size))
            return true;
    }
    return false;
}

// The classic two-pointer match: a '*' remembers where it stood, and a later mismatch goes back
// there with one more character swallowed. Linear in practice, never exponential.
bool NamePatterns::globMatches(const QByteArray &glob, const char *name, size_t size) const
{
    const uchar *p = reinterpret_cast<const uchar *>(glob.constData());
    const size_t pSize = size_t(glob.size());
    const uchar *s = reinterpret_cast<const uchar *>(name);
    size_t pi = 0, si = 0;
    size_t starP = size_t(-1), starS = 0;
    while (si < size) {
        if (pi < pSize) {
            const uchar pc = p[pi];
            if (pc == '*') {
                starP = ++pi;
                starS = si;
                continue;
            }
            if (pc == '?') {
                ++pi;
                si = nextChar(s, si, size);
                continue;
            }
            if (pc == '[') {
                size_t end = 0;
                bool valid = false;
                const bool hit = bracketMatches(p, pSize, pi + 1, s[si], m_fold, &end, &valid);
                if (valid) {
                    if (hit) {
                        pi = end;
                        ++si;
                        continue;
                    }
                } else if (s[si] == '[') {
                    ++pi;
                    ++si;
                    continue;
                }
            } else if (pc == s[si] || (m_fold && foldAscii(pc) == foldAscii(s[si]))) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP == size_t(-1))
            return false;
        pi = starP;
        si = nextChar(s, starS, size);
        starS = si;
    }
    while (pi < pSize && p[pi] == '*')
        ++pi;
    return pi == pSize;
}
