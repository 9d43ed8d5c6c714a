// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TEXTPAGER_H
#define TEXTPAGER_H

#include <QByteArray>
#include <QString>
#include <QVector>

class FileWindow;
class QTextCodec;

// Splits a file into the rows a text view shows, working only from the bytes around the offset
// asked about: a row ends after a newline, after the given number of columns when wrapping, and
// at every multiple of kMaxRowBytes in any case, so that a line of any length costs no more than
// one row's bytes. Going back a row reads at most kMaxRowBytes before it; nothing counts the
// lines up front. Line numbers are counted from the nearest offset already numbered, and only when
// that is close enough to be quick.
class TextPager
{
public:
    static constexpr int kMaxRowBytes = 16 * 1024;
    static constexpr qint64 kMaxLineCount = 16 * 1024 * 1024;
    static constexpr int kTabWidth = 8;

    struct Row
    {
        qint64 start = 0;
        qint64 end = 0; // where the next row starts
        bool endsLine = false;
        QString text;            // as shown: tabs expanded, control characters as dots, no newline
        QVector<qint64> offsets; // the byte offset of each shown character, and one past the last
    };

    explicit TextPager(const FileWindow *window);

    void setEncoding(const QByteArray &name);
    QByteArray encoding() const { return sEncoding; }
    int unitBytes() const { return iUnit; }
    // 0 cuts rows at newlines and kMaxRowBytes only; otherwise rows wrap after this many columns.
    void setWrapColumns(int columns) { iWrap = columns; }
    int wrapColumns() const { return iWrap; }

    // The row at start, its text cut after maxColumns shown characters.
    Row row(qint64 start, int maxColumns) const;
    qint64 nextRow(qint64 start) const;
    // The start of the row that holds the byte at offset.
    qint64 rowContaining(qint64 offset) const;
    qint64 previousRow(qint64 start) const;
    // The top row of the last screenful of rows.
    qint64 lastPageTop(int rows) const;
    // Whether a line begins at offset: the start of the file, or just after a newline.
    bool startsLine(qint64 offset) const;
    // The line number (from 1) of the line offset is in, or 0 when counting it would take long.
    qint64 lineNumber(qint64 offset) const;
    // The text of [from, to), decoded; for the clipboard.
    QString text(qint64 from, qint64 to) const;
    qint64 alignDown(qint64 offset) const { return offset - offset % iUnit; }

private:
    qint64 segmentStart(qint64 boundary) const;
    int newlineIn(const QByteArray &bytes, int limit) const;
    int newlineBefore(const QByteArray &bytes, int before) const;
    void decode(const QByteArray &bytes, qint64 base, int maxColumns, Row *row) const;
    qint64 countNewlines(qint64 from, qint64 to) const;

    const FileWindow *pWindow;
    QByteArray sEncoding = "UTF-8";
    QTextCodec *pCodec = nullptr;
    int iUnit = 1;
    bool bBigEndian = false;
    bool bUtf8 = true;
    int iWrap = 0;
    mutable qint64 iAnchorOffset = 0;
    mutable qint64 iAnchorLine = 1;
};

#endif
