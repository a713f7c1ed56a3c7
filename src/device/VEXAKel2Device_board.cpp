// The second-generation board's board-level values: error flags and their report, start, clock,
// trigger and I/O settings, the trigger-source words as bits, firmware texts, temperatures, and
// the raw-stream marker words.
#include "VEXAKel2Device.h"

#include <QStringList>

#include <array>

namespace {
// Ties one bit of the trigger-source mask to the word the board uses for that source in
// "/par/AcqtriggerSource"; TriggerSourceMask and SetTriggerSourceMask translate through tables of
// these in both directions.
struct SourceWord
{
    // Position in the mask, used as 1 << bit; the tables use positions 0 to 10.
    int bit;
    // Searched for case-insensitively as a substring of the source text when reading, and written
    // exactly as spelled here when building it.
    const char* word;
};

// Trigger sources that combine freely, in the order they are written.
constexpr std::array<SourceWord, 7> kPlainSources{{
    {0, "TrgIn"}, {1, "P0"}, {2, "SwTrg"}, {3, "LVDS"}, {8, "EncodedClkIn"}, {9, "GPIO"}, {10, "TestPulse"},
}};

// Self-trigger sources: only one of them counts, the first in this order. The combined words come
// first because they contain the single ones.
constexpr std::array<SourceWord, 4> kSelfTriggerSources{{
    {6, "ITLA_AND_ITLB"}, {7, "ITLA_OR_ITLB"}, {4, "ITLA"}, {5, "ITLB"},
}};

// Entry n is reported when bit n of the error-flag word is set, so the order has to follow the
// board's bit layout; bits 17 and above have no entry and are never reported. Each line ends in a
// newline so the report lists one flag per line.
constexpr std::array<const char*, 17> kErrorFlagLines{{
    "Power Failure\n",
    "Init Failure\n",
    "SI5341 PLL Unlock\n",
    "SI5395 PLL Unlock\n",
    "LMK04832 PLL Unlock\n",
    "JESD204B Unlock\n",
    "DDR4 PL Bank0 Calibration Failure\n",
    "DDR4 PL Bank1 Calibration Failure\n",
    "DDR4 PS Calibration Failure\n",
    "FPGA Configuration Failure\n",
    "BIC Check Error\n",
    "ADC OverTemperature\n",
    "AIR Outlet OverTemperature\n",
    "FPGA OverTemperature\n",
    "DC/DC OverTemperature\n",
    "Clock In Missing\n",
    "ADC ShutDown\n",
}};

// IsRawEventHeader and IsRawEventTrailer match a raw 64-bit word against these only by exact
// equality, with no masking.
constexpr quint64 kRawEventHeader = 0x3000000300000004ULL;
constexpr quint64 kRawEventTrailer = 0x3200000200000003ULL;
} // namespace

// ---- Error flags --------------------------------------------------------------------------------

quint32 VEXAKel2Device::ReadErrorFlags()
{
    // An offline board has no library to ask, so it always reports no flags.
    if (offline)
        return 0;
    const QString value = ReadText(QStringLiteral("/par/ErrorFlags"), QStringLiteral("Error getting Error Flags of "));
    // Text that is not a number gives 0, read as no errors, and the cast keeps only the low 32
    // bits. Example: "5" sets bits 0 and 2, which ErrorFlagsText reports as Power Failure and
    // SI5341 PLL Unlock.
    return static_cast<quint32>(value.trimmed().toULongLong());
}

QString VEXAKel2Device::ErrorFlagsText(quint32 flags)
{
    // Zero gives a one-line message with no colon and no flag lines.
    if (flags == 0)
        return QStringLiteral("No errors reported by device ") + name;
    QString text = QStringLiteral("Errors reported by device ") + name + QStringLiteral(":\n");
    for (std::size_t bit = 0; bit < kErrorFlagLines.size(); ++bit) {
        // Example: flags 0x9 has bits 0 and 3 set, giving the lines Power Failure and SI5395 PLL
        // Unlock, in bit order.
        if (flags & (1u << bit))
            text += QLatin1String(kErrorFlagLines[bit]);
    }
    return text;
}

// ---- Start, clock and trigger settings ------------------------------------------------------------

QString VEXAKel2Device::GetStartSource()
{
    // Offline this gives an empty text, since Read never reaches the library then.
    return Read(QStringLiteral("/par/StartSource"), QStringLiteral("Error getting start source of "));
}

