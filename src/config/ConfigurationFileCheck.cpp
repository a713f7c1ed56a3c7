// Whole-file check of a configuration file, done before the file changes anything.
#include "ConfigurationFileCheck.h"

#include "ConfigurationEncoding.h"
#include "ConfigurationFormat.h"
#include "IniLine.h"
#include "IniUnescape.h"
#include "ParameterChangeService.h"
#include "RegularFile.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>

namespace ConfigurationFileCheck {
namespace {

using ConfigurationEncoding::visibleExcerpt;
using ConfigurationFormat::characterAt;
using ConfigurationFormat::controlCharacterName;
using ConfigurationFormat::firstControlCharacter;
using ConfigurationFormat::isControlCharacter;

const QString kNoControlCharacters = QStringLiteral(", which no group, key or value may hold");

Result refused(const QString& reason)
{
    Result result;
    result.reason = reason;
    return result;
}

// The settings class makes an object of a value, or of an element of a list, that begins with one
// of these forms (@DateTime( and @Variant( through a data stream); the program writes text only,
// which the settings class keeps apart from them by a second "@".
QString typedForm(const QString& element)
{
    for (const char* form : {"@Variant(", "@ByteArray(", "@Rect(", "@Size(", "@Point(", "@DateTime("}) {
        if (element.startsWith(QLatin1String(form)))
            return QString::fromLatin1(form);
    }
    return QString();
}

} // namespace

// A line the settings class cannot read is passed over as it passes over it: a value line without
// "=" gives nothing, a group line without "]" names the group by the rest of the line.
QString typedValueProblem(const QByteArray& text)
{
    QString group;
    int pos = 0;
    IniLine line;
    while (IniLine::next(text, pos, line)) {
        const int lineEnd = line.start + line.length;
        if (text.at(line.start) == '[') {
            const int close = text.indexOf(']', line.start);
            const int groupEnd = close == -1 || close > lineEnd ? lineEnd : close;
            group = IniUnescape::name(text, line.start + 1, groupEnd).trimmed() + QLatin1Char('/');
            continue;
        }
        if (line.equals == -1)
            continue;
        for (const QString& element : IniUnescape::valueElements(text, line.equals + 1, lineEnd)) {
            const QString form = typedForm(element);
            if (form.isEmpty())
                continue;
            const QString key = IniUnescape::name(text, line.start, line.equals).trimmed();
            return QStringLiteral("the value of ") + visibleExcerpt(group + key, 60)
                   + QStringLiteral(" holds the typed form ") + form
                   + QStringLiteral("...), which configuration files never hold");
        }
    }
    return QString();
}

namespace {

// The number of the text line (1 for the first) holding the byte at offset.
int lineNumberAt(const QByteArray& data, int offset)
{
    int number = 1;
    for (int i = 0; i < offset; ++i) {
        if (data.at(i) == '\n' || (data.at(i) == '\r' && (i + 1 >= data.size() || data.at(i + 1) != '\n')))
            ++number;
    }
    return number;
}

// A line of the text for a message: its number and its start, decoded as the file is read, at most
// 40 characters, those that cannot be seen shown by their code (a NUL as <U+0000>, a byte-order
// mark as <U+FEFF>, a byte that is no UTF-8 in a UTF-8 text as <0xE4>).
QString quotedLine(const QByteArray& data, int start, int length, bool utf8)
{
    constexpr int kShownCharacters = 40;
    const QByteArray shown =
        data.mid(start, qMin(length, kShownCharacters * ConfigurationFormat::kMaxUtf8BytesPerCharacter));
    return QStringLiteral("line %1 (\"%2\")")
        .arg(lineNumberAt(data, start))
        .arg(visibleExcerpt(shown, utf8, kShownCharacters));
}

// Why the settings class cannot read a line: a group line without "]", a value line without "=" or
// with nothing before it; else an empty text.
QString unreadablePart(const QByteArray& data, const IniLine& line)
{
    if (data.at(line.start) == '[') {
        const int close = data.indexOf(']', line.start);
        if (close == -1 || close >= line.start + line.length)
            return QStringLiteral(" opens a group without closing it with \"]\"");
        return QString();
    }
    if (line.equals == -1)
        return QStringLiteral(" has no \"=\"");
    if (data.mid(line.start, line.equals - line.start).trimmed().isEmpty())
        return QStringLiteral(" has no key before \"=\"");
    return QString();
}

// The offset of the first control character of ASCII in a line, or -1. The line end of a line
// continued after a backslash or within double quotes is none. A byte outside ASCII is part of a
// character that is judged in the text as read (controlCharacterInText).
int controlCharacterIn(const QByteArray& data, const IniLine& line)
{
    for (int i = line.start; i < line.start + line.length; ++i) {
        const uchar c = static_cast<uchar>(data.at(i));
        if (c < 0x80 && c != '\n' && c != '\r' && isControlCharacter(c))
            return i;
    }
    return -1;
}

// A line the settings class cannot read, or one holding a control character. The settings class
// only says a file is malformed when it first reads the group concerned and not at all when it has
// the file cached, so the text is checked itself; and it keeps a NUL in a name or value, which a
// board would then get cut short. Comments are not looked at.
QString lineProblem(const QByteArray& data, bool utf8)
{
    int pos = 0;
    IniLine line;
    while (IniLine::next(data, pos, line)) {
        QString problem = unreadablePart(data, line);
        const int control = controlCharacterIn(data, line);
        if (problem.isEmpty() && control != -1)
            problem = QStringLiteral(" holds ") + controlCharacterName(static_cast<uchar>(data.at(control)))
                      + kNoControlCharacters;
        if (!problem.isEmpty())
            return quotedLine(data, line.start, line.length, utf8) + problem;
    }
    return QString();
}

// A text that begins with the UTF-8 byte-order mark is UTF-8 throughout: the first line where it is
// not, else an empty text. Such a line is never read with replacement characters.
QString nonUtf8Line(const QByteArray& bytes)
{
    const QByteArray text = ConfigurationFormat::withoutByteOrderMark(bytes);
    if (text.size() == bytes.size())
        return QString();
    const int offset = ConfigurationEncoding::firstNonUtf8Byte(text);
    if (offset == -1)
        return QString();
    const int start = qMax(text.lastIndexOf('\n', offset), text.lastIndexOf('\r', offset)) + 1;
    int end = offset;
    while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
        ++end;
    return quotedLine(text, start, end - start, true)
           + QStringLiteral(" holds the byte 0x") + QString::number(static_cast<uchar>(text.at(offset)), 16).toUpper()
           + QStringLiteral(", which is not UTF-8 text, although the file begins with the UTF-8 byte-order mark");
}

// A control character in a group, key or value as read: one outside ASCII (a format character, a
// C1 control), or one that an escape puts there (%00 in a name; \0, \x1b or \n in a value), which
// reaches a board as one written as it is would.
QString controlCharacterInText(QSettings& settings)
{
    for (const QString& key : settings.allKeys()) {
        const int inKey = firstControlCharacter(key);
        if (inKey != -1)
            return QStringLiteral("the key \"") + visibleExcerpt(key, 60) + QStringLiteral("\" holds ")
                   + controlCharacterName(characterAt(key, inKey)) + kNoControlCharacters;
        const QString value = ConfigurationFormat::valueText(settings.value(key));
        const int inValue = firstControlCharacter(value);
        if (inValue != -1)
            return QStringLiteral("the value of ") + visibleExcerpt(key, 60) + QStringLiteral(" (\"")
                   + visibleExcerpt(value, 40) + QStringLiteral("\") holds ")
                   + controlCharacterName(characterAt(value, inValue)) + kNoControlCharacters;
    }
    return QString();
}

// A key the settings class reads with an empty part (from a key "/" or a group "[]", say): it
// can list it, but no value is found under it.
QString keyWithEmptyPart(QSettings& settings)
{
    for (const QString& key : settings.allKeys()) {
        if (key.split(QLatin1Char('/')).contains(QString()))
            return QStringLiteral("the key \"") + visibleExcerpt(key, 60) + QStringLiteral("\" has an empty name part");
    }
    return QString();
}

bool longerThan(const QString& text, int maxBytes)
{
    return text.toUtf8().size() > maxBytes;
}

QString longerThanText(int maxBytes)
{
    return QStringLiteral(" is longer than %1 bytes").arg(maxBytes);
}

// Every group, key and value within its length limit; the first that is not, else empty.
QString overlongText(QSettings& settings)
{
    using ConfigurationFormat::kMaxNameBytes;
    using ConfigurationFormat::kMaxValueBytes;
    for (const QString& group : settings.childGroups()) {
        if (longerThan(group, kMaxNameBytes))
            return QStringLiteral("the group name ") + visibleExcerpt(group, 40) + QStringLiteral("...")
                   + longerThanText(kMaxNameBytes);
    }
    for (const QString& key : settings.allKeys()) {
        const QString leaf = key.section(QLatin1Char('/'), 1);
        if (longerThan(leaf.isEmpty() ? key : leaf, kMaxNameBytes))
            return QStringLiteral("the key ") + visibleExcerpt(key, 40) + QStringLiteral("...")
                   + longerThanText(kMaxNameBytes);
        if (longerThan(ConfigurationFormat::valueText(settings.value(key)), kMaxValueBytes))
            return QStringLiteral("the value of ") + visibleExcerpt(key, 60) + longerThanText(kMaxValueBytes);
    }
    return QString();
}

// The output file prefix by the rule the program sets it by.
QString outputPrefixProblem(QSettings& settings, const Rules& rules)
{
    if (!rules.prefixProblem)
        return QString();
    const QString key = ConfigurationFormat::kOutputGroup + QStringLiteral("/prefix");
    const QString problem = rules.prefixProblem(ConfigurationFormat::valueText(settings.value(key)));
    return problem.isEmpty() ? problem : QStringLiteral("the value of ") + key + QStringLiteral(": ") + problem;
}

// Two entries whose names give one group prefix, named with the reason, or an empty text: their
// boards would keep their values in the same groups, and each would be given the other's.
QString sharedGroups(const QVector<BoardEntry>& boards)
{
    using ConfigurationFormat::shownBoardName;
    QHash<QString, const BoardEntry*> byPrefix;
    for (const BoardEntry& board : boards) {
        const QString prefix = deviceGroupPrefix(board.name);
        const BoardEntry* earlier = byPrefix.value(prefix);
        if (!earlier) {
            byPrefix.insert(prefix, &board);
            continue;
        }
        if (earlier->name == board.name)
            return QStringLiteral("the device entries %1 and %2 are both named ")
                       .arg(earlier->number)
                       .arg(board.number)
                   + shownBoardName(board.name);
        return QStringLiteral("the device entries %1 (%2) and %3 (%4) cannot both be loaded: ")
                   .arg(QString::number(earlier->number), shownBoardName(earlier->name), QString::number(board.number),
                        shownBoardName(board.name))
               + ConfigurationFormat::sharedGroupsReason(prefix);
    }
    return QString();
}

// The DEVICES entries by number; a reason when a key or an entry is not usable.
QString readBoards(QSettings& settings, const Rules& rules, QVector<BoardEntry>& boards)
{
    static const QRegularExpression keyPattern(QStringLiteral("^DEV_(0|[1-9][0-9]?)_(NAME|TYPE|ARG)$"));
    QMap<int, QMap<QString, QString>> fields;
    settings.beginGroup(ConfigurationFormat::kDevicesGroup);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = keyPattern.match(key);
        if (!match.hasMatch()) {
            settings.endGroup();
            return QStringLiteral("the DEVICES key ") + visibleExcerpt(key, key.size())
                   + QStringLiteral(" is not DEV_<n>_NAME, _TYPE or _ARG (n 0 to 99)");
        }
        fields[match.captured(1).toInt()][match.captured(2)] = ConfigurationFormat::valueText(settings.value(key));
    }
    settings.endGroup();

