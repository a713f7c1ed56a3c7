// Whole-file check of a configuration file, done before the file changes anything.
#include "ConfigurationFileCheck.h"

#include "ConfigurationEncoding.h"
#include "ConfigurationFormat.h"
#include "IniLine.h"
#include "RegularFile.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>

namespace ConfigurationFileCheck {
namespace {

Result refused(const QString& reason)
{
    Result result;
    result.reason = reason;
    return result;
}

// The settings class turns values in these forms into objects of its own; the program writes text
// only, so a file holding one was not written by it.
QString typedValueForm(const QByteArray& bytes)
{
    for (const char* form : {"@Variant(", "@ByteArray(", "@Rect(", "@Size(", "@Point("}) {
        if (bytes.contains(form))
            return QString::fromLatin1(form);
    }
    return QString();
}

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

// The start of a line for a message, decoded as the file is read: at most 40 characters, those that
// cannot be seen shown by their code (a NUL as <U+0000>, a byte-order mark as <U+FEFF>).
QString lineExcerpt(const QByteArray& data, const IniLine& line, bool utf8)
{
    constexpr int kShownCharacters = 40;
    constexpr int kMaxBytesPerCharacter = 4;
    const QByteArray start = data.mid(line.start, qMin(line.length, kShownCharacters * kMaxBytesPerCharacter));
    return ConfigurationEncoding::visibleExcerpt(ConfigurationEncoding::decoded(start, utf8), kShownCharacters);
}

// A line the settings class cannot read: a group line without "]", a value line without "=" or
// with nothing before it. The settings class only says a file is malformed when it first reads the
// group concerned and not at all when it has the file cached, so the text is checked itself.
QString unreadableLine(const QByteArray& data, bool utf8)
{
    int pos = 0;
    IniLine line;
    while (IniLine::next(data, pos, line)) {
        const auto where = [&]() {
            return QStringLiteral("line %1 (\"%2\")")
                .arg(lineNumberAt(data, line.start))
                .arg(lineExcerpt(data, line, utf8));
        };
        if (data.at(line.start) == '[') {
            const int close = data.indexOf(']', line.start);
            if (close == -1 || close >= line.start + line.length)
                return where() + QStringLiteral(" opens a group without closing it with \"]\"");
            continue;
        }
        if (line.equals == -1)
            return where() + QStringLiteral(" has no \"=\"");
        if (data.mid(line.start, line.equals - line.start).trimmed().isEmpty())
            return where() + QStringLiteral(" has no key before \"=\"");
    }
    return QString();
}

// A key the settings class reads with an empty part (from a key "/" or a group "[]", say): it
// can list it, but no value is found under it.
QString keyWithEmptyPart(QSettings& settings)
{
    for (const QString& key : settings.allKeys()) {
        if (key.split(QLatin1Char('/')).contains(QString()))
            return QStringLiteral("the key \"") + key.left(60) + QStringLiteral("\" has an empty name part");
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
            return QStringLiteral("the group name ") + group.left(40) + QStringLiteral("...")
                   + longerThanText(kMaxNameBytes);
    }
    for (const QString& key : settings.allKeys()) {
        const QString leaf = key.section(QLatin1Char('/'), 1);
        if (longerThan(leaf.isEmpty() ? key : leaf, kMaxNameBytes))
            return QStringLiteral("the key ") + key.left(40) + QStringLiteral("...")
                   + longerThanText(kMaxNameBytes);
        if (longerThan(ConfigurationFormat::valueText(settings.value(key)), kMaxValueBytes))
            return QStringLiteral("the value of ") + key.left(60) + longerThanText(kMaxValueBytes);
    }
    return QString();
}

QString outputPrefixProblem(QSettings& settings)
{
    const QString prefix = settings.value(ConfigurationFormat::kOutputGroup + QStringLiteral("/prefix")).toString();
    if (prefix.contains(QLatin1Char('/')) || prefix.contains(QLatin1Char('\\')) || prefix.contains(QLatin1String("..")))
        return QStringLiteral("the output file prefix \"") + prefix
               + QStringLiteral("\" must not contain path separators or \"..\"");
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
            return QStringLiteral("the DEVICES key ") + key + QStringLiteral(" is not DEV_<n>_NAME, _TYPE or _ARG (n 0 to 99)");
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
                   + board.typeText + QLatin1Char('"');
        if (board.argument.trimmed().isEmpty())
            return QStringLiteral("the device entry ") + number + QStringLiteral(" has no connection argument");
        // A name that is no valid text cannot name the board's groups.
        if (!board.name.isValidUtf16() || !board.argument.isValidUtf16())
            return QStringLiteral("the device entry ") + number + QStringLiteral(" has a name or argument that is not valid text");
        board.namedByUrl = rules.deviceUrl && board.name == rules.deviceUrl(board.typeCode, board.argument);
        if (!board.namedByUrl && rules.nameProblem) {
            const QString problem = rules.nameProblem(board.name);
            if (!problem.isEmpty())
                return QStringLiteral("the device entry ") + number + QStringLiteral(": ") + problem;
        }
        boards.append(board);
    }
    return QString();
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
    const QString form = typedValueForm(bytes);
    if (!form.isEmpty())
        return QStringLiteral("the file holds a value in the typed form ") + form
               + QStringLiteral("...), which configuration files never hold");
    return unreadableLine(ConfigurationFormat::withoutByteOrderMark(bytes), ConfigurationEncoding::readsAsUtf8(bytes));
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
    if (!settings.childGroups().contains(ConfigurationFormat::kDevicesGroup))
        return QStringLiteral("the file has no DEVICES group");
    const QString overlong = overlongText(settings);
    if (!overlong.isEmpty())
        return overlong;
    const QString prefixProblem = outputPrefixProblem(settings);
    if (!prefixProblem.isEmpty())
        return prefixProblem;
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
    const auto text = std::make_shared<ConfigurationText>(ConfigurationEncoding::settingsText(bytes), workingFolder);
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
