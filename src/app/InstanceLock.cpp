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
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (lockFile.tryLock(0))
        return true;
    return lockFile.error() != QLockFile::LockFailedError;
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
