// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SYNTAXCOLOURS_H
#define SYNTAXCOLOURS_H

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/State>

#include <QColor>
#include <QMap>
#include <QVector>

class QPalette;
class TextPager;

// Colours source files through KSyntaxHighlighting, a line at a time, for the lines on screen.
// A line's colours depend on the lines before it, so the state after each line coloured is kept
// by offset; a line far after every kept state starts afresh, which keeps a jump cheap at the
// price of a comment's colour across the jump. Only files up to kMaxFileBytes are coloured.
class SyntaxColours : public KSyntaxHighlighting::AbstractHighlighter
{
public:
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxCatchUpBytes = 256 * 1024;
    static constexpr int kMaxLineBytes = 64 * 1024;

    struct Span
    {
        qint64 from = 0; // byte offsets in the file
        qint64 to = 0;
        QColor colour;
        bool bold = false;
        bool italic = false;
    };

    explicit SyntaxColours(const TextPager *pager);

    // Chooses the syntax for a file by its name; false when there is none or it is too large.
    bool setFile(const QString &fileName, qint64 size, const QPalette &palette);
    bool isActive() const { return bActive; }
    QString syntaxName() const;
    // The coloured spans of the line that starts at lineStart; lineEnd gets where it ends.
    QVector<Span> lineSpans(qint64 lineStart, qint64 *lineEnd);

protected:
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format) override;

private:
    QString lineText(qint64 start, qint64 *end, QVector<qint64> *offsets) const;
    KSyntaxHighlighting::State stateAt(qint64 lineStart);
    void keep(qint64 lineStart, const KSyntaxHighlighting::State &state);

    const TextPager *pPager;
    bool bActive = false;
    QMap<qint64, KSyntaxHighlighting::State> states;
    const QVector<qint64> *pOffsets = nullptr;
    QVector<Span> *pSpans = nullptr;
};

#endif
