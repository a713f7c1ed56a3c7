// The second-generation board's acquisition window: record length, pre-trigger and decimation.
// The board works in ns; samples are ns over the sample period in ns.
#include "VEXAKel2Device.h"

#include <cmath>
#include <cstdlib>

namespace {
const QString kGetParamError = QStringLiteral("Error getting param value for ");
constexpr double kOfflineMinimum = 0.0;
constexpr double kOfflineMaximum = 1e6;
constexpr double kOfflineIncrement = 1.0;
} // namespace

// Offline, the stored sample count times the sample period in ns, e.g. 1000 samples at 8 ns give
// 8000 ns. Online, the binding's cached text in ns minus recordLengthPad samples converted to ns.
double VEXAKel2Device::GetRecordLengthNs()
{
    if (offline)
        return recordLengthSamples * SamplePeriodNs();
    if (!recordLengthParam)
        return 0.0;
    // The value last read into the binding: no library call.
    return recordLengthParam->valueText.toDouble() - recordLengthPad * SamplePeriodNs();
}

double VEXAKel2Device::GetRecordLengthUs()
{
    // The offline path applies no decimation; online, the ns length is scaled by the factor.
    if (offline)
        return recordLengthSamples * samplePeriod * 1e6;
    if (!recordLengthParam)
        return 0.0;
    const double us = GetRecordLengthNs() / 1000.0;
    // Without decimation the factor would be 1 anyway; e.g. 8000 ns with a factor of 4 gives 32
    // µs.
    return HasDecimation() ? us * GetDecimation() : us;
}

double VEXAKel2Device::GetPreTriggerNs()
{
    if (offline || !preTriggerParam)
        return SamplePeriodNs() * preTriggerSamples;
    // Online, each call reads the board. A reading that is not finite or not above 0 becomes 0;
    // otherwise it is truncated, and preTriggerSamples is refreshed as a side effect: 1000.7 ns at
    // 8 ns gives 1000 ns and 125 samples.
    const double value = preTriggerParam->ReadValue().toDouble();
    const double ns = std::isfinite(value) && value > 0 ? std::trunc(value) : 0.0;
    preTriggerSamples = static_cast<int>(ns / SamplePeriodNs());
    return ns;
}

double VEXAKel2Device::GetPreTriggerSamples()
{
    // GetPreTriggerNs is called only for its refresh of preTriggerSamples.
    if (!offline && preTriggerParam)
        GetPreTriggerNs();
    return preTriggerSamples;
}

void VEXAKel2Device::SetPreTrigger(const QString& text)
{
    if (offline)
        return;
    WriteText(QStringLiteral("/par/PreTriggerT"), text, QStringLiteral("Error setting value of pre trigger param "));
    // The value is read back so that preTriggerSamples follows what the board accepted.
    GetPreTriggerNs();
}

double VEXAKel2Device::GetPreTriggerMinNs()
{
    return offline || !preTriggerParam ? kOfflineMinimum : preTriggerParam->minimum;
}

double VEXAKel2Device::GetPreTriggerMaxNs()
{
    return offline || !preTriggerParam ? kOfflineMaximum : preTriggerParam->maximum;
}

double VEXAKel2Device::GetPreTriggerIncrementNs()
{
    return offline || !preTriggerParam ? kOfflineIncrement : preTriggerParam->increment;
}

double VEXAKel2Device::GetPreTriggerMinSamples()
{
    // The sample limits are the ns limits over the sample period; offline they are the same fixed
    // numbers as the ns limits.
    return offline || !preTriggerParam ? kOfflineMinimum : preTriggerParam->minimum / SamplePeriodNs();
}

double VEXAKel2Device::GetPreTriggerMaxSamples()
{
    return offline || !preTriggerParam ? kOfflineMaximum : preTriggerParam->maximum / SamplePeriodNs();
}

double VEXAKel2Device::GetPreTriggerIncrementSamples()
{
    return offline || !preTriggerParam ? kOfflineIncrement : preTriggerParam->increment / SamplePeriodNs();
}

int VEXAKel2Device::GetDecimation()
{
    if (offline)
        return decimation;
    // A board without decimation reports 1, so callers that multiply by the factor see no change.
    if (!HasDecimation())
        return 1;
    // atoi yields 0 for text that does not start with a number.
    return std::atoi(ReadText(QStringLiteral("/par/DecimationFactor"), kGetParamError).toLatin1().constData());
}

void VEXAKel2Device::SetDecimation(quint32 factor)
{
    Write(QStringLiteral("/par/DecimationFactor"), QString::number(factor),
          QStringLiteral("Error setting DecimationFactor param value for "));
}