// A board started by the S-IN level must stay armed when the level drops, so that the next level
// starts it again; every other start source disarms the board when its acquisition stops.
void VEXAKel2Device::SetStartSource(const QString& source)
{
    Write(QStringLiteral("/par/StartSource"), source, QStringLiteral("Error setting startsource param value for "));
    // Case-insensitive, so the "SINLevel" spelling used by SetStartMode and combined sources such
    // as "SWcmd|SINlevel" both count as level-started.
    const bool levelStarted = source.contains(QLatin1String("SINlevel"), Qt::CaseInsensitive);
    // Written after the start source, so if that first write throws, the autodisarm setting keeps
    // its previous value.
    Write(QStringLiteral("/par/EnAutodisarmAcq"), levelStarted ? QStringLiteral("False") : QStringLiteral("True"),
          QStringLiteral("Error setting EnAutodisarmAcq param value for "));
}

void VEXAKel2Device::SetStartDelay(quint32 delay)
{
    // The delay goes out as decimal text with no unit conversion.
    Write(QStringLiteral("/par/RunDelay"), QString::number(delay),
          QStringLiteral("Error setting rundelay param value for "));
}

QString VEXAKel2Device::GetTrgOutMode()
{
    return Read(QStringLiteral("/par/TRGOUTMode"), QStringLiteral("Error getting TRGOUT mode of "));
}

void VEXAKel2Device::SetTrgOutMode(const QString& mode)
{
    Write(QStringLiteral("/par/TRGOUTMode"), mode, QStringLiteral("Error setting trgoutmode param value for "));
}

QString VEXAKel2Device::GetClockSource()
{
    return Read(QStringLiteral("/par/ClockSource"), QStringLiteral("Error getting ClockSource param value for "));
}

void VEXAKel2Device::SetClockSource(const QString& source)
{
    Write(QStringLiteral("/par/ClockSource"), source, QStringLiteral("Error setting ClockSource param value for "));
}

QString VEXAKel2Device::GetAcqTriggerSource()
{
    // Offline, the cache is all there is: whatever SetAcqTriggerSource or SetTriggerSourceMask
    // last stored, possibly empty.
    if (offline)
        return triggerSourceText;
    // An online read refreshes the cache, so a TriggerSourceMask call that follows sees the
    // board's current value.
    triggerSourceText = ReadText(QStringLiteral("/par/AcqtriggerSource"),
                                 QStringLiteral("Error getting AcqtriggerSource param value for "));
    return triggerSourceText;
}

void VEXAKel2Device::SetAcqTriggerSource(const QString& source)
{
    Write(QStringLiteral("/par/AcqtriggerSource"), source,
          QStringLiteral("Error setting AcqtriggerSource param value for "));
    // The cache changes only after Write returns; offline, Write does nothing, yet the cache still
    // takes the new source.
    triggerSourceText = source;
}

// Makes no library call and decodes only the cached triggerSourceText, so it is as current as the
// last GetAcqTriggerSource or setter.
int VEXAKel2Device::TriggerSourceMask()
{
    int bits = 0;
    for (const SourceWord& source : kPlainSources) {
        if (triggerSourceText.contains(QLatin1String(source.word), Qt::CaseInsensitive))
            bits |= 1 << source.bit;
    }
    // Stops at the first self-trigger word found. For "ITLA_OR_ITLB|TrgIn" the result is bit 7
    // plus bit 0, 0x81; without the break, "ITLA" and "ITLB" would also match inside the combined
    // word and add bits 4 and 5.
    for (const SourceWord& source : kSelfTriggerSources) {
        if (triggerSourceText.contains(QLatin1String(source.word), Qt::CaseInsensitive)) {
            bits |= 1 << source.bit;
            break;
        }
    }
    return bits;
}

// Writes nothing to the board; the rebuilt text lands only in triggerSourceText.
void VEXAKel2Device::SetTriggerSourceMask(int bits)
{
    QStringList words;
    for (const SourceWord& source : kPlainSources) {
        if (bits & (1 << source.bit))
            words << QLatin1String(source.word);
    }
    // Keeps only the first set self-trigger bit in table order, so bits 4 and 6 together give just
    // "ITLA_AND_ITLB"; bits missing from both tables are dropped.
    for (const SourceWord& source : kSelfTriggerSources) {
        if (bits & (1 << source.bit)) {
            words << QLatin1String(source.word);
            break;
        }
    }
    // Example: bits 0x5 give "TrgIn|SwTrg"; a mask of 0 leaves an empty text.
    triggerSourceText = words.join(QLatin1Char('|'));
}

// The self trigger of the listed channels, ORed, without pair logic, over a 16 ns gate.
void VEXAKel2Device::SetSelfTriggerMask(const QString& mask)
{
    // The mask is written before the logic settings, so a failure partway leaves the earlier
    // writes applied on the board.
    Write(QStringLiteral("/par/ITLAMask"), mask, QStringLiteral("Error setting ITLAMask param value for "));
    Write(QStringLiteral("/par/ITLAMainLogic"), QStringLiteral("OR"),
          QStringLiteral("Error setting ITLAMainLogic param value for "));
    Write(QStringLiteral("/par/ITLAPairLogic"), QStringLiteral("None"),
          QStringLiteral("Error setting ITLAPairLogic param value for "));
    // Written as the fixed text "16", the width the comment above gives in ns.
    Write(QStringLiteral("/par/ITLAGateWidth"), QStringLiteral("16"),
          QStringLiteral("Error setting ITLAGateWidth param value for "));
}

