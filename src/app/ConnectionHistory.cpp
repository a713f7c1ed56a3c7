// Reading the connection history: the file opened once, its INI text divided into lines, and the
// values of the "Connection" group unescaped as the settings class unescapes them.
#include "ConnectionHistory.h"

#include "config/RegularFile.h"

#include <QFile>
#include <QHash>
#include <QVector>

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return isBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

struct IniLine
{
    QByteArray text;
    int equals = -1;  // the first "=" outside quotes
};

// The lines of INI text, as the settings class divides it: a line break or a ";" outside quotes
// ends a line, what follows the ";" up to the line break is a comment, a backslash carries the
// next character into the line (a line break too), and leading blanks and empty lines are dropped.
QVector<IniLine> iniLines(const QByteArray& data, int from)
{
    QVector<IniLine> lines;
    IniLine line;
    bool inQuotes = false;
    bool inComment = false;
    const auto endLine = [&] {
        if (!line.text.isEmpty())
            lines << line;
        line = IniLine();
        inQuotes = false;
    };
    for (int i = from; i < data.size(); ++i) {
        const char c = data.at(i);
        if (inComment) {
            inComment = !isLineBreak(c);
            continue;
        }
        if (line.text.isEmpty() && isSpace(c))
            continue;
        if ((isLineBreak(c) || c == ';') && !inQuotes) {
            endLine();
            inComment = c == ';';
            continue;
        }
        if (c == '=' && !inQuotes && line.equals < 0)
            line.equals = line.text.size();
        else if (c == '"')
            inQuotes = !inQuotes;
        line.text += c;
        if (c == '\\' && i + 1 < data.size()) {
            const char next = data.at(++i);
            line.text += next;
            // "\r\n" and "\n\r" after a backslash are one line break.
            if (i + 1 < data.size() && isLineBreak(next) && isLineBreak(data.at(i + 1)) && data.at(i + 1) != next)
                line.text += data.at(++i);
        }
    }
    endLine();
    return lines;
}

QByteArray groupOf(const QByteArray& header)
{
    const int close = header.indexOf(']');
    return header.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// The raw value of every key of the group, the last one where a key is set twice.
QHash<QByteArray, QByteArray> groupValues(const QVector<IniLine>& lines, const QByteArray& wanted)
{
    QHash<QByteArray, QByteArray> values;
    QByteArray group;
    for (const IniLine& line : lines) {
        if (line.text.startsWith('['))
            group = groupOf(line.text);
        else if (line.equals >= 0 && group == wanted)
            values.insert(line.text.left(line.equals).trimmed(), line.text.mid(line.equals + 1));
    }
    return values;
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char escapedCharacter(char c)
{
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return c;
    default:
        return 0;
    }
}

// Unescapes one value, as the settings class does: "\" escapes (C-like, with "\x" and octal
// numbers of any length), quoted parts kept as they are, blanks before and after unquoted parts
// dropped. A "," outside quotes makes a list, which is no text: nothing is returned for it.
class ValueReader
{
public:
    ValueReader(const QByteArray& value, bool utf8) : value(value), utf8(utf8) {}

    QString text()
    {
        skipBlanks();
        while (at < value.size()) {
            const char c = value.at(at);
            if (c == '\\') {
                readEscape();
            } else if (c == '"') {
                ++at;
                quoted = true;
                inQuotes = !inQuotes;
                if (!inQuotes)
                    skipBlanks();
            } else if (c == ',' && !inQuotes) {
                return QString();
            } else {
                readRun();
            }
        }
        if (!quoted)
            chopTrailingBlanks();
        return result;
    }

private:
    void skipBlanks()
    {
        while (at < value.size() && isBlank(value.at(at)))
            ++at;
        keptUpTo = result.size();
    }

    void chopTrailingBlanks()
    {
        int end = result.size();
        while (end > keptUpTo && (result.at(end - 1) == QLatin1Char(' ') || result.at(end - 1) == QLatin1Char('\t')))
            --end;
        result.truncate(end);
    }

    // Up to the next backslash, quote or comma, in the file's encoding.
    void readRun()
    {
        int end = at + 1;
        while (end < value.size() && value.at(end) != '\\' && value.at(end) != '"' && value.at(end) != ',')
            ++end;
        const QByteArray run = value.mid(at, end - at);
        result += utf8 ? QString::fromUtf8(run) : QString::fromLatin1(run);
        at = end;
    }

    void readEscape()
    {
        ++at;
        if (at >= value.size())
            return;
        const char c = value.at(at++);
        if (const char plain = escapedCharacter(c)) {
            result += QLatin1Char(plain);
        } else if (c == 'x') {
            readNumber(16);
        } else if (isOctalDigit(c)) {
            --at;
            readNumber(8);
        } else if (isLineBreak(c) && at < value.size() && isLineBreak(value.at(at)) && value.at(at) != c) {
            ++at;  // a line continued
        }
        keptUpTo = result.size();
    }

    void readNumber(int base)
    {
        if (at >= value.size() || hexDigitValue(value.at(at)) < 0 || hexDigitValue(value.at(at)) >= base)
            return;
        uint code = 0;
        while (at < value.size() && hexDigitValue(value.at(at)) >= 0 && hexDigitValue(value.at(at)) < base)
            code = code * base + uint(hexDigitValue(value.at(at++)));
        result += QChar(ushort(code));
    }

    const QByteArray& value;
    const bool utf8;
    int at = 0;
    QString result;
    int keptUpTo = 0;  // trailing blanks are dropped back to here, not into an escape
    bool inQuotes = false;
    bool quoted = false;
};

// A value as text; "@@" stands for a leading "@", any other "@Type(...)" is a value of another type.
QString textOf(const QByteArray& value, bool utf8)
{
    const QString text = ValueReader(value, utf8).text();
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (text.startsWith(QLatin1Char('@')) && text.endsWith(QLatin1Char(')')))
        return QString();
    return text;
}

} // namespace

ConnectionHistory ConnectionHistory::read(const QString& path)
{
    QFile file;
    if (!RegularFile::openForReading(path, file).isEmpty() || file.size() > kMaxFileBytes)
        return fromText(QByteArray());
    return fromText(file.read(kMaxFileBytes));
}

ConnectionHistory ConnectionHistory::fromText(const QByteArray& text)
{
    // A file that begins with the byte-order mark is UTF-8; else its bytes are Latin-1.
    const bool utf8 = text.startsWith(kByteOrderMark);
    const QHash<QByteArray, QByteArray> values =
        groupValues(iniLines(text, utf8 ? kByteOrderMark.size() : 0), QByteArrayLiteral("Connection"));
    ConnectionHistory history;
    for (int i = 0; i < kEntries; ++i) {
        const auto entry = [&](const char* key) {
            const auto found = values.constFind(key + QByteArray::number(i));
            return found == values.constEnd() ? QString() : textOf(found.value(), utf8);
        };
        history.addresses << entry("IP_ADDRESS");
        history.names << entry("NAME");
    }
    return history;
}
