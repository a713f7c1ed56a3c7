// Reading settings-script lines back: the script's encoding, the line cap, the end fixed when replay
// begins, and the field counts of the two kinds of step.
#include "ScriptStep.h"

#include "ConfigurationEncoding.h"

#include <QStringList>
#include <QTextCodec>

namespace {

constexpr qint64 kSkipChunkBytes = 64 * 1024;
constexpr qint64 kEncodingChunkBytes = 64 * 1024;
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

QByteArray withoutTrailingBlanks(QByteArray line)
{
    int size = line.size();
    while (size > 0 && (line.at(size - 1) == ' ' || line.at(size - 1) == '\r'))
        --size;
    line.truncate(size);
    return line;
}

ScriptStep wrongFormat(int lineNumber)
{
    ScriptStep step;
    step.lineNumber = lineNumber;
    step.kind = ScriptStep::Kind::WrongFormat;
    return step;
}

// At most count bytes, up to and with the next "\n" (QIODevice counts a place for a NUL).
QByteArray readLineUpTo(QIODevice& input, qint64 count)
{
    return input.readLine(count + 1);
}

// Skips the rest of an over-long line, up to and with its "\n" or up to end.
void skipRestOfLine(QIODevice& input, qint64 end)
{
    while (input.pos() < end) {
        const QByteArray chunk = readLineUpTo(input, qMin(kSkipChunkBytes, end - input.pos()));
        if (chunk.isEmpty() || chunk.endsWith('\n'))
            return;
    }
}

// Whether the bytes from the input's position up to end are valid UTF-8, read a chunk at a time so
// that a long script is never held whole. A character cut by a chunk's end is judged with the next.
bool readsAsUtf8UpTo(QIODevice& input, qint64 end)
{
    QByteArray pending;
    while (input.pos() < end) {
        const QByteArray chunk = input.read(qMin(kEncodingChunkBytes, end - input.pos()));
        if (chunk.isEmpty())
            break;
        pending += chunk;
        const int offset = ConfigurationEncoding::firstNonUtf8Byte(pending);
        if (offset == -1) {
            pending.clear();
            continue;
        }
        const bool mayBeCut = pending.size() - offset < ConfigurationFormat::kMaxUtf8BytesPerCharacter;
        if (!mayBeCut || input.pos() >= end)
            return false;
        pending.remove(0, offset);
    }
    return pending.isEmpty();
}

// A byte-order mark within a line is a character of it, not a header to drop.
QString decoded(const QByteArray& text, ScriptEncoding encoding)
{
    if (encoding == ScriptEncoding::Latin1)
        return QString::fromLatin1(text);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForMib(106)->toUnicode(text.constData(), text.size(), &state);
}

ScriptStep notUtf8(int lineNumber, uchar byte)
{
    ScriptStep step;
    step.lineNumber = lineNumber;
    step.kind = ScriptStep::Kind::NotUtf8;
    step.nonUtf8Byte = byte;
    return step;
}

} // namespace

ScriptEncoding readScriptEncoding(QIODevice& input, qint64 end)
{
    const qint64 start = input.pos();
    if (input.peek(qBound(qint64(0), end - start, qint64(kByteOrderMark.size()))) == kByteOrderMark) {
        input.skip(kByteOrderMark.size());
        return ScriptEncoding::Utf8;
    }
    const bool utf8 = readsAsUtf8UpTo(input, end);
    input.seek(start);
    return utf8 ? ScriptEncoding::Utf8 : ScriptEncoding::Latin1;
}

ScriptStep parseScriptLine(const QByteArray& line, int lineNumber, ScriptEncoding encoding)
{
    if (encoding == ScriptEncoding::Utf8) {
        const int offset = ConfigurationEncoding::firstNonUtf8Byte(line);
        if (offset != -1)
            return notUtf8(lineNumber, static_cast<uchar>(line.at(offset)));
    }
    // The recorder never writes a NUL; a line holding one is damaged and would reach the boards cut.
    if (line.contains('\0'))
        return wrongFormat(lineNumber);
    ScriptStep step;
    step.lineNumber = lineNumber;
    const QByteArray text = withoutTrailingBlanks(line);
    const QStringList fields = decoded(text, encoding).split(QLatin1Char(' '));
    const QString& word = fields.first();
    if (word == QLatin1String("SW_OPTION")) {
        if (fields.size() < 3 || fields.size() > 4)
            return wrongFormat(lineNumber);
        step.kind = ScriptStep::Kind::Program;
        step.command = fields.at(1);
        step.argument = fields.size() == 3 ? fields.at(2) : fields.at(2) + QLatin1Char(' ') + fields.at(3);
    } else if (word == QLatin1String("HW_OPTION")) {
        if (fields.size() != 5)
            return wrongFormat(lineNumber);
        step.kind = ScriptStep::Kind::Board;
        step.device = fields.at(1);
        step.operation = fields.at(2);
        step.path = fields.at(3);
        step.value = fields.at(4);
    }
    return step;
}

bool readScriptStep(QIODevice& input, qint64 end, int lineNumber, ScriptEncoding encoding, ScriptStep& step)
{
    const qint64 left = end - input.pos();
    if (left <= 0)
        return false;
    // Room for the longest line taken whole and its "\r\n", and one byte that shows it is longer.
    QByteArray line = readLineUpTo(input, qMin(left, kMaxScriptLineBytes + 3));
    if (line.isEmpty())
        return false;
    const bool complete = line.endsWith('\n') || input.pos() >= end;
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (!complete || line.size() > kMaxScriptLineBytes) {
        if (!complete)
            skipRestOfLine(input, end);
        step = wrongFormat(lineNumber);
        return true;
    }
    step = parseScriptLine(line, lineNumber, encoding);
    return true;
}
