// Whole-file check of a configuration file, done before the file changes anything.
#include "ConfigurationFileCheck.h"

#include "ConfigurationFormat.h"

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

bool tooLong(const QString& text)
{
    return text.toUtf8().size() > kMaxTextBytes;
}

// Every group, key and value within the length limit; the first that is not, else empty.
QString overlongText(QSettings& settings)
{
    for (const QString& group : settings.childGroups()) {
        if (tooLong(group))
            return QStringLiteral("the group name ") + group.left(40) + QStringLiteral("...");
    }
    for (const QString& key : settings.allKeys()) {
        const QString leaf = key.section(QLatin1Char('/'), 1);
        if (tooLong(leaf.isEmpty() ? key : leaf))
            return QStringLiteral("the key ") + key.left(40) + QStringLiteral("...");
        if (tooLong(ConfigurationFormat::valueText(settings.value(key))))
            return QStringLiteral("the value of ") + key.left(60);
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

} // namespace

Result check(const QString& path, const Rules& rules)
{
    QFile file(path);
    if (!file.exists())
        return refused(QStringLiteral("the file does not exist"));
    if (file.size() > kMaxFileBytes)
        return refused(QStringLiteral("the file is larger than 16 MiB"));
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("the file cannot be read: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    const QString form = typedValueForm(bytes);
    if (!form.isEmpty())
        return refused(QStringLiteral("the file holds a value in the typed form ") + form
                       + QStringLiteral("...), which configuration files never hold"));

    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return refused(QStringLiteral("the file is not a readable INI file"));
    if (!settings.childGroups().contains(ConfigurationFormat::kDevicesGroup))
        return refused(QStringLiteral("the file has no DEVICES group"));
    const QString overlong = overlongText(settings);
    if (!overlong.isEmpty())
        return refused(overlong + QStringLiteral(" is longer than 255 bytes"));
    const QString prefixProblem = outputPrefixProblem(settings);
    if (!prefixProblem.isEmpty())
        return refused(prefixProblem);
    Result result;
    const QString boardProblem = readBoards(settings, rules, result.boards);
    if (!boardProblem.isEmpty())
        return refused(boardProblem);
    result.accepted = true;
    return result;
}

} // namespace ConfigurationFileCheck
