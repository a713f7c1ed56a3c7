// First-generation board: the acquisition window (record length, post-trigger and the pre-trigger
// derived from them), decimation, clock source and front-panel I/O level.
//
// "/par/RecLen" and "/par/PostTrg" hold ns of undecimated samples. With decimation D a record
// spans D times its undecimated duration, so the pre-trigger in ns is RecLen x D - PostTrg. The
// pre-trigger is cached in undecimated samples: ns / sample period in ns.
#include "VEXAKel1Device.h"

#include <cmath>
#include <limits>

namespace {
// Shared by every pre-trigger getter, so their errors read the same.
const QString kPreTriggerReadError = QStringLiteral("Error getting value of pre trigger param ");
// Decimation_Factor holds texts such as "DECIM_FACTOR_8"; GetDecimation strips this prefix and
// SetDecimation adds it.
const QString kDecimationPrefix = QStringLiteral("DECIM_FACTOR_");
// IOLevel values carry this prefix on the board, but callers see and pass the bare level.
const QString kIOLevelPrefix = QStringLiteral("FPIOTYPE_");

// A value text as a whole number of ns: general-format texts ("1.2e+06") are read as numbers and
// rounded; negative, non-finite and unreadable texts give 0.
qint64 wholeNs(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // " 1.2e+06 " gives 1200000, while "-5", "nan", "inf" and "abc" all give 0.
    if (!ok || !std::isfinite(value) || value <= 0.0)
        return 0;
    // Values past the qint64 range saturate, so llround never overflows.
    if (value >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    // Halves round away from zero: 2.5 gives 3.
    return std::llround(value);
}
} // namespace

// ---- Record length ----------------------------------------------------------------------------

double VEXAKel1Device::GetRecordLengthNs()
{
    // Offline, cached samples times the period: 1000 samples at 2 ns give 2000 ns.
    if (offline)
        return recordLengthSamples * SamplePeriodNs();
    RequireWindowParams(QStringLiteral("Error getting record length of "));
    // Uses the cached value text, not a fresh read, minus the pad: "2048" with a pad of 8 at 4 ns
    // gives 2016 ns.
    return recordLengthParam->valueText.toDouble() - recordLengthPad * SamplePeriodNs();
}

double VEXAKel1Device::GetRecordLengthUs()
{
    if (offline)
        return GetRecordLengthNs() / 1000.0 * CachedDecimation();
    // A missing record-length parameter answers 0 here instead of going through the check in
    // GetRecordLengthNs.
    if (!recordLengthParam)
        return 0.0;
    const int factor = GetDecimation();
    return GetRecordLengthNs() / 1000.0 * factor;
}

// ---- Pre-trigger --------------------------------------------------------------------------------

int VEXAKel1Device::CachedDecimation() const
{
    // A cached factor of 0 or less acts as 1.
    return qMax(1, decimation);
}

quint64 VEXAKel1Device::ReadPostTriggerNs()
{
    // A fresh board read, rounded to whole ns; callers check the window parameters first because
    // postTriggerParam is dereferenced unchecked.
    return static_cast<quint64>(wholeNs(postTriggerParam->ReadValue()));
}

double VEXAKel1Device::PreTriggerNsOf(double postTriggerNs, int factor)
{
    // Record 2016 ns at D = 2 gives a window of 4032 ns; a post-trigger of 1000 ns leaves 3032 ns,
    // and a post-trigger past the window gives 0.
    const double windowNs = std::trunc(GetRecordLengthNs() * factor);
    return qMax(0.0, windowNs - postTriggerNs);
}

double VEXAKel1Device::RefreshPreTrigger(int factor)
{
    const double preNs = PreTriggerNsOf(double(ReadPostTriggerNs()), factor);
    // Truncated to whole samples: 3032 ns at 4 ns gives 758.
    preTriggerSamples = static_cast<int>(preNs / SamplePeriodNs());
    return preNs;
}

double VEXAKel1Device::GetPreTriggerNs()
{
    if (offline)
        return SamplePeriodNs() * preTriggerSamples;
    RequireWindowParams(kPreTriggerReadError);
    return RefreshPreTrigger(GetDecimation());
}

double VEXAKel1Device::GetPreTriggerSamples()
{
    if (offline)
        return preTriggerSamples;
    RequireWindowParams(kPreTriggerReadError);
    // Uses the cached decimation, not a board read, so the result follows the last GetDecimation
    // or SetDecimation.
    RefreshPreTrigger(CachedDecimation());
    return preTriggerSamples;
}

void VEXAKel1Device::SetPreTrigger(const QString& text)
{
    if (offline)
        return;
    const QString prefix = QStringLiteral("Error setting value of pre trigger param ");
    RequireWindowParams(prefix);
    const int factor = GetDecimation();
    const double windowNs = std::trunc(GetRecordLengthNs() * factor);
    // A pre-trigger longer than the record is the whole record (post-trigger 0).
    const double postNs = qMax(0.0, windowNs - double(wholeNs(text)));
    WriteText(QStringLiteral("/par/PostTrg"), QString::number(static_cast<quint64>(postNs)), prefix);
    // Refreshes the cached pre-trigger samples from the post-trigger read back.
    GetPreTriggerNs();
}

double VEXAKel1Device::GetPreTriggerMinNs()
{
    if (offline)
        return 0.0;
    RequireWindowParams(kPreTriggerReadError);
    // The shortest record less the largest post-trigger, floored at 0; no decimation factor enters
    // here.
    return qMax(0.0, GetRecordLengthMinNs() - postTriggerParam->maximum);
}

double VEXAKel1Device::GetPreTriggerMaxNs()
{
    // Offline limits are fixed: 1e6 here, with a step of 1.
    if (offline)
        return 1e6;
    RequireWindowParams(kPreTriggerReadError);
    return GetDecimation() * GetRecordLengthMaxNs() - postTriggerParam->minimum;
}

double VEXAKel1Device::GetPreTriggerIncrementNs()
{
    if (offline)
        return 1.0;
    RequireWindowParams(kPreTriggerReadError);
    return postTriggerParam->increment;
}

double VEXAKel1Device::GetPreTriggerMinSamples()
{
    if (offline)
        return 0.0;
    RequireWindowParams(kPreTriggerReadError);
    // These use the current record length and the cached decimation, not the limits, and are not
    // floored: 2016 ns × 2 − 4000 gives 32 ns, or 8 samples at 4 ns.
    return (GetRecordLengthNs() * CachedDecimation() - postTriggerParam->maximum) / SamplePeriodNs();
}

double VEXAKel1Device::GetPreTriggerMaxSamples()
{
    if (offline)
        return 1e6;
    RequireWindowParams(kPreTriggerReadError);
    return (GetRecordLengthNs() * CachedDecimation() - postTriggerParam->minimum) / SamplePeriodNs();
}

double VEXAKel1Device::GetPreTriggerIncrementSamples()
{
    if (offline)
        return 1.0;
    RequireWindowParams(kPreTriggerReadError);
    return postTriggerParam->increment / SamplePeriodNs();
}

// ---- Decimation -----------------------------------------------------------------------------------

int VEXAKel1Device::GetDecimation()
{
    // Boards without decimation never read the board and answer the cached factor.
    if (offline || !HasDecimation())
        return CachedDecimation();
    QString text = ReadText(QStringLiteral("/par/Decimation_Factor"), QStringLiteral("Error getting param value for "));
    bool ok = false;
    const int factor = text.remove(kDecimationPrefix).toInt(&ok);
    // An unreadable factor or one below 1 leaves the cache as it was.
    if (ok && factor >= 1)
        decimation = factor;
    return CachedDecimation();
}

void VEXAKel1Device::SetDecimation(quint32 factor)
{
    if (offline || !HasDecimation())
        return;
    WriteText(QStringLiteral("/par/Decimation_Factor"), kDecimationPrefix + QString::number(factor),
              QStringLiteral("Error setting Decimation_Factor param value for "));
    // Not range-checked: factor 0 writes "DECIM_FACTOR_0" and caches 0, which CachedDecimation
    // treats as 1.
    decimation = static_cast<int>(factor);
}

// ---- Clock ------------------------------------------------------------------------------------

QString VEXAKel1Device::GetClockSourceRaw()
{
    if (offline)
        return QString();
    QString text;
    // DT_Ext_Clock is tried quietly first; only the Clock_Source read reports a failure.
    if (TryReadText(QStringLiteral("/par/DT_Ext_Clock"), text))
        return text;
    return ReadText(QStringLiteral("/par/Clock_Source"), QStringLiteral("Error getting clock source for "));
}

QString VEXAKel1Device::GetClockSource()
{
    const QString raw = GetClockSourceRaw();
    // "/par/Clock_Source" names the internal clock "CLK_SRC_INTERNAL".
    const bool internal = raw == QLatin1String("FALSE") || raw.contains(QLatin1String("INTERNAL"), Qt::CaseInsensitive)
        || offline;
    return internal ? QStringLiteral("Internal") : QStringLiteral("External");
}

void VEXAKel1Device::SetClockSource(const QString& source)
{
    // Only exactly "Internal" (case-sensitive) selects the internal clock.
    SetExtClock(source == QLatin1String("Internal") ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
}

bool VEXAKel1Device::ClockFromCrate() const
{
    // VME boards take their clock from the crate, so SetExtClock writes nothing on them.
    return formFactor.contains(QLatin1String("VME"), Qt::CaseInsensitive);
}

void VEXAKel1Device::SetExtClock(const QString& value)
{
    if (offline || ClockFromCrate())
        return;
    WriteText(QStringLiteral("/par/DT_Ext_Clock"), value, QStringLiteral("Error setting DT_Ext_Clock param value for "));
}

QString VEXAKel1Device::GetClockOutFP()
{
    // A fixed answer; the board is not read.
    return QStringLiteral("True");
}

// ---- I/O level ----------------------------------------------------------------------------------

QString VEXAKel1Device::GetIOLevel()
{
    if (offline)
        return QString();
    QString level = ReadText(QStringLiteral("/par/IOLevel"), QStringLiteral("Error getting IOLevel of "));
    // "FPIOTYPE_TTL" gives "TTL", and the prefix is matched in any case.
    return level.remove(kIOLevelPrefix, Qt::CaseInsensitive);
}

void VEXAKel1Device::SetIOLevel(const QString& level)
{
    if (offline)
        return;
    // The prefix is added back in upper case.
    WriteText(QStringLiteral("/par/IOLevel"), kIOLevelPrefix + level, QStringLiteral("Error setting IOLevel of "));
}
