// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef CONTENTMATCHER_H
#define CONTENTMATCHER_H

#include <cstddef>
#include <memory>

#include <QByteArray>
#include <QString>

class Pcre2Regex;
class SearchQuery;

// Whether a piece of a file holds the text of a query: a plain byte search for a literal in its
// own case, PCRE2 for the rest (a regular expression, another case, whole words). Each thread
// keeps its own: the regular expression's match state is inside.
class ContentMatcher
{
public:
    ContentMatcher();
    ~ContentMatcher();
    ContentMatcher(const ContentMatcher &) = delete;
    ContentMatcher &operator=(const ContentMatcher &) = delete;

    // False, with the reason in *error, when the query's regular expression does not compile.
    bool set(const SearchQuery &query, QString *error = nullptr);
    bool matches(const char *data, size_t size) const;

private:
    QByteArray m_literal;
    std::unique_ptr<Pcre2Regex> m_regex;
};

#endif
