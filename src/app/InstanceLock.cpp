// InstanceLock: a lock file beside the live configuration. The lock file's own view of a failure
// is not trusted alone: only a holder that the file names and that still runs here refuses the start.
#include "InstanceLock.h"

#include "config/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <limits>

#include <signal.h>

namespace {

// A process of any account: kill() of another account's process fails with EPERM, not ESRCH.
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString holderText(qint64 pid, const QString& host)
{
    return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}

} // namespace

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
    lockHolder.clear();
    lockProblem.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The lock file reads what is in its place: a named pipe there would hold the start for good.
    const QString notRegular = RegularFile::problem(path);
    if (!notRegular.isEmpty())
        return goOnWithout(QStringLiteral("it is ") + notRegular);
    if (lockFile.tryLock(0))
        return true;
    const Owner owner = lockOwner();
    if (runsOnThisComputer(owner)) {
        lockHolder = holderText(owner.pid, owner.host);
        return false;
    }
    return goOnWithout(whyNotTaken(owner));
}

bool InstanceLock::goOnWithout(const QString& reason)
{
    lockProblem = QStringLiteral("The lock file %1 cannot be used: %2. A second copy of Ostrel2 started now "
                                 "would not be kept from deleting this copy's live configuration and log.")
                      .arg(QDir::toNativeSeparators(path), reason);
    return true;
}

InstanceLock::Owner InstanceLock::lockOwner() const
{
    Owner owner;
    QString application;
    owner.known = lockFile.getLockInfo(&owner.pid, &owner.host, &application) && owner.pid > 0;
    return owner;
}

// A lock written without a host name is taken for one of this computer, as the lock file does.
bool InstanceLock::runsOnThisComputer(const Owner& owner)
{
    const bool here = owner.host.isEmpty() || owner.host == QSysInfo::machineHostName();
    return owner.known && here && processRuns(owner.pid);
}

QString InstanceLock::whyNotTaken(const Owner& owner) const
{
    if (owner.known && !owner.host.isEmpty() && owner.host != QSysInfo::machineHostName())
        return QStringLiteral("it names %1, which cannot be checked from this computer")
            .arg(holderText(owner.pid, owner.host));
    if (owner.known)
        return QStringLiteral("it was left by %1, which no longer runs, and it cannot be removed")
            .arg(holderText(owner.pid, owner.host));
    if (!QFileInfo::exists(path))
        return QStringLiteral("it cannot be created");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    return QStringLiteral("it does not name the program that holds it");
}
