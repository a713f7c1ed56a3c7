// Ostrel2: the live configuration and the parameter-change service the window holds, and the
// built-in common parameter maps it starts from.
#include "Ostrel2.h"

#include "PlainText.h"
#include "config/ConfigurationFormat.h"
#include "config/DefaultParameters.h"
#include "logPanel.h"

// Problems found while the live configuration opens come back through reportConfigurationProblem,
// which queues them while no log pane exists.
void Ostrel2::createLiveConfiguration()
{
    liveConfig = std::make_unique<LiveConfiguration>(
        ConfigurationFormat::defaultLiveConfigPath(),
        [this](const QString& message) { reportConfigurationProblem(message); });
    // The path kept is the one the configuration reports, not the default path it was asked to
    // open.
    liveConfigPath = liveConfig->path();
}

void Ostrel2::createParameterChangeService()
{
    parameterChanges = std::make_unique<ParameterChangeService>(
        *liveConfig,
        [this](const QString& operation, const QString& path, const QString& logValue, const QString& deviceName,
               int result) { logPane->addLog(operation, path, logValue, deviceName, result); },
        [this]() { return scriptRecording ? scriptRecorder.get() : nullptr; });
    // Problems queued before this point are logged here, and the list is cleared so that none is
    // logged twice.
    for (const QString& problem : qAsConst(configurationProblems))
        logMessage(problem, false);
    if (!configurationProblems.isEmpty())
        warnOfConfigurationInMemory(configurationProblems.last());
    configurationProblems.clear();
}

void Ostrel2::reportConfigurationProblem(const QString& message)
{
    if (logPane) {
        logMessage(message, false);
        warnOfConfigurationInMemory(message);
    } else {
        // Kept for createParameterChangeService to log and warn about later.
        configurationProblems.append(message);
    }
}

// A configuration that no file holds any more is lost at exit unless the user saves it.
void Ostrel2::warnOfConfigurationInMemory(const QString& message)
{
    if (liveConfig && liveConfig->inMemoryOnly())
        PlainText::box(QMessageBox::Warning, this, QStringLiteral("Configuration"), message);
}

void Ostrel2::fillDefaultParameters()
{
    DefaultParameters::fillSecondGeneration(commonGlobal, commonChannels, commonVga);
    DefaultParameters::fillFirstGeneration(common1Global, common1Channels, common1Groups);
}

void Ostrel2::recordParameterChange(const QString& operation, const QString& deviceName, const QString& path,
                                    const QString& logValue, const QString& value, int result)
{
    // A "CMD" path is passed on as given; every other path goes through recordedSpelling for the
    // device first.
    const bool command = operation == QLatin1String("CMD");
    parameterChanges->recordParameterChange(operation, deviceName, command ? path : recordedSpelling(deviceName, path),
                                            logValue, value, result);
}

QString Ostrel2::readConfigValue(const QString& group, const QString& key) const
{
    return liveConfig->value(group, key);
}