    for (auto entry = fields.cbegin(); entry != fields.cend(); ++entry) {
        const QString number = QString::number(entry.key());
        if (entry->size() != 3)
            return QStringLiteral("the device entry ") + number + QStringLiteral(" lacks its NAME, TYPE or ARG key");
        BoardEntry board;
        board.number = entry.key();
        board.name = entry->value(QStringLiteral("NAME"));
        board.typeText = entry->value(QStringLiteral("TYPE"));
        board.argument = entry->value(QStringLiteral("ARG"));
        board.typeCode = ConfigurationFormat::connectionTypeCode(board.typeText);
        if (board.typeCode < 0)
            return QStringLiteral("the device entry ") + number + QStringLiteral(" has the unknown connection type \"")
                   + visibleExcerpt(board.typeText, board.typeText.size()) + QLatin1Char('"');
        if (board.argument.trimmed().isEmpty())
            return QStringLiteral("the device entry ") + number + QStringLiteral(" has no connection argument");
        // A name that is no valid text cannot name the board's groups.
        if (!board.name.isValidUtf16() || !board.argument.isValidUtf16())
            return QStringLiteral("the device entry ") + number + QStringLiteral(" has a name or argument that is not valid text");
        if (rules.argumentProblem) {
            const QString problem = rules.argumentProblem(board.argument);
            if (!problem.isEmpty())
                return QStringLiteral("the device entry ") + number + QStringLiteral(": ") + problem;
        }
        board.namedByUrl = rules.deviceUrl && board.name == rules.deviceUrl(board.typeCode, board.argument);
        if (!board.namedByUrl && rules.nameProblem) {
            const QString problem = rules.nameProblem(board.name);
            if (!problem.isEmpty())
                return QStringLiteral("the device entry ") + number + QStringLiteral(": ") + problem;
        }
        boards.append(board);
    }
    return sharedGroups(boards);
}

// The file's bytes as read, or why it cannot be read. Only a regular file is read: opening a named
// pipe waits for a writer, and a device may never end. The file is opened once and measured by what
// is read of it, byte-order mark included, so that a file that grows meanwhile is refused too.
QString readText(const QString& path, QByteArray& bytes)
{
    QFile file;
    const QString notOpened = RegularFile::openForReading(path, file);
    if (!notOpened.isEmpty())
        return notOpened;
    bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("the file cannot be read: ") + file.errorString();
    if (bytes.size() > kMaxFileBytes)
        return QStringLiteral("the file is larger than 16 MiB");
    return QString();
}

// What the bytes themselves show of a file the program did not write, or an empty text.
QString byteProblem(const QByteArray& bytes)
{
    const QString encoding = ConfigurationEncoding::otherUnicodeEncoding(bytes);
    if (!encoding.isEmpty())
        return QStringLiteral("the file is ") + encoding + QStringLiteral(" text; configuration files are UTF-8");
    const QString notUtf8 = nonUtf8Line(bytes);
    if (!notUtf8.isEmpty())
        return notUtf8;
    return lineProblem(ConfigurationFormat::withoutByteOrderMark(bytes), ConfigurationEncoding::readsAsUtf8(bytes));
}

// What the settings class reads of the text: a reason when it is not usable, else the boards.
QString settingsProblem(QSettings& settings, const Rules& rules, QVector<BoardEntry>& boards)
{
    settings.allKeys();  // reads every group, which is when the settings class finds one malformed
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("the file is not a readable INI file");
    const QString emptyPart = keyWithEmptyPart(settings);
    if (!emptyPart.isEmpty())
        return emptyPart;
    // The prefix's own rule says more of a control character in it than the rule for all values.
    const QString prefixProblem = outputPrefixProblem(settings, rules);
    if (!prefixProblem.isEmpty())
        return prefixProblem;
    const QString controlCharacter = controlCharacterInText(settings);
    if (!controlCharacter.isEmpty())
        return controlCharacter;
    if (!settings.childGroups().contains(ConfigurationFormat::kDevicesGroup))
        return QStringLiteral("the file has no DEVICES group");
    const QString overlong = overlongText(settings);
    if (!overlong.isEmpty())
        return overlong;
    return readBoards(settings, rules, boards);
}

} // namespace

Result check(const QString& path, const Rules& rules, const QString& workingFolder)
{
    QByteArray bytes;
    QString problem = readText(path, bytes);
    if (problem.isEmpty())
        problem = byteProblem(bytes);
    if (!problem.isEmpty())
        return refused(problem);
    const QByteArray settingsText = ConfigurationEncoding::settingsText(bytes);
    // Judged before the settings class ever reads the text, for it makes the objects as it reads.
    problem = typedValueProblem(settingsText);
    if (!problem.isEmpty())
        return refused(problem);
    const auto text = std::make_shared<ConfigurationText>(settingsText, workingFolder);
    if (!text->problem().isEmpty()) {
        Result result = refused(text->problem());
        result.workingCopyFailed = true;
        return result;
    }
    Result result;
    problem = settingsProblem(text->settings(), rules, result.boards);
    if (!problem.isEmpty())
        return refused(problem);
    result.accepted = true;
    result.text = text;
    return result;
}

} // namespace ConfigurationFileCheck
