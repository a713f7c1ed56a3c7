// SecondName: a file kept elsewhere (in a folder of its own, writable by every account) that is
// given the name of one of the program's own files as a second name, as a user may do to keep an
// earlier log. Afterwards it tells whether the kept file stayed as it was, and whether the
// program's file at the name is a new file of one name or the kept file left as it is. The name is
// removed as the fixture goes.
#pragma once

#include "FileIdentity.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class SecondName
{
public:
    SecondName(const QString& place, const QString& keptName, const QByteArray& earlier)
        : place(place)
        , kept(elsewhere.filePath(keptName))
        , earlier(earlier)
    {
        const QFileDevice::Permissions openToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QFile file(kept);
        made = file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size();
        file.close();
        made = made && QFile::setPermissions(elsewhere.path(), openToAll | QFileDevice::ExeOwner
                                                                   | QFileDevice::ExeGroup | QFileDevice::ExeOther)
               && QFile::setPermissions(kept, openToAll);
        QFile::remove(place);
        made = made && QDir().mkpath(QFileInfo(place).path()) && FileIdentity::link(kept, place);
        before = FileIdentity::of(kept);
    }

    ~SecondName() { QFile::remove(place); }

    SecondName(const SecondName&) = delete;
    SecondName& operator=(const SecondName&) = delete;

    bool isMade() const { return made; }

    // The kept file holds what it held, as the same file, and the program's file at the name is
    // either a new file of one name holding own (replaced) or the kept file left as it is.
    void verifyReplacedBy(const QByteArray& own) const
    {
        verifyKept();
        if (QTest::currentTestFailed())
            return;
        const FileIdentity now = FileIdentity::of(place);
        QVERIFY(now.inode != before.inode);
        QCOMPARE(now.names, nlink_t(1));
        QCOMPARE(FileIdentity::of(kept).names, nlink_t(1));
        QCOMPARE(readAll(place), own);
    }

    void verifyLeftAsItIs() const
    {
        verifyKept();
        if (QTest::currentTestFailed())
            return;
        const FileIdentity now = FileIdentity::of(place);
        QCOMPARE(now.inode, before.inode);
        QCOMPARE(now.names, nlink_t(2));
    }

private:
    void verifyKept() const
    {
        QCOMPARE(readAll(kept), earlier);
        QCOMPARE(FileIdentity::of(kept).inode, before.inode);
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir elsewhere;
    QString place;
    QString kept;
    QByteArray earlier;
    FileIdentity before;
    bool made = false;
};
