// Group and key names of the configuration files and the map reading and writing built on them.
#include "ConfigurationFormat.h"

#include "ConfigurationEncoding.h"
#include "ParameterForms.h"

#include <QDir>
#include <QHash>
#include <QStringList>

namespace ConfigurationFormat {

const QString kDevicesGroup = QStringLiteral("DEVICES");
const QString kOutputGroup = QStringLiteral("OUTPUT");
const QString kLoadSettingsFileGroup = QStringLiteral("LOAD_SETTINGS_FILE");
const QString kCommonPrefix = QStringLiteral("COMMON");
const QString kCommon1Prefix = QStringLiteral("COMMON1");

namespace {

// One row of the two-way lookup between connection type text and code. Both directions scan the
// table linearly and return the first match.
struct ConnectionType
{
    const char* text;
    int code;
};

// The codes are not contiguous. Text matching is exact and case-sensitive: "usb" gives -1 and code
// 2 gives an empty text.
constexpr ConnectionType kConnectionTypes[] = {
    {"ETHERNET", 0},   {"USB", 1},        {"USB1", 100},          {"USBU8302", 101},
    {"USBR8201", 102}, {"OPTILINK", 103}, {"ETHERNETR8201", 104},
};

// Bounds are inclusive on both ends, so a single code point is written with first == last.
struct HiddenRange
{
    uint first;
    uint last;
    CharacterKind kind;
};

// Every character that cannot be seen, but the format characters, which kindOf finds by their
// category. The tab is none: it stands for blanks.
constexpr HiddenRange kHiddenCharacters[] = {
    {0x0000, 0x0008, CharacterKind::Control},     // C0 controls before the tab
    {0x000A, 0x001F, CharacterKind::Control},     // C0 controls after it
    {0x007F, 0x009F, CharacterKind::Control},     // DEL and the C1 controls
    {0x034F, 0x034F, CharacterKind::Invisible},   // combining grapheme joiner
    {0x115F, 0x1160, CharacterKind::Invisible},   // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5, CharacterKind::Invisible},   // Khmer inherent vowels
    {0x180B, 0x180F, CharacterKind::Invisible},   // Mongolian free variation selectors
    {0x2028, 0x2029, CharacterKind::Invisible},   // line and paragraph separators
    {0x2065, 0x2065, CharacterKind::Invisible},   // kept for a format character
    {0x3164, 0x3164, CharacterKind::Invisible},   // Hangul filler
    {0xFE00, 0xFE0F, CharacterKind::Invisible},   // variation selectors
    {0xFFA0, 0xFFA0, CharacterKind::Invisible},   // halfwidth Hangul filler
    {0xFFF0, 0xFFF8, CharacterKind::Invisible},   // kept for format characters
    {0xE0000, 0xE0FFF, CharacterKind::Invisible}, // variation selectors 17 to 256 and the rest kept
};

} // namespace

// Printable ASCII and the tab are settled first. Any Unicode format character (category Cf) is
// Control before the table is consulted, so a Cf code point that lies inside an Invisible range
// still counts as Control. Everything else found in no range is Visible, including an unpaired
// surrogate, because no range covers 0xD800 to 0xDFFF. Example: 0x0A is not printable and not Cf,
// so it falls in 0x000A–0x001F and is Control; 0x034F is Invisible.
CharacterKind kindOf(uint c)
{
    const bool printableAscii = c >= 0x20 && c < 0x7F;
    if (printableAscii || c == '\t')
        return CharacterKind::Visible;
    if (QChar::category(c) == QChar::Other_Format)
        return CharacterKind::Control;
    for (const HiddenRange& range : kHiddenCharacters) {
        if (c >= range.first && c <= range.last)
            return range.kind;
    }
    return CharacterKind::Visible;
}

bool isControlCharacter(uint c)
{
    return kindOf(c) == CharacterKind::Control;
}

bool isHiddenCharacter(uint c)
{
    return kindOf(c) != CharacterKind::Visible;
}

namespace {

// Walks the text by code point but reports UTF-16 indexes. After a surrogate pair it skips the low
// half. Example: "a", U+1F600, "\n" checks index 0, then the pair at 1, then '\n' at 3, and
// returns 3. Tabs::Refused makes a tab count although kindOf calls it Visible.
int firstCharacterWhere(const QString& text, Tabs tabs, bool (*refused)(uint))
{
    for (int i = 0; i < text.size(); ++i) {
        const uint c = characterAt(text, i);
        if (refused(c) || (tabs == Tabs::Refused && c == '\t'))
            return i;
        if (QChar::requiresSurrogates(c))
            ++i;
    }
    return -1;
}

} // namespace

int firstControlCharacter(const QString& text, Tabs tabs)
{
    return firstCharacterWhere(text, tabs, &isControlCharacter);
}

int firstHiddenCharacter(const QString& text, Tabs tabs)
{
    return firstCharacterWhere(text, tabs, &isHiddenCharacter);
}

// index must be a valid index of text. A high surrogate at the end, or one followed by anything
// other than a low surrogate, is returned as its own code.
uint characterAt(const QString& text, int index)
{
    const QChar first = text.at(index);
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(index + 1));
    return first.unicode();
}

