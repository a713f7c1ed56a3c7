// The INI layout shared by the live configuration and the .oconf files: group and key names,
// connection type codes, the limits of the texts they hold, the paths of the configuration
// folder, and reading and writing of parameter maps and of the common groups of a board generation.
#pragma once

#include "device/VEXADevice.h" // ParameterMap

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ConfigurationFormat {

// Board generations as the device layer marks them (VEXADevice::deviceKind).
constexpr int kSecondGeneration = 0;
constexpr int kFirstGeneration = 1;

constexpr int kChannelMapCount = 64;     // channel maps per generation
constexpr int kGroupMapCount = 32;       // group maps (first generation) or VGA maps (second)
constexpr int kWrittenVgaGroupCount = 4; // VGA maps that reach the configuration file

// Limits of the texts the program writes into a configuration. The configuration check accepts
// texts up to them, and the places where a user sets such a text refuse longer ones, so that
// every configuration the program saves loads again. Lengths in characters count characters as a
// user sees them (Unicode code points, see characterCount), not UTF-16 units.
constexpr int kMaxFolderBytes = 4096;             // an output folder in UTF-8: the longest path
constexpr int kMaxValueBytes = kMaxFolderBytes;   // a value in UTF-8: a folder is the longest written
constexpr int kMaxBoardNameLength = 64;           // a given board name, in characters
constexpr int kMaxConnectionArgumentLength = 255; // in characters; a host name has at most 253
constexpr int kMaxNameBytes = 2048;               // a group or key name in UTF-8

// A board's groups are named after the board: its given name, or without one its URL (at most
// "kel2://usb:" before the argument), followed by at most "_GLOBAL_SETTINGS". UTF-8 takes at most
// four bytes for one character.
constexpr int kMaxUtf8BytesPerCharacter = 4;
constexpr int kLongestUrlHeadLength = sizeof("kel2://usb:") - 1;
constexpr int kLongestGroupTailLength = sizeof("_GLOBAL_SETTINGS") - 1;
constexpr int kMaxUrlNameLength = kLongestUrlHeadLength + kMaxConnectionArgumentLength;
static_assert(kMaxUtf8BytesPerCharacter * kMaxBoardNameLength + kLongestGroupTailLength <= kMaxNameBytes,
              "the groups of a board with a given name must pass the configuration check");
static_assert(kMaxUtf8BytesPerCharacter * kMaxUrlNameLength + kLongestGroupTailLength <= kMaxNameBytes,
              "the groups of a board named by its URL must pass the configuration check");
static_assert(kMaxUtf8BytesPerCharacter * qMax(kMaxBoardNameLength, kMaxUrlNameLength) <= kMaxValueBytes,
              "a board name stored as a DEVICES value must pass the configuration check");

// The number of characters of a text as a user sees them: a character beyond the BMP, which takes
// two UTF-16 units, counts once.
int characterCount(const QString& text);
// A board name as a message shows it: whole when it is no longer than a given name may be,
// otherwise (a board named by a long URL) its first and last kMaxBoardNameLength / 2 characters
// with "…" between, so that a message box still shows it on one line. No character is split.
QString shownBoardName(const QString& name);

// Characters that cannot be seen or that turn the text after them around, by where the program
// refuses them. One table says which they are (kindOf); every check of a text and the marks of
// ConfigurationEncoding, which show each such character as <U+XXXX>, go by it.
enum class CharacterKind {
    Visible,
    // A control character other than the tab (U+0000 to U+001F, DEL, U+0080 to U+009F) or a format
    // character (Unicode category Cf, in every plane: the bidirectional embeddings, overrides,
    // isolates and marks, the zero-width characters, a byte-order mark within a text, the soft
    // hyphen, the tags). No text the program keeps may hold one: a board would get a value cut
    // short at a NUL, and a character that cannot be seen, or that turns the text after it around,
    // makes a text read as another.
    Control,
    // Any other character that is drawn as nothing: the line and paragraph separators and the
    // default-ignorable characters that are no format characters (the combining grapheme joiner
    // U+034F, the Hangul fillers U+115F, U+1160, U+3164 and U+FFA0, the Khmer inherent vowels
    // U+17B4 and U+17B5, the variation selectors U+180B to U+180F, U+FE00 to U+FE0F and U+E0100 to
    // U+E01EF, and the code points Unicode keeps for more of them). A given or DEVICES name, a
    // connection argument or a file prefix holds none, so that "Det", "De<U+034F>t" and
    // "Det<U+FE0F>" are not three boards that read alike; a value may hold one, as a board may
    // take it.
    Invisible,
};
// The kind of a character given by its code. A surrogate without its other half is no character:
// it counts as Visible here, while the marks show it by its code and names and prefixes refuse it
// as broken.
CharacterKind kindOf(uint c);

// A character of kind Control: no group, key or value of a configuration, given board name,
// connection argument, stored output folder or file prefix may hold one.
bool isControlCharacter(uint c);
// A character of kind Control or Invisible: no given board name, connection argument or file
// prefix may hold one.
bool isHiddenCharacter(uint c);
// Whether a text's tabs count as control characters too (a file prefix allows none).
enum class Tabs { Allowed, Refused };
// The index (in UTF-16 units) of the first control character in a text, or -1. A character beyond
// the BMP is judged as one, not by its two halves.
int firstControlCharacter(const QString& text, Tabs tabs = Tabs::Allowed);
// The same for a hidden character: the rule for names and prefixes.
int firstHiddenCharacter(const QString& text, Tabs tabs = Tabs::Allowed);
// The character that begins at an index of a text: both halves of a surrogate pair as one; a
// surrogate without its other half as itself.
uint characterAt(const QString& text, int index);
// "the control character <U+000A>" (the tab too), or for a character of kind Invisible "the
// invisible character <U+034F>".
QString controlCharacterName(uint c);

// Why an output folder cannot be stored (longer than kMaxFolderBytes, or holding a control
// character, which a configuration cannot keep), or an empty text.
QString outputFolderProblem(const QString& folder);

// The bytes of a configuration file without a leading UTF-8 byte-order mark, which an editor may
// put before the first line and which is no part of it.
QByteArray withoutByteOrderMark(const QByteArray& bytes);

extern const QString kDevicesGroup;           // "DEVICES"
extern const QString kOutputGroup;            // "OUTPUT"
extern const QString kLoadSettingsFileGroup;  // "LOAD_SETTINGS_FILE"
extern const QString kCommonPrefix;           // "COMMON"  (second-generation common tab)
extern const QString kCommon1Prefix;          // "COMMON1" (first-generation common tab)

// home/Ostrel2 and home/Ostrel2/Ostrel2_Config.oconf.
QString configFolder();
QString defaultLiveConfigPath();
// Appends ".oconf" unless the name already contains it (letter case respected).
QString withConfigExtension(const QString& fileName);

// Why two boards whose names give one group prefix (deviceGroupPrefix) are not both taken: "both
// would keep their settings in the same configuration groups (det.1_...), since group names write
// ":" and "/" as ".""; each board would be given the other's values when a configuration loads.
QString sharedGroupsReason(const QString& prefix);

// Group names: prefix + "_GLOBAL_SETTINGS", "_CH" + n, "_GROUP" + n, "_VGA" + n.
QString globalGroup(const QString& prefix);
QString channelGroup(const QString& prefix, const QString& number);
QString groupGroup(const QString& prefix, const QString& number);
QString vgaGroup(const QString& prefix, const QString& number);
QString channelGroup(const QString& prefix, int number);
QString groupGroup(const QString& prefix, int number);
QString vgaGroup(const QString& prefix, int number);
// Every group of a generation's common prefix (COMMON or COMMON1) that a load reads: the global
// group, the channel groups and the VGA (COMMON) or group (COMMON1) groups.
QStringList commonGroups(const QString& prefix);

// DEVICES keys: "DEV_" + n + "_NAME" / "_TYPE" / "_ARG".
QString deviceNameKey(int n);
QString deviceTypeKey(int n);
QString deviceArgumentKey(int n);

// A key as the settings object lists it (par/DCOffset, or par\DCOffset from a raw file) turned
// back into the parameter path /par/DCOffset.
QString keyToPath(const QString& key);

// Connection type text <-> code: "ETHERNET" 0, "USB" 1, "USB1" 100, "USBU8302" 101,
// "USBR8201" 102, "OPTILINK" 103, "ETHERNETR8201" 104; -1 / empty text for anything else.
int connectionTypeCode(const QString& typeText);
QString connectionTypeText(int code);

// A stored value as text (a value the INI reader split into a list is joined again with ",").
QString valueText(const QVariant& value);

// Writes every entry of the map into the group (path as key), where it replaces the other spellings
// of its parameter (ParameterForms::parameterKey); other keys of the group stay.
void writeMap(QSettings& settings, const QString& group, const ParameterMap& map);
// Every key of the group (sub-keys included) that does not begin with "#", as path -> value.
ParameterMap readMap(QSettings& settings, const QString& group);

// Writes one generation's common maps into the COMMON (kind 0) or COMMON1 (kind 1) groups:
// the global map, the 64 channel maps and, for kind 0, VGA maps 0..3, for kind 1 group maps
// 0..31. Missing maps at the end of a short vector are skipped; other kinds write nothing.
void writeCommonGroups(QSettings& settings, int kind, const ParameterMap& global,
                       const QVector<ParameterMap>& channels, const QVector<ParameterMap>& groups);

// One DEVICES entry: name, connection type text and argument under number n.
void writeDeviceEntry(QSettings& settings, int n, const QString& name, const QString& typeText,
                      const QString& argument);

} // namespace ConfigurationFormat
