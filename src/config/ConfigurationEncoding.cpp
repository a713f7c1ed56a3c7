// Reading a configuration file's bytes as UTF-8 or Latin-1, and the escaped text the settings class reads.
#include "ConfigurationEncoding.h"

#include "ConfigurationFormat.h"
#include "IniLine.h"

#include <QTextCodec>

#include <algorithm>

namespace ConfigurationEncoding {
namespace {

const char kHexDigits[] = "0123456789ABCDEF";

QTextCodec* utf8Codec()
{
    return QTextCodec::codecForMib(106);
}

// The length of the UTF-8 character that begins at offset `at`, its code put in c; 0 when no valid
// character begins there (a stray or missing continuation byte, an overlong form, a surrogate, a
// code beyond U+10FFFF), as Qt's UTF-8 codec judges too.
int utf8CharacterAt(const QByteArray& bytes, int at, uint& c)
{
    const uchar lead = static_cast<uchar>(bytes.at(at));
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    int length = 0;
    uchar secondMin = 0x80;
    uchar secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        secondMax = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    c = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const uchar next = static_cast<uchar>(bytes.at(at + k));
        if (next < (k == 1 ? secondMin : 0x80) || next > (k == 1 ? secondMax : 0xBF))
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    return length;
}

// A byte-order mark within the text is a character of it, not a header to drop.
QString fromUtf8(const char* data, int size)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return utf8Codec()->toUnicode(data, size, &state);
}

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

bool isHexDigit(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendHex(QByteArray& out, ushort value, int digits)
{
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xF];
}

// A group or key name: each UTF-16 unit outside ASCII as %XX (up to U+00FF) or %UXXXX, as the
// settings class writes names; ASCII stays as it is, escapes included.
void appendEscapedName(QByteArray& out, const QString& name)
{
    for (const QChar c : name) {
        const ushort unit = c.unicode();
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit <= 0xFF) {
            out += '%';
            appendHex(out, unit, 2);
        } else {
            out += "%U";
            appendHex(out, unit, 4);
        }
    }
}

// A value: each UTF-16 unit outside ASCII as \x followed by its hex digits, as the settings class
// writes values. Its reader takes every hex digit that follows \x, so hex digits right after such an
// escape are escaped too. ASCII and its escape pairs stay as they are. A backslash before a
// character outside ASCII is no escape the settings class knows; it is dropped alone, so that the
// character and its neighbours read as they would without it (dropping the pair, as the settings
// class does with an escape it does not know, would hand a \x escape before the pair the hex
// digits after it).
void appendEscapedValue(QByteArray& out, const QString& value)
{
    bool escapeHexDigits = false;
    for (int i = 0; i < value.size(); ++i) {
        const ushort unit = value.at(i).unicode();
        const bool escapesNext = unit == '\\' && i + 1 < value.size();
        if (escapesNext && value.at(i + 1).unicode() >= 0x80)
            continue;
        if (escapesNext) {
            out += '\\';
            out += static_cast<char>(value.at(++i).unicode());
            escapeHexDigits = false;
        } else if (unit >= 0x80 || (escapeHexDigits && isHexDigit(unit))) {
            out += "\\x";
            out += QByteArray::number(unit, 16);
            escapeHexDigits = true;
        } else {
            out += static_cast<char>(unit);
            escapeHexDigits = false;
        }
    }
}

// Bytes read as UTF-8, or byte by byte as Latin-1.
QString decoded(const QByteArray& text, int from, int to, bool utf8)
{
    const char* data = text.constData() + from;
    return utf8 ? fromUtf8(data, to - from) : QString::fromLatin1(data, to - from);
}

// One line of the text with the characters of its name and value escaped.
void appendEscapedLine(QByteArray& out, const QByteArray& text, const IniLine& line, bool utf8)
{
    const int end = line.start + line.length;
    const bool hasValue = text.at(line.start) != '[' && line.equals != -1;
    const int nameEnd = hasValue ? line.equals : end;
    appendEscapedName(out, decoded(text, line.start, nameEnd, utf8));
    if (!hasValue)
        return;
    out += '=';
    appendEscapedValue(out, decoded(text, line.equals + 1, end, utf8));
}

