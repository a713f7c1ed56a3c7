// UnwritableFolder: while it lives, a folder the program writes into cannot be written. "read-only"
// takes the write permission of the folder away and opens its parent to every account, which stops
// an ordinary account (see OrdinaryFileAccess); "file" moves the folder aside and puts a regular
// file in its place, which stops root too. The folder is put back as it was.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

class UnwritableFolder
{
public:
    UnwritableFolder(const QString& folder, const QString& how)
        : folder(folder)
        , parent(QFileInfo(folder).absolutePath())
        , aside(folder + QStringLiteral(".aside"))
        , asFile(how == QLatin1String("file"))
        , parentPermissions(QFile::permissions(parent))
    {
        QDir().mkpath(folder);
        folderPermissions = QFile::permissions(folder);
        if (asFile) {
            made = QDir().rename(folder, aside) && writeFile();
            return;
        }
        made = QFile::setPermissions(folder, kReadableByAll)
               && QFile::setPermissions(parent, parentPermissions | kReadableByAll);
    }

    ~UnwritableFolder()
    {
        if (asFile) {
            QFile::remove(folder);
            QDir().rename(aside, folder);
            return;
        }
        QFile::setPermissions(folder, folderPermissions);
        QFile::setPermissions(parent, parentPermissions);
    }

    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool isMade() const { return made; }

    // Read and search for every account, write for none.
    static constexpr QFileDevice::Permissions kReadableByAll = QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                                | QFileDevice::ReadOther | QFileDevice::ExeOther;

private:
    bool writeFile()
    {
        QFile file(folder);
        return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
    }

    QString folder;
    QString parent;
    QString aside;
    bool asFile;
    QFileDevice::Permissions parentPermissions;
    QFileDevice::Permissions folderPermissions;
    bool made = false;
};
