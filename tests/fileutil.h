#ifndef FILEUTIL_H
#define FILEUTIL_H

// The file helpers of the shared fixture, on QtCore alone, so that tests of the file-system code
// can use them without the widgets.

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testutil {

inline bool writeFile(const QString &path, const QByteArray &bytes, int mode = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    f.close();
    return mode < 0 || ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace testutil

#endif