// Every kind other than Invisible is worded as a control character. That includes the tab, which
// kindOf calls Visible, when a Tabs::Refused check reports it.
QString controlCharacterName(uint c)
{
    const QString kind = kindOf(c) == CharacterKind::Invisible ? QStringLiteral("the invisible character ")
                                                               : QStringLiteral("the control character ");
    return kind + ConfigurationEncoding::characterMark(c);
}

// Control characters are checked before length, and tabs are allowed here. Length counts UTF-8
// bytes, not characters. Example: 1500 characters of three bytes each make 4500 bytes, which is
// over 4096 and refused.
QString outputFolderProblem(const QString& folder)
{
    const int control = firstControlCharacter(folder);
    if (control != -1)
        return QStringLiteral("The output folder cannot be stored: it holds ")
               + controlCharacterName(characterAt(folder, control))
               + QStringLiteral(", which a configuration file cannot keep.");
    const int bytes = folder.toUtf8().size();
    if (bytes <= kMaxFolderBytes)
        return QString();
    return QStringLiteral("The output folder can be at most %1 bytes long (in UTF-8); this one has %2 bytes.")
        .arg(kMaxFolderBytes)
        .arg(bytes);
}

// Converting to UCS-4 makes a surrogate pair count as one character.
int characterCount(const QString& text)
{
    return text.toUcs4().size();
}

// kKeptAtEachEnd is 32. Names of up to 64 code points come back unchanged. A 100-character name
// becomes its first 32, "…", and its last 32: 65 characters. Cutting the UCS-4 array keeps every
// pair whole.
QString shownBoardName(const QString& name)
{
    constexpr int kKeptAtEachEnd = kMaxBoardNameLength / 2;
    const QVector<uint> characters = name.toUcs4();
    if (characters.size() <= kMaxBoardNameLength)
        return name;
    return QString::fromUcs4(characters.constData(), kKeptAtEachEnd) + QChar(0x2026)
           + QString::fromUcs4(characters.constData() + characters.size() - kKeptAtEachEnd, kKeptAtEachEnd);
}

// Only one leading mark is removed; a second mark right after it stays in the bytes.
QByteArray withoutByteOrderMark(const QByteArray& bytes)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    return bytes.startsWith(mark) ? bytes.mid(mark.size()) : bytes;
}

QString configFolder()
{
    return QDir::homePath() + QStringLiteral("/Ostrel2");
}

QString defaultLiveConfigPath()
{
    return configFolder() + QStringLiteral("/Ostrel2_Config.oconf");
}

// The test is "contains" and is case-sensitive. "a.oconf.bak" stays as it is, while "A.OCONF"
// becomes "A.OCONF.oconf".
QString withConfigExtension(const QString& fileName)
{
    return fileName.contains(QStringLiteral(".oconf")) ? fileName : fileName + QStringLiteral(".oconf");
}

QString sharedGroupsReason(const QString& prefix)
{
    return QStringLiteral("both would keep their settings in the same configuration groups (") + shownBoardName(prefix)
           + QStringLiteral("_...), since group names write \":\" and \"/\" as \".\"");
}

QString globalGroup(const QString& prefix)
{
    return prefix + QStringLiteral("_GLOBAL_SETTINGS");
}

QString channelGroup(const QString& prefix, const QString& number)
{
    return prefix + QStringLiteral("_CH") + number;
}

QString groupGroup(const QString& prefix, const QString& number)
{
    return prefix + QStringLiteral("_GROUP") + number;
}

QString vgaGroup(const QString& prefix, const QString& number)
{
    return prefix + QStringLiteral("_VGA") + number;
}

QString channelGroup(const QString& prefix, int number)
{
    return channelGroup(prefix, QString::number(number));
}

QString groupGroup(const QString& prefix, int number)
{
    return groupGroup(prefix, QString::number(number));
}

QString vgaGroup(const QString& prefix, int number)
{
    return vgaGroup(prefix, QString::number(number));
}

