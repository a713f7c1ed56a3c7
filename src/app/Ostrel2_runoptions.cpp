// Ostrel2: the run options and trigger settings set on behalf of the control panel, the setup
// dialog and the settings scripts (full matching, global start mode, trigger mode, trigger source,
// self-trigger mask), and the recording of settings that both board generations have under
// different parameters.
#include "Ostrel2.h"

#include "config/CommonSettingFanout.h"

#include <QMutexLocker>

// Translates the named setting into the parameters this board has for it and records each as a SET
// under the board's name with result 0. A null board records nothing, and so does a translation
// that throws, which is logged instead.
void Ostrel2::recordCommonSetting(const QString& setting, VEXADevice* board, const QString& logValue,
                                  const QString& value)
{
    if (!board)
        return;
    CommonSettingFanout::ParameterRecords records;
    try {
        records = CommonSettingFanout::translate(setting, *board, logValue, value, waveformLowerLimit());
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
        return;
    }
    for (const auto& record : qAsConst(records))
        recordParameterChange(QStringLiteral("SET"), board->name, record.path, record.logValue, record.value, 0);
}

void Ostrel2::applyCommon1ChannelMask(const QString& mask, const QString& suffix)
{
    // Spreads the mask over the first-generation channel and group maps and records each resulting
    // parameter under "COMMON1".
    const auto records = CommonSettingFanout::spreadCommon1ChannelMask(mask, suffix, common1Channels, common1Groups);
    for (const auto& record : records)
        recordParameterChange(QStringLiteral("SET"), QStringLiteral("COMMON1"), record.path, record.logValue,
                              record.value, 0);
}

void Ostrel2::setFullyMatchingEventsOnly(bool on)
{
    fullMatchingOnly = on;
    recordSwOption(QStringLiteral("FULLY_MATCHING_EVENTS_ONLY"), scriptBool(on));
}

void Ostrel2::setGlobalStartMode(const QString& mode)
{
    applyStartMode(mode);
    recordSwOption(QStringLiteral("GLOBAL_START_MODE_CHANGE"), mode);
}

// Unlike setGlobalStartMode, this records no script step. Any mode but SW_ASYNC sets outputSync to
// YES; for example, "HW_CHAIN" gives YES and "SW_ASYNC" gives NO. outputSync is written under
// outputMutex.
void Ostrel2::applyStartMode(const QString& mode)
{
    globalStartMode = mode;
    QMutexLocker lock(&outputMutex);
    outputSync = mode != QLatin1String("SW_ASYNC") ? QStringLiteral("YES") : QStringLiteral("NO");
}

void Ostrel2::applyTriggerMode(int mode)
{
    // With "ALL" selected on the panel, the step is recorded as, for example, "ALL 1". Otherwise a
    // board must be active, or nothing is recorded or set.
    const bool all = controlPane->currentDevice() == QLatin1String("ALL");
    if (!all && !activeDevice)
        return;
    const QString target = all ? QStringLiteral("ALL") : activeDevice->name;
    recordSwOption(QStringLiteral("TRIGGER_MODE_CHANGE"), target + QLatin1Char(' ') + QString::number(mode));
    for (VEXADevice* board : controlTargets())
        board->triggerMode = mode;
}

void Ostrel2::applyTriggerSource(const QString& source)
{
    // Each board is tried separately, so a board that throws is logged and the remaining boards
    // still get the source. A source is recorded only after its set succeeded.
    for (VEXADevice* board : controlTargets()) {
        try {
            board->SetAcqTriggerSource(source);
            recordCommonSetting(QStringLiteral("TriggerSource"), board, source, source);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

void Ostrel2::applySelfTriggerMask(const QString& mask)
{
    for (VEXADevice* board : controlTargets()) {
        try {
            board->SetSelfTriggerMask(mask);
            // The mask is read back twice after the write: the second read is recorded as the log
            // value and the first as the value.
            const QString firstRead = board->GetSelfTriggerMask();
            const QString secondRead = board->GetSelfTriggerMask();
            recordCommonSetting(QStringLiteral("SelfTriggerMask"), board, secondRead, firstRead);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}
