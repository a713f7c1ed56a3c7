// What a path names, from the status of the file it leads to.
#include "RegularFile.h"

#include <QFile>

#include <sys/stat.h>

RegularFile::Kind RegularFile::kindOf(const QString& path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::Missing;
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        return Kind::Regular;
    case S_IFDIR:
        return Kind::Folder;
    case S_IFIFO:
        return Kind::NamedPipe;
    case S_IFCHR:
    case S_IFBLK:
        return Kind::Device;
    case S_IFSOCK:
        return Kind::Socket;
    default:
        return Kind::Other;
    }
}

QString RegularFile::problem(const QString& path)
{
    const QString notRegular = QStringLiteral("not a regular file");
    switch (kindOf(path)) {
    case Kind::Missing:
    case Kind::Regular:
        return QString();
    case Kind::Folder:
        return notRegular + QStringLiteral(" but a folder");
    case Kind::NamedPipe:
        return notRegular + QStringLiteral(" but a named pipe");
    case Kind::Device:
        return notRegular + QStringLiteral(" but a device");
    case Kind::Socket:
        return notRegular + QStringLiteral(" but a socket");
    case Kind::Other:
        break;
    }
    return notRegular;
}
