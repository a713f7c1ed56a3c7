// Ostrel2: entry points whose work is not built yet. Each is wired to its action, button or timer,
// does nothing to the boards or files, and says in the log that it is not available yet; a checkable
// action is set back so it shows no state the program does not have. The code that builds one of
// these moves it into a file of its own concern.
#include "Ostrel2.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>

void Ostrel2::notAvailableYet(const QString& what)
{
    logMessage(what + QStringLiteral(" is not available yet"), false);
}

void Ostrel2::load()
{
    notAvailableYet(QStringLiteral("Loading a configuration"));
}

void Ostrel2::save()
{
    notAvailableYet(QStringLiteral("Saving the configuration"));
}

void Ostrel2::saveAs()
{
    notAvailableYet(QStringLiteral("Saving the configuration"));
}

void Ostrel2::saveConfigFile(bool)
{
    notAvailableYet(QStringLiteral("Saving the configuration"));
}

void Ostrel2::loadFile(QString filename, bool)
{
    notAvailableYet(QStringLiteral("Loading the configuration file ") + filename);
}

void Ostrel2::loadStartupDefaultConfig()
{
    // Only a default configuration that was asked for is worth a line.
    if (QFile::exists(QDir::homePath() + QStringLiteral("/.fOInfo")))
        notAvailableYet(QStringLiteral("Loading the default configuration"));
}

void Ostrel2::offerLastDeviceConfig(QString serial)
{
    // Only a board that has a last configuration is worth a line.
    if (QFile::exists(QDir::homePath() + QStringLiteral("/Ostrel2/OT2_") + serial + QStringLiteral(".oconf")))
        notAvailableYet(QStringLiteral("Loading the last configuration of this device"));
}

void Ostrel2::DefaultLoadEnable(bool)
{
    updatingWidgets = true;
    defaultConfigCheck->setChecked(false);
    updatingWidgets = false;
    notAvailableYet(QStringLiteral("Choosing a default configuration"));
}
