// Reading INI names and values as plain text, as the settings class reads them.
#include "IniUnescape.h"

namespace IniUnescape {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The value of c as a digit of the base (8 or 16), or -1.
int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

char simpleEscape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\': return c;
    default: return 0;
    }
}

// One value read element by element. Trailing blanks of an unquoted element are dropped back to
// the last escape, which keeps a blank it writes. Where the value ends within an escape, the
// element ends there as it is, its trailing blanks kept.
class ValueReader
{
public:
    ValueReader(const QByteArray& data, int from, int to) : data(data), at(from), to(to) {}

    QStringList read()
    {
        skipBlanks();
        while (at < to) {
            const char c = data.at(at);
            if (c == '\\') {
                if (!readEscape())
                    return finish();
            } else if (c == '"') {
                ++at;
                quoted = true;
                inQuotes = !inQuotes;
                if (!inQuotes)
                    skipBlanks();
            } else if (c == ',' && !inQuotes) {
                endElement();
                ++at;
                skipBlanks();
            } else {
                readPlainRun();
            }
        }
        if (!quoted)
            chopTrailingBlanks();
        return finish();
    }

private:
    void skipBlanks()
    {
        while (at < to && isBlank(data.at(at)))
            ++at;
        keptUpTo = current.size();
    }

    // Up to the next backslash, quote or comma; a comma or quote where the run starts is part of it.
    void readPlainRun()
    {
        int end = at + 1;
        while (end < to && data.at(end) != '\\' && data.at(end) != '"' && data.at(end) != ',')
            ++end;
        current += QLatin1String(data.constData() + at, end - at);
        at = end;
    }

    // The escape at the backslash at `at`; false when the value ends within it.
    bool readEscape()
    {
        ++at;
        if (at >= to)
            return false;
        const char c = data.at(at++);
        if (const char escaped = simpleEscape(c)) {
            current += QLatin1Char(escaped);
        } else if (c == 'x') {
            if (at >= to)
                return false;
            if (digitValue(data.at(at), 16) != -1 && !readNumber(16, 0))
                return false;
        } else if (c >= '0' && c <= '7') {
            if (!readNumber(8, static_cast<uint>(c - '0')))
                return false;
        } else if (c == '\n' || c == '\r') {
            // A line continued: a CR LF or LF CR pair is one line end.
            if (at < to && (data.at(at) == '\n' || data.at(at) == '\r') && data.at(at) != c)
                ++at;
        }
        // Any other character is dropped with its backslash.
        keptUpTo = current.size();
        return true;
    }

    // The digits from `at` on, added to value; the character of the code's last 16 bits is added.
    // False when the value ends with them.
    bool readNumber(int base, uint value)
    {
        const int shift = base == 16 ? 4 : 3;
        int digit = -1;
        while (at < to && (digit = digitValue(data.at(at), base)) != -1) {
            value = (value << shift) + static_cast<uint>(digit);
            ++at;
        }
        current += QChar(static_cast<ushort>(value & 0xFFFF));
        return at < to;
    }

    void chopTrailingBlanks()
    {
        int size = current.size();
        while (size > keptUpTo && (current.at(size - 1) == QLatin1Char(' ') || current.at(size - 1) == QLatin1Char('\t')))
            --size;
        current.truncate(size);
    }

    void endElement()
    {
        if (!quoted)
            chopTrailingBlanks();
        elements << current;
        current.clear();
        quoted = false;
    }

    QStringList finish()
    {
        elements << current;
        return elements;
    }

    const QByteArray& data;
    int at;
    const int to;
    QString current;
    QStringList elements;
    bool inQuotes = false;
    bool quoted = false;  // the element being read had double quotes
    int keptUpTo = 0;
};

} // namespace

QStringList valueElements(const QByteArray& data, int from, int to)
{
    return ValueReader(data, from, to).read();
}

QString name(const QByteArray& data, int from, int to)
{
    QString result;
    int at = from;
    while (at < to) {
        const char c = data.at(at);
        if (c == '\\') {
            result += QLatin1Char('/');
            ++at;
            continue;
        }
        if (c == '%' && at + 1 < to) {
            const bool wide = data.at(at + 1) == 'U';
            const int digits = wide ? 4 : 2;
            const int first = at + (wide ? 2 : 1);
            bool ok = false;
            const int code = first + digits <= to ? data.mid(first, digits).toInt(&ok, 16) : 0;
            if (ok) {
                result += QChar(static_cast<ushort>(code));
                at = first + digits;
                continue;
            }
        }
        result += QLatin1Char(c);
        ++at;
    }
    return result;
}

} // namespace IniUnescape
