// The tests' named-pipe guard itself: once its bound has passed, every open() that waits on the
// pipe returns, one after the other, until the guard ends; it says whether it had to fire.
#include "NamedPipeGuard.h"
#include "TestRunner.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens the pipe as code under test would, waiting for the other end; the descriptor, or -1.
int openWaiting(const NamedPipeGuard& guard, int flags)
{
    return ::open(QFile::encodeName(guard.path()).constData(), flags);
}

} // namespace

class NamedPipeGuardTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void anUntouchedPipeDoesNotFire()
    {
        NamedPipeGuard guard(dir.filePath(QStringLiteral("untouched")));
        QVERIFY(guard.isMade());
        QVERIFY(!guard.end());
    }

    // Readers meet the end of the data; a writer's lines go into the pipe.
    void everyWaitingOpenIsReleased()
    {
        NamedPipeGuard guard(dir.filePath(QStringLiteral("waited-on")), std::chrono::seconds(1));
        QVERIFY(guard.isMade());
        for (int round = 0; round < 3; ++round) {
            const int reader = openWaiting(guard, O_RDONLY);
            QVERIFY2(reader >= 0, qPrintable(QString::number(round)));
            char byte = 0;
            QCOMPARE(::read(reader, &byte, 1), ssize_t(0));
            ::close(reader);
        }
        const int writer = openWaiting(guard, O_WRONLY);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, "line\n", 5), ssize_t(5));
        ::close(writer);
        QVERIFY(guard.end());
        QVERIFY(guard.end());
    }
};

OSTREL2_TEST_CLASS(NamedPipeGuardTest)
#include "NamedPipeGuardTest.moc"
