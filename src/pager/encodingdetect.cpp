// SPDX-License-Identifier: GPL-2.0-or-later
#include "encodingdetect.h"

#include <uchardet.h>

#include <QTextCodec>

namespace {

// uchardet's names that Qt spells differently, or knows only under another alias.
QByteArray qtName(const QByteArray &name)
{
    const QByteArray upper = name.toUpper();
    // ASCII text reads the same as UTF-8, and an empty name means the detector reached no verdict;
    // both become UTF-8.
    if (upper.isEmpty() || upper == "ASCII")
        return QByteArrayLiteral("UTF-8");
    if (upper == "MAC-CYRILLIC")
        return QByteArrayLiteral("x-mac-cyrillic");
    QTextCodec *codec = QTextCodec::codecForName(upper);
    // The codec's own name replaces whichever alias was found, and a name Qt has no codec for
    // falls back to UTF-8.
    return codec ? codec->name() : QByteArrayLiteral("UTF-8");
}

} // namespace

QByteArray EncodingDetect::detect(const QByteArray &sample)
{
    if (sample.startsWith("\xEF\xBB\xBF"))
        return QByteArrayLiteral("UTF-8");
    if (sample.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("UTF-16LE");
    if (sample.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("UTF-16BE");
    uchardet_t detector = uchardet_new();
    if (!detector)
        return QByteArrayLiteral("UTF-8");
    uchardet_handle_data(detector, sample.constData(), size_t(sample.size()));
    // Ends the input, so that the detector settles on a result before it is asked for one.
    uchardet_data_end(detector);
    // The returned characters belong to the detector, so they are copied into a QByteArray before
    // it is deleted.
    const QByteArray found = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return qtName(found);
}

QList<QByteArray> EncodingDetect::choices()
{
    return {"UTF-8",       "UTF-16LE",     "UTF-16BE",     "ISO-8859-1",   "windows-1252",
            "ISO-8859-15", "ISO-8859-2",   "windows-1250", "windows-1251", "KOI8-R",
            "KOI8-U",      "IBM866",       "ISO-8859-5",   "ISO-8859-7",   "windows-1253",
            "ISO-8859-9",  "windows-1254", "Shift_JIS",    "EUC-JP",       "GB18030",
            "Big5",        "EUC-KR"};
}
