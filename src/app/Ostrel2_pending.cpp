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

void Ostrel2::openSettings()
{
    notAvailableYet(QStringLiteral("Loading a settings file"));
}

void Ostrel2::openSettingsFile(QString filename)
{
    notAvailableYet(QStringLiteral("Replaying the settings file ") + filename);
}

void Ostrel2::saveAsSettings()
{
    recordSettingsAction->setChecked(false);
    notAvailableYet(QStringLiteral("Recording a settings file"));
}
