// SPDX-License-Identifier: GPL-2.0-or-later
#include "contentmatcher.h"

#include <cctype>
#include <cstring>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "pcre2regex.h"
#include "searchquery.h"

namespace {

// A literal as a pattern: every character that is not a letter or digit escaped.
QByteArray escaped(const QByteArray &literal)
{
    QByteArray out;
    out.reserve(literal.size() * 2);
    for (char c : literal) {
        const uchar u = uchar(c);
        if (u < 0x80 && !std::isalnum(u))
            out.append('\\');
        out.append(c);
    }
    return out;
}

} // namespace

ContentMatcher::ContentMatcher() = default;
ContentMatcher::~ContentMatcher() = default;

bool ContentMatcher::set(const SearchQuery &query, QString *error)
{
    m_literal.clear();
    m_regex.reset();
    const QByteArray text = query.text.toUtf8();
    if (!query.textIsRegex && query.textCaseSensitive && !query.wholeWord) {
        m_literal = text;
        return true;
    }
    uint32_t options = 0;
    if (!query.textCaseSensitive)
        options |= PCRE2_CASELESS;
    // MULTILINE: '^' and '$' stand at every line's ends, as a line-by-line search has them.
    if (query.textIsRegex || query.wholeWord)
        options |= PCRE2_MULTILINE;
    QByteArray pattern;
    if (query.wholeWord) {
        // A word is a match with no word character right before or after it; unlike \b this
        // also holds for a text that starts or ends with punctuation.
        pattern = "(?<!\\w)(?:" + (query.textIsRegex ? text : escaped(text)) + ")(?!\\w)";
    } else if (query.textIsRegex) {
        pattern = text;
    } else {
        pattern = text;
        options |= PCRE2_LITERAL;
    }
    m_regex.reset(new Pcre2Regex);
    return m_regex->compile(pattern, options, error);
}

bool ContentMatcher::matches(const char *data, size_t size) const
{
    if (m_regex)
        return m_regex->search(data, size);
    if (m_literal.isEmpty())
        return true;
    return memmem(data, size, m_literal.constData(), size_t(m_literal.size())) != nullptr;
}
