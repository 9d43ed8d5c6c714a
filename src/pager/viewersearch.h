// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VIEWERSEARCH_H
#define VIEWERSEARCH_H

#include <atomic>

#include <QByteArray>
#include <QObject>
#include <QString>

class QThread;

// Finds text, bytes or a line in a file on a worker thread, reading kChunkBytes at a time with
// enough overlap that a match across two chunks is still found. Literal text is encoded in the
// file's encoding and looked for as bytes; case-blind, whole-word and regular-expression
// searches run PCRE2 on the bytes (UTF-8 and the single-byte encodings) or QRegularExpression
// on the decoded text (UTF-16). A regular-expression match is at most kRegexSpan bytes long.
class ViewerSearch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kChunkBytes = 4 * 1024 * 1024;
    static constexpr int kRegexSpan = 4096;

    enum Kind { Text, Hex, Line };
    struct Query
    {
        Kind kind = Text;
        QString pattern; // the text, the hex digits, or the line number
        QByteArray encoding = "UTF-8";
        bool caseSensitive = false;
        bool wholeWord = false;
        bool regex = false;
        bool backwards = false;
    };
    struct Match
    {
        qint64 offset = -1; // -1: not found
        qint64 length = 0;
        QString error;
    };

    explicit ViewerSearch(QObject *parent = nullptr);
    ~ViewerSearch() override;

    // Forwards: the first match at or after from; backwards: the last one that starts before.
    // For a line, from is ignored and the match is the line's first byte.
    void start(int fd, qint64 size, const Query &query, qint64 from);
    void cancel();
    bool isRunning() const;
    // Bytes looked at so far, for a progress display.
    qint64 progress() const { return iProgress.load(); }

    // The search itself, on the calling thread; stop is polled between chunks.
    static Match find(int fd, qint64 size, const Query &query, qint64 from,
                      const std::atomic<bool> &stop, std::atomic<qint64> &progress);

signals:
    void finished(const ViewerSearch::Match &match);

private:
    QThread *pThread = nullptr;
    std::atomic<bool> bStop{false};
    std::atomic<qint64> iProgress{0};
};

Q_DECLARE_METATYPE(ViewerSearch::Match)

#endif