bool isInvisible(uint c)
{
    if (ConfigurationFormat::isHiddenCharacter(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:
        return c != ' ';
    default:
        return false;
    }
}

void appendVisible(QString& shown, uint c)
{
    if (isInvisible(c))
        shown += characterMark(c);
    else
        shown += QString::fromUcs4(&c, 1);
}

// A line end keeps the lines of a text apart as the program's own line ends do: a line feed, or a
// carriage return before one. A lone carriage return would send a terminal back over the line.
bool isLineEnd(const QString& text, int i)
{
    const QChar c = text.at(i);
    const bool lineFeedFollows = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
    return c == QLatin1Char('\n') || (c == QLatin1Char('\r') && lineFeedFollows);
}

// Whether the character c, which begins at index i of the text, is shown as its mark. A surrogate
// without its other half is no character: a font has nothing to draw for it.
bool isMarkedWhenShown(const QString& text, int i, uint c)
{
    if (QChar::isSurrogate(c))
        return true;
    return ConfigurationFormat::isHiddenCharacter(c) && !isLineEnd(text, i);
}

} // namespace

QString otherUnicodeEncoding(const QByteArray& bytes)
{
    const auto startsWith = [&bytes](const char* mark, int size) { return bytes.startsWith(QByteArray(mark, size)); };
    if (startsWith("\xFF\xFE\0\0", 4) || startsWith("\0\0\xFE\xFF", 4))
        return QStringLiteral("UTF-32");
    if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2))
        return QStringLiteral("UTF-16");
    if (bytes.size() < 4)
        return QString();
    // A configuration begins with ASCII: a group, a key, a comment or a line break.
    const auto nul = [&bytes](int i) { return bytes.at(i) == '\0'; };
    if ((!nul(0) && nul(1) && nul(2) && nul(3)) || (nul(0) && nul(1) && nul(2) && !nul(3)))
        return QStringLiteral("UTF-32");
    if ((!nul(0) && nul(1) && !nul(2) && nul(3)) || (nul(0) && !nul(1) && nul(2) && !nul(3)))
        return QStringLiteral("UTF-16");
    return QString();
}

bool readsAsUtf8(const QByteArray& bytes)
{
    return ConfigurationFormat::withoutByteOrderMark(bytes).size() != bytes.size() || firstNonUtf8Byte(bytes) == -1;
}

int firstNonUtf8Byte(const QByteArray& bytes)
{
    uint c = 0;
    for (int i = 0; i < bytes.size();) {
        const int length = utf8CharacterAt(bytes, i, c);
        if (length == 0)
            return i;
        i += length;
    }
    return -1;
}

QByteArray settingsText(const QByteArray& bytes)
{
    const QByteArray text = ConfigurationFormat::withoutByteOrderMark(bytes);
    if (isAscii(text))
        return text;
    const bool utf8 = readsAsUtf8(bytes);
    QByteArray escaped;
    escaped.reserve(text.size() + text.size() / 2);
    int copied = 0;
    int pos = 0;
    IniLine line;
    while (IniLine::next(text, pos, line)) {
        // Blanks and comments between lines are no part of any name or value.
        escaped += text.mid(copied, line.start - copied);
        appendEscapedLine(escaped, text, line, utf8);
        copied = line.start + line.length;
    }
    escaped += text.mid(copied);
    return escaped;
}

QString characterMark(uint c)
{
    return QStringLiteral("<U+") + QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0'))
           + QLatin1Char('>');
}

QString visibleExcerpt(const QString& text, int maxCharacters)
{
    QString shown;
    for (int i = 0, characters = 0; i < text.size() && characters < maxCharacters; ++characters) {
        const uint c = ConfigurationFormat::characterAt(text, i);
        appendVisible(shown, c);
        i += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return shown;
}

QString visibleExcerpt(const QByteArray& bytes, bool utf8, int maxCharacters)
{
    QString shown;
    for (int i = 0, characters = 0; i < bytes.size() && characters < maxCharacters; ++characters) {
        const uchar byte = static_cast<uchar>(bytes.at(i));
        uint c = byte;
        const int length = utf8 ? utf8CharacterAt(bytes, i, c) : 1;
        if (length == 0) {
            shown += QStringLiteral("<0x") + QString::number(byte, 16).toUpper() + QLatin1Char('>');
            ++i;
        } else {
            appendVisible(shown, c);
            i += length;
        }
    }
    return shown;
}

QString markedText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size();) {
        const uint c = ConfigurationFormat::characterAt(text, i);
        const int units = QChar::requiresSurrogates(c) ? 2 : 1;
        if (isMarkedWhenShown(text, i, c))
            shown += characterMark(c);
        else
            shown += text.midRef(i, units);
        i += units;
    }
    return shown;
}

} // namespace ConfigurationEncoding
