// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef NAMEBYTES_H
#define NAMEBYTES_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QUrl;

// A name or path on Linux is bytes, not text: an old archive or a camera gives names in
// Latin-1, and two names that look alike are two files. Everything that acts on a file keeps
// its bytes; text is made from them only to be shown, and never turned back into a path.
class NameBytes
{
public:
    // The bytes as text to show: UTF-8 decoded, each byte that is not part of valid UTF-8
    // written as \xE9, so that no two different names show the same replacement character. A
    // backslash that would read as such an escape is doubled ("\\x41" for the four characters
    // \x41), so that fromShown() gives the bytes back.
    static QString display(const QByteArray &bytes);
    static QString display(const char *bytes, int size);
    static QStringList display(const QList<QByteArray> &list);
    // What the user typed (a new name), as the bytes of a name.
    static QByteArray fromText(const QString &text);
    // A path as display() showed it (a folder the panel shows, its path bar, a destination
    // filled in from it), as its bytes again; plain text comes out as UTF-8.
    static QByteArray fromShown(const QString &text);
    static QList<QByteArray> fromText(const QStringList &texts);
    static QByteArray join(const QByteArray &dir, const QByteArray &name);
    // As QDir::cleanPath does for text, without ever decoding the bytes.
    static QByteArray cleanPath(const QByteArray &path);
    // Everything after the last slash; the whole path when there is none.
    static QByteArray fileName(const QByteArray &path);
    // The folder above path: "/" for a top-level name.
    static QByteArray parentOf(const QByteArray &path);
    // A file URL whose path percent-encodes the bytes, so that it names the same file when
    // read back.
    static QUrl toUrl(const QByteArray &path);
    // The bytes of a local file URL's path; empty for any other URL.
    static QByteArray fromUrl(const QUrl &url);
};

#endif
