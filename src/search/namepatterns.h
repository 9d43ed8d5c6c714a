// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef NAMEPATTERNS_H
#define NAMEPATTERNS_H

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

// A list of name patterns ("*.txt;*.md") or one regular expression, matched against the raw
// bytes of a name. Each thread keeps its own: a compiled regular expression keeps its match
// state inside.
class NamePatterns
{
public:
    NamePatterns();
    ~NamePatterns();
    NamePatterns(const NamePatterns &) = delete;
    NamePatterns &operator=(const NamePatterns &) = delete;

    // False, with the reason in *error, when a regular expression does not compile.
    bool set(const QString &text, bool regex, bool caseSensitive, QString *error = nullptr);
    // True when nothing was given: every name matches.
    bool isEmpty() const { return m_globs.isEmpty() && !m_regex; }
    bool matches(const char *name, size_t size) const;

private:
    bool globMatches(const QByteArray &glob, const char *name, size_t size) const;

    QList<QByteArray> m_globs;
    bool m_fold = false;
    // A folded non-ASCII pattern needs the name folded the same way (Unicode case folding).
    bool m_foldUnicode = false;
    struct Regex;
    std::unique_ptr<Regex> m_regex;
};

#endif
