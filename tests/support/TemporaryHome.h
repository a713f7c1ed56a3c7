// useTemporaryHome: one temporary home folder for a whole test run, so the main window's live
// configuration, log and lock never touch the real home folder.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// The resource list lives in the core library; its initialiser must be declared outside any namespace.
inline void initOstrel2Resources()
{
    Q_INIT_RESOURCE(resources);
}

namespace testsupport {

// Points HOME and the XDG folders into one temporary folder, names the application as the program
// does (its log lives under that name) and registers the program's resources. Idempotent; returns
// the folder.
inline QString useTemporaryHome()
{
    static QTemporaryDir home;
    static bool prepared = false;
    if (!prepared) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Ostrel2"));
        initOstrel2Resources();
        prepared = true;
    }
    return home.path();
}

} // namespace testsupport