// Either prefix yields 1 + 64 + 32 = 97 groups. Any prefix other than COMMON1 gets VGA groups, all
// 32 of them, although writeCommonGroups writes only 4.
QStringList commonGroups(const QString& prefix)
{
    QStringList groups{globalGroup(prefix)};
    for (int n = 0; n < kChannelMapCount; ++n)
        groups << channelGroup(prefix, n);
    for (int n = 0; n < kGroupMapCount; ++n)
        groups << (prefix == kCommon1Prefix ? groupGroup(prefix, n) : vgaGroup(prefix, n));
    return groups;
}

QString deviceNameKey(int n)
{
    return QStringLiteral("DEV_%1_NAME").arg(n);
}

QString deviceTypeKey(int n)
{
    return QStringLiteral("DEV_%1_TYPE").arg(n);
}

QString deviceArgumentKey(int n)
{
    return QStringLiteral("DEV_%1_ARG").arg(n);
}

// Example: "par\\DCOffset" and "par/DCOffset" both become "/par/DCOffset". This lets keys read
// from a raw file compare equal to map paths.
QString keyToPath(const QString& key)
{
    QString path = QLatin1Char('/') + key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

int connectionTypeCode(const QString& typeText)
{
    for (const ConnectionType& type : kConnectionTypes) {
        if (typeText == QLatin1String(type.text))
            return type.code;
    }
    return -1;
}

QString connectionTypeText(int code)
{
    for (const ConnectionType& type : kConnectionTypes) {
        if (type.code == code)
            return QLatin1String(type.text);
    }
    return QString();
}

// Only a string list is joined. Every other variant goes through QVariant::toString.
QString valueText(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// spellingOf maps each parameter's normalised key to the map's own spelling. Stored keys of the
// group that normalise to the same parameter but are spelled differently are removed before
// writing. Without that step, the old spelling would stay beside the new one. Keys for parameters
// not in the map are left alone.
void writeMap(QSettings& settings, const QString& group, const ParameterMap& map)
{
    settings.beginGroup(group);
    QHash<QString, QString> spellingOf;  // the map's spelling of each of its parameters
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        spellingOf.insert(ParameterForms::parameterKey(entry.key()), entry.key());
    for (const QString& key : settings.allKeys()) {
        const QString path = keyToPath(key);
        const auto written = spellingOf.constFind(ParameterForms::parameterKey(path));
        if (written != spellingOf.cend() && *written != path)
            settings.remove(key);
    }
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        settings.setValue(entry.key(), entry.value());
    settings.endGroup();
}

// Keys starting with '#' are skipped. allKeys inside the group also lists sub-keys, so nested keys
// become deeper paths.
ParameterMap readMap(QSettings& settings, const QString& group)
{
    ParameterMap map;
    settings.beginGroup(group);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        if (!key.startsWith(QLatin1Char('#')))
            map.insert(keyToPath(key), valueText(settings.value(key)));
    }
    settings.endGroup();
    return map;
}

// Any kind other than 0 or 1 returns before the settings are touched. Each loop stops at whichever
// is smaller, the limit or the vector's size. A short vector therefore writes only the maps it
// has, and for kind 0 only groups 0..3 are written even when 32 are given.
void writeCommonGroups(QSettings& settings, int kind, const ParameterMap& global,
                       const QVector<ParameterMap>& channels, const QVector<ParameterMap>& groups)
{
    if (kind != kSecondGeneration && kind != kFirstGeneration)
        return;
    const QString prefix = kind == kSecondGeneration ? kCommonPrefix : kCommon1Prefix;
    writeMap(settings, globalGroup(prefix), global);
    for (int n = 0; n < kChannelMapCount && n < channels.size(); ++n)
        writeMap(settings, channelGroup(prefix, n), channels.at(n));
    if (kind == kSecondGeneration) {
        for (int n = 0; n < kWrittenVgaGroupCount && n < groups.size(); ++n)
            writeMap(settings, vgaGroup(prefix, n), groups.at(n));
    } else {
        for (int n = 0; n < kGroupMapCount && n < groups.size(); ++n)
            writeMap(settings, groupGroup(prefix, n), groups.at(n));
    }
}

// All three keys are written even when argument is empty, replacing whatever entry n held.
void writeDeviceEntry(QSettings& settings, int n, const QString& name, const QString& typeText,
                      const QString& argument)
{
    settings.beginGroup(kDevicesGroup);
    settings.setValue(deviceNameKey(n), name);
    settings.setValue(deviceTypeKey(n), typeText);
    settings.setValue(deviceArgumentKey(n), argument);
    settings.endGroup();
}

} // namespace ConfigurationFormat
