// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary text to the launcher's command-line splitter and checks what must hold for
// every input: there is always a program word, no word keeps a space, and the argument words are
// never empty or padded with white space.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QString>
#include <QStringList>

#include "aglobal.h"

namespace {

void require(bool condition, const char *what, const QString &input)
{
    if (condition)
        return;
    std::fprintf(stderr, "xs_splitCommand: %s for input \"%s\"\n", what, qPrintable(input));
    std::abort();
}

// True when the only white space in the text is the plain space, so that the splitter must agree
// with a plain split at spaces.
bool onlyPlainSpaces(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// The words a split at runs of spaces gives; a line that starts with a space, or holds nothing
// but spaces, has an empty program word in front.
QStringList plainSplit(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || text.startsWith(QLatin1Char(' ')))
        words.prepend(QString());
    return words;
}

void checkWords(const QString &input, const QStringList &words)
{
    require(!words.isEmpty(), "no program word", input);
    for (const QString &word : words)
        require(!word.contains(QLatin1Char(' ')), "a word holds a space", input);
    for (int i = 1; i < words.size(); ++i) {
        require(!words.at(i).isEmpty(), "an empty argument", input);
        require(words.at(i) == words.at(i).trimmed(), "an argument with white space around it",
                input);
    }
    if (!input.contains(QLatin1Char(' ')))
        require(words == QStringList{input}, "a line without spaces was changed", input);
    if (onlyPlainSpaces(input))
        require(words == plainSplit(input), "differs from a split at spaces", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    checkWords(input, xs_splitCommand(input));
    return 0;
}
