// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VIEWERVIEW_H
#define VIEWERVIEW_H

#include <QAbstractScrollArea>
#include <QVector>

#include "syntaxcolours.h"
#include "textpager.h"

class FileWindow;

// Shows the part of a file that fits on screen, as text rows or as hex rows of 16 bytes. Where
// it is is a byte offset, the top row's first byte; the vertical scroll bar maps the file's
// bytes, so nothing has to be counted before the first page shows.
class ViewerView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum Mode { TextMode, HexMode };
    static constexpr int kHexBytes = 16;
    static constexpr int kMaxCopyBytes = 16 * 1024 * 1024;

    explicit ViewerView(const FileWindow *window, QWidget *parent = nullptr);

    // A new file in the window: back to its start, nothing selected.
    void reset();
    // The file grew or shrank.
    void fileChanged();

    void setMode(Mode mode);
    Mode mode() const { return eMode; }
    void setEncoding(const QByteArray &name);
    QByteArray encoding() const { return pager.encoding(); }
    void setWrap(bool wrap);
    bool wrap() const { return bWrap; }
    void setLineNumbers(bool shown);
    bool lineNumbers() const { return bNumbers; }
    // Syntax colours for the file of this name, when it has a syntax and is small enough.
    void setFileName(const QString &name);
    void setColours(bool shown);
    bool colours() const { return bColours; }
    // The syntax the text is coloured as, empty when it is not coloured.
    QString syntaxName() const;
    // The colour a shown character is drawn in.
    QColor colourAt(int row, int column) const;

    qint64 topOffset() const { return iTop; }
    // The row holding offset becomes the top row.
    void scrollToOffset(qint64 offset);
    void goHome();
    void goEnd();
    bool atEnd() const;

    // Selects [offset, offset + length) and brings it on screen.
    void select(qint64 offset, qint64 length);
    qint64 selectionStart() const;
    qint64 selectionEnd() const;
    QString selectedText() const;
    void copySelection() const;

    // The rows on screen as they read.
    QStringList visibleRows() const;
    qint64 topLineNumber() const;

signals:
    void positionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutRows();
    void setTop(qint64 offset);
    void scrollRows(int delta);
    void updateScrollBars();
    void barMoved(int value);
    int rowCount() const;
    int columnCount() const;
    int gutterWidth() const;
    QString hexRow(qint64 offset) const;
    const SyntaxColours::Span *spanAt(qint64 offset) const;
    void paintTextRow(QPainter &p, const TextPager::Row &row, int y) const;
    qint64 offsetAt(const QPoint &pos) const;
    qint64 hexTopFor(qint64 offset) const;

    const FileWindow *pWindow;
    TextPager pager;
    SyntaxColours syntax;
    QString sFileName;
    bool bColours = true;
    QVector<SyntaxColours::Span> spans;
    Mode eMode = TextMode;
    bool bWrap = false;
    bool bNumbers = false;
    qint64 iTop = 0;
    int iColumn = 0;
    qint64 iAnchor = -1;
    qint64 iCursor = -1;
    bool bSettingBars = false;
    QVector<TextPager::Row> rows;
    qint64 iFirstLine = 0;
};

#endif
