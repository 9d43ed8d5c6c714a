// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ENCODINGDETECT_H
#define ENCODINGDETECT_H

#include <QByteArray>
#include <QList>

// Which encoding a text is in, guessed from a sample of its bytes: a byte order mark decides at
// once, otherwise uchardet's statistics do. Names are the QTextCodec names the viewer decodes
// with, and the menu offers the same list.
class EncodingDetect
{
public:
    static constexpr int kSampleBytes = 64 * 1024;

    static QByteArray detect(const QByteArray &sample);
    static QList<QByteArray> choices();
};

#endif
