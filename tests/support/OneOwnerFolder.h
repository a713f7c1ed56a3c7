// OneOwnerFolder: while it lives, a folder of a FAT file system that shows every file in it as one
// given account's, whoever made it, as FAT and exFAT do when mounted with uid= (a home folder on a
// memory card, say); open to every account. A small image is made with mkfs.fat and mounted through
// the kernel's driver (a loop device) or, where the kernel has none, through fusefat; it is
// unmounted as the folder goes, which frees the loop device too. Mounting takes root: where it
// cannot be done, whyNotMounted() says why.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

class OneOwnerFolder
{
public:
    explicit OneOwnerFolder(uid_t shownOwner)
    {
        if (::geteuid() != 0) {
            problem = QStringLiteral("only root can mount a file system");
            return;
        }
        const QString makeFat = findTool(QStringLiteral("mkfs.fat"));
        if (makeFat.isEmpty()) {
            problem = QStringLiteral("mkfs.fat (dosfstools) is not installed");
            return;
        }
        if (!QFile::setPermissions(top.path(), kReachableByAll) || !QDir().mkpath(path())
            || !run(makeFat, {QStringLiteral("-C"), image(), QStringLiteral("4096")})) {
            problem = QStringLiteral("no FAT image can be made here: ") + toolError;
            return;
        }
        const QString owner = QString::number(shownOwner);
        const QString shownAs = QStringLiteral("uid=%1,gid=%1,umask=000").arg(owner);
        mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("vfat"), QStringLiteral("-o"),
                                                QStringLiteral("loop,") + shownAs, image(), path()});
        if (mounted)
            return;
        const QString kernelError = toolError;
        const QString fuseFat = findTool(QStringLiteral("fusefat"));
        const QString fuseOptions = QStringLiteral("rw+,allow_other,") + shownAs;
        mounted = !fuseFat.isEmpty() && run(fuseFat, {QStringLiteral("-o"), fuseOptions, image(), path()});
        if (!mounted)
            problem = QStringLiteral("a FAT image cannot be mounted here: mount: %1; fusefat: %2")
                          .arg(kernelError, fuseFat.isEmpty() ? QStringLiteral("not installed") : toolError);
    }

    // A lazy unmount, should a file still be open in it, still leaves no mount behind.
    ~OneOwnerFolder()
    {
        if (!mounted)
            return;
        const QByteArray mountPoint = QFile::encodeName(path());
        if (::umount2(mountPoint.constData(), 0) != 0)
            ::umount2(mountPoint.constData(), MNT_DETACH);
    }

    OneOwnerFolder(const OneOwnerFolder&) = delete;
    OneOwnerFolder& operator=(const OneOwnerFolder&) = delete;

    bool isMounted() const { return mounted; }
    QString whyNotMounted() const { return problem; }
    QString path() const { return top.path() + QStringLiteral("/folder"); }

private:
    static constexpr QFileDevice::Permissions kReachableByAll =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

    // Root's tools are in the system folders, which an account's search path may leave out.
    static QString findTool(const QString& name)
    {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }

    QString image() const { return top.path() + QStringLiteral("/fat.img"); }

    bool run(const QString& tool, const QStringList& arguments)
    {
        QProcess process;
        process.start(tool, arguments);
        if (!process.waitForFinished(60000)) {
            toolError = process.errorString();
            process.kill();
            process.waitForFinished();
            return false;
        }
        toolError = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir top;
    bool mounted = false;
    QString problem;
    QString toolError;
};
