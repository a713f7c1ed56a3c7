// InstanceLock: a lock file beside the live configuration.
#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>

InstanceLock::InstanceLock(const QString& path)
    : path(path)
    , lockFile(path)
{
}

QString InstanceLock::defaultPath()
{
    return QDir::homePath() + QStringLiteral("/Ostrel2/Ostrel2.lock");
}

bool InstanceLock::acquire()
{
    lockProblem.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (lockFile.tryLock(0))
        return true;
    if (lockFile.error() == QLockFile::LockFailedError)
        return false;
    lockProblem = QStringLiteral("The lock file %1 cannot be created: a second copy of Ostrel2 started now would "
                                 "not be kept from deleting this copy's live configuration and log.")
                      .arg(QDir::toNativeSeparators(path));
    return true;
}

QString InstanceLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lockFile.getLockInfo(&pid, &host, &application))
        return QString();
    return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}
