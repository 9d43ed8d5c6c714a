// SPDX-License-Identifier: GPL-2.0-or-later
#include <QFileInfo>

#include "aglobal.h"

namespace {

// Formats values as display text and cuts strings into fields. The functions keep no state, and
// only xs_splitCommand builds on another, calling xs_tok until its text is used up.
const char *const sizes[] = {"EB", "PB", "TB", "GB", "MB", "KB", " Bytes"};

} // namespace

// Cuts the first field off text in place, so repeated calls walk through it. Without a delimiter
// the rest is returned untrimmed and text becomes empty.
QString xs_tok(QString &text, const QString &delimiter)
{
    const int p = text.indexOf(delimiter);
    if (p < 0) {
        QString whole = text;
        text.clear();
        return whole;
    }
    const QString field = text.left(p).trimmed();
    text = text.mid(p + delimiter.length()).trimmed();
    return field;
}

QString FormatBytes(const qint64 &bytes)
{
    int unit = -1;
    qint64 divisor = 0;
    for (int i = 0; i < 7; ++i) {
        // The shift runs from 60 bits down to 0, so the first divisor that fits is the largest;
        // zero and negative counts fit none.
        const qint64 d = qint64(1) << (10 * (6 - i));
        if (d <= bytes) {
            unit = i;
            divisor = d;
            break;
        }
    }
    if (unit < 0)
        return QStringLiteral("0 Bytes");
    if (bytes % divisor == 0)
        return QStringLiteral("%1%2").arg(bytes / divisor).arg(QLatin1String(sizes[unit]));
    const float quotient = float(bytes) / float(divisor);
    // Exact multiples have returned above: 2048 gives "2KB", while 1536 gives "1.50KB".
    const int decimals = quotient < 10 ? 2 : (quotient < 100 ? 1 : 0);
    return QString::number(double(quotient), 'f', decimals) + QLatin1String(sizes[unit]);
}

QString xs_UpOneLevel(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // "/usr" leaves an empty string here, which becomes "/".
    const QString parent = slash < 0 ? path : path.left(slash);
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

QString xs_formatPermisions(const QFileInfo &file)
{
    // The owner flags are the file's own mode bits; the "user" flags would describe what the
    // current user may do, which for root is nearly everything.
    struct Bit
    {
        QFile::Permission flag;
        int value;
    };
    // Octal digits written as decimal numbers, so mode 0644 sums 400 + 200 + 40 + 4 to 644.
    static const Bit bits[] = {
        {QFile::ReadOwner, 400}, {QFile::WriteOwner, 200}, {QFile::ExeOwner, 100},
        {QFile::ReadGroup, 40},  {QFile::WriteGroup, 20},  {QFile::ExeGroup, 10},
        {QFile::ReadOther, 4},   {QFile::WriteOther, 2},   {QFile::ExeOther, 1},
    };
    const QFile::Permissions permissions = file.permissions();
    int sum = 0;
    for (const Bit &bit : bits) {
        if (permissions & bit.flag)
            sum += bit.value;
    }
    return QStringLiteral("%1").arg(sum, 3, 10, QLatin1Char('0'));
}

QStringList xs_splitCommand(const QString &commandLine)
{
    QString rest = commandLine;
    QStringList words{xs_tok(rest, QStringLiteral(" "))};
    // xs_tok trims what remains, so several spaces between two words add no empty word. Quotes
    // have no special meaning.
    while (!rest.isEmpty())
        words << xs_tok(rest, QStringLiteral(" "));
    return words;
}