QString VEXAKel2Device::GetSelfTriggerMask()
{
    return Read(QStringLiteral("/par/ITLAMask"), QStringLiteral("Error getting ITLAMask param value for "));
}

QString VEXAKel2Device::GetTrgOutMask()
{
    return Read(QStringLiteral("/par/ITLBMask"), QStringLiteral("Error getting ITLBMask param value for "));
}

QString VEXAKel2Device::GetVetoSource()
{
    return Read(QStringLiteral("/par/VETOSource"), QStringLiteral("Error getting VETO source of "));
}

// ---- I/O, clock output, wave selection ------------------------------------------------------------

QString VEXAKel2Device::GetSelectWave()
{
    return Read(QStringLiteral("/par/SelectWave"), QStringLiteral("Error getting start source of "));
}

void VEXAKel2Device::SetSelectWave(const QString& wave)
{
    Write(QStringLiteral("/par/SelectWave"), wave, QStringLiteral("Error setting SelectWave param value for "));
}

QString VEXAKel2Device::GetGPIOMode()
{
    return Read(QStringLiteral("/par/GPIOMode"), QStringLiteral("Error getting GPIO mode of "));
}

void VEXAKel2Device::SetGPIOMode(const QString& mode)
{
    Write(QStringLiteral("/par/GPIOMode"), mode, QStringLiteral("Error setting gpiomode param value for "));
}

void VEXAKel2Device::SetSyncOutMode(const QString& mode)
{
    Write(QStringLiteral("/par/SyncOutMode"), mode, QStringLiteral("Error settingsyncoutmode param value for "));
}

QString VEXAKel2Device::GetClockOutFP()
{
    return Read(QStringLiteral("/par/EnClockOutFP"), QStringLiteral("Error getting EnClockOutFP param value for "));
}

void VEXAKel2Device::SetClockOutFP(const QString& enable)
{
    Write(QStringLiteral("/par/EnClockOutFP"), enable, QStringLiteral("Error setting EnClockOutFP param value for "));
}

QString VEXAKel2Device::GetIOLevel()
{
    return Read(QStringLiteral("/par/IOLevel"), QStringLiteral("Error getting IOLevel of "));
}

void VEXAKel2Device::SetIOLevel(const QString& level)
{
    Write(QStringLiteral("/par/IOLevel"), level, QStringLiteral("Error setting IOLevel of "));
}

// ---- Firmware and identity texts -------------------------------------------------------------------

QString VEXAKel2Device::GetFwRelease()
{
    return Read(QStringLiteral("/par/CupVer"), QStringLiteral("Error getting FW rel of "));
}

QString VEXAKel2Device::GetFormFactor()
{
    // This board offers no form factor, so the text is always empty, online or offline.
    return QString();
}

QString VEXAKel2Device::GetSFPLinkProtocol()
{
    return Read(QStringLiteral("/par/SFPLinkProtocol"), QStringLiteral("Error getting FW GbE of "));
}

// ---- Temperatures ---------------------------------------------------------------------------------

QString VEXAKel2Device::GetTempAirIn()
{
    return Read(QStringLiteral("/par/TempSensAirIn"), QStringLiteral("Error getting Temperature air in of "));
}

QString VEXAKel2Device::GetTempAirOut()
{
    return Read(QStringLiteral("/par/TempSensAirOut"), QStringLiteral("Error getting Temperature air out of "));
}

QString VEXAKel2Device::GetTempCore()
{
    return Read(QStringLiteral("/par/TempSensCore"), QStringLiteral("Error getting Temperature Core of "));
}

QString VEXAKel2Device::GetTempDCDC()
{
    return Read(QStringLiteral("/par/TempSensDCDC"), QStringLiteral("Error getting Temperature DCDC of "));
}

QString VEXAKel2Device::GetTempFirstADC()
{
    return Read(QStringLiteral("/par/TempSensFirstADC"), QStringLiteral("Error getting Temperature first ADC of "));
}

QString VEXAKel2Device::GetTempLastADC()
{
    return Read(QStringLiteral("/par/TempSensLastADC"), QStringLiteral("Error getting Temperature last ADC of "));
}

// ---- Raw stream markers ---------------------------------------------------------------------------

bool VEXAKel2Device::IsRawEventHeader(quint64 word) const
{
    // Exact match only; a word with any bit different is not a header.
    return word == kRawEventHeader;
}

bool VEXAKel2Device::IsRawEventTrailer(quint64 word) const
{
    // Exact match only, like the header test.
    return word == kRawEventTrailer;
}
