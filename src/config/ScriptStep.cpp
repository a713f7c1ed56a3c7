// Reading settings-script lines back: the script's encoding, its line ends, the line cap, the end
// fixed when replay begins, a program step's argument taken as written, the field count of a board
// step and the words that choose a step (a board a program step names among them), which hold no
// character that cannot be seen and no space but the blank, and the board a program step names,
// which is one word.
#include "ScriptStep.h"

#include "ConfigurationEncoding.h"
#include "ScriptTarget.h"

#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr qint64 kSkipChunkBytes = 64 * 1024;
constexpr qint64 kEncodingChunkBytes = 64 * 1024;
// A recorded line is far shorter: most lines end within the first look ahead.
constexpr qint64 kFirstLookBytes = 256;
const QByteArray kByteOrderMark("\xEF\xBB\xBF");
const QString kStepWords[] = {QStringLiteral("SW_OPTION"), QStringLiteral("HW_OPTION")};

ScriptStep failedLine(int lineNumber, ScriptStep::Kind kind, const QString& problem)
{
    ScriptStep step;
    step.lineNumber = lineNumber;
    step.kind = kind;
    step.problem = problem;
    return step;
}

ScriptStep wrongFormat(int lineNumber)
{
    return failedLine(lineNumber, ScriptStep::Kind::WrongFormat, QStringLiteral("wrong format"));
}

ScriptStep notUtf8(int lineNumber, uchar byte)
{
    ScriptStep step = failedLine(lineNumber, ScriptStep::Kind::NotUtf8,
                                 QStringLiteral("holds the byte 0x%1, which is not UTF-8 text, although the file "
                                                "begins with the UTF-8 byte-order mark")
                                     .arg(QString::number(byte, 16).toUpper()));
    step.nonUtf8Byte = byte;
    return step;
}

// A space other than the blank (a no-break space, an ideographic space): the reader does not split
// at it, so it joins the words on either side into one.
bool isUnsplitSpace(uint c)
{
    return c != ' ' && QChar::category(c) == QChar::Separator_Space;
}

QString hiddenCharacterName(uint c)
{
    if (isUnsplitSpace(c))
        return QStringLiteral("the space character ") + ConfigurationEncoding::characterMark(c);
    return ConfigurationFormat::controlCharacterName(c);
}

ScriptStep hiddenCharacter(int lineNumber, const QString& word, int at, const QString& which)
{
    constexpr int kShownCharacters = 60;
    return failedLine(lineNumber, ScriptStep::Kind::HiddenCharacter,
                      QStringLiteral("holds ") + hiddenCharacterName(ConfigurationFormat::characterAt(word, at))
                          + QStringLiteral(" in its ") + which + QStringLiteral(" \"")
                          + ConfigurationEncoding::visibleExcerpt(word, kShownCharacters) + QLatin1Char('"'));
}

// The first count characters of a word that are no hidden characters, or all there are, and the
// index in the word just after the last of them.
struct VisibleStart
{
    QString text;
    int end = 0;
};

VisibleStart visibleStart(const QString& word, int count)
{
    VisibleStart visible;
    for (int i = 0; i < word.size() && visible.text.size() < count;) {
        const int units = QChar::requiresSurrogates(ConfigurationFormat::characterAt(word, i)) ? 2 : 1;
        const QString character = word.mid(i, units);
        i += units;
        if (firstHiddenCharacterOf(character) == -1) {
            visible.text += character;
            visible.end = i;
        }
    }
    return visible;
}

// Whether a first field is a step word but for its hidden characters: "<U+FEFF>SW_OPTION" after a
// second byte-order mark, "SW_OP<U+3164>TION", or a step word that a hidden character joins to the
// next word: "SW_OPTION<U+0009>LOG_SHOW" in a line of tabs, "SW_OPTION<U+00A0>LOG_SHOW" from a word
// processor. A field that goes on with a visible character after the step word's letters
// ("SW_OPTIONAL<U+00A0>notes"), a comment or any other word stays what it is, whatever it holds.
bool isStepWordButForHiddenCharacters(const QString& field)
{
    return std::any_of(std::cbegin(kStepWords), std::cend(kStepWords), [&field](const QString& word) {
        const VisibleStart start = visibleStart(field, word.size());
        const QString rest = field.mid(start.end);
        return start.text == word && (rest.isEmpty() || firstHiddenCharacterOf(rest) == 0);
    });
}

// Whether the fields begin with a step word but for hidden characters: in the first field, or in
// the field after first fields of hidden characters alone ("<U+3000> SW_OPTION").
bool beginsWithStepWordButForHiddenCharacters(const QStringList& fields)
{
    for (const QString& field : fields) {
        if (!visibleStart(field, 1).text.isEmpty())
            return isStepWordButForHiddenCharacters(field);
    }
    return false;
}

// The first of the words that choose what a line does (its command word; its board name and
// operation word) to hold a hidden character, as a failed line; a step of plain words as it is. A
// wrong-format line is judged so too: a hidden space may be what joined two of its words.
ScriptStep withPlainWords(const ScriptStep& step, const QList<QPair<QString, QString>>& words)
{
    for (const auto& [word, which] : words) {
        const int at = firstHiddenCharacterOf(word);
        if (at != -1)
            return hiddenCharacter(step.lineNumber, word, at, which);
    }
    return step;
}

int blanksEnd(const QString& text, int from)
{
    while (from < text.size() && text.at(from) == QLatin1Char(' '))
        ++from;
    return from;
}

int wordEnd(const QString& text, int from)
{
    const int blank = text.indexOf(QLatin1Char(' '), from);
    return blank == -1 ? text.size() : blank;
}

// The words that choose what a program step does: its command word, and the board it names, which
// is a word between blanks like a board step's name.
QList<QPair<QString, QString>> programStepWords(const QString& command, const QString& argument)
{
    QList<QPair<QString, QString>> words{{command, QStringLiteral("command word")}};
    if (const std::optional<QString> target = ScriptTarget::targetOf(command, argument))
        words.append({*target, QStringLiteral("target")});
    return words;
}

// A program step of plain words whose target names no board is refused with why.
ScriptStep withTargetOfOneWord(const ScriptStep& step)
{
    if (step.kind != ScriptStep::Kind::Program)
        return step;
    const QString problem = ScriptTarget::targetProblem(step.command, step.argument);
    if (problem.isEmpty())
        return step;
    ScriptStep refused = step;
    refused.kind = ScriptStep::Kind::RefusedProgram;
    refused.problem = problem;
    return refused;
}

// The step word, the command word, each after a run of blanks, then one blank and the argument,
// which is all the rest: a folder or a prefix keeps its blanks as the recorder wrote them.
ScriptStep programStep(int lineNumber, const QString& text)
{
    const int commandStart = blanksEnd(text, wordEnd(text, blanksEnd(text, 0)));
    const int commandEnd = wordEnd(text, commandStart);
    const QString command = text.mid(commandStart, commandEnd - commandStart);
    const QString argument = text.mid(commandEnd + 1);
    ScriptStep step;
    step.lineNumber = lineNumber;
    step.kind = ScriptStep::Kind::Program;
    step.command = command;
    step.argument = argument;
    if (command.isEmpty() || argument.isEmpty())
        step = wrongFormat(lineNumber);
    return withTargetOfOneWord(withPlainWords(step, programStepWords(command, argument)));
}

// Exactly five fields; runs of blanks split as one blank does.
ScriptStep boardStep(int lineNumber, const QStringList& fields)
{
    ScriptStep step;
    step.lineNumber = lineNumber;
    step.kind = ScriptStep::Kind::Board;
    step.device = fields.value(1);
    step.operation = fields.value(2);
    step.path = fields.value(3);
    step.value = fields.value(4);
    if (fields.size() != 5)
        step = wrongFormat(lineNumber);
    return withPlainWords(step, {{fields.value(1), QStringLiteral("board name")},
                                 {fields.value(2), QStringLiteral("operation word")}});
}

// The offset of the first line end (a line feed or a carriage return) in bytes, or -1.
int lineEndIn(const QByteArray& bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' || bytes.at(i) == '\r')
            return i;
    }
    return -1;
}

// Reads the line end the input stands at: a line feed, a carriage return, or both in that order.
void skipLineEnd(QIODevice& input, qint64 end)
{
    char first = 0;
    if (!input.getChar(&first))
        return;
    if (first == '\r' && input.pos() < end && input.peek(1) == "\n")
        input.skip(1);
}

// Skips the rest of an over-long line, up to and with its line end or up to end.
void skipRestOfLine(QIODevice& input, qint64 end)
{
    while (input.pos() < end) {
        const QByteArray chunk = input.peek(qMin(kSkipChunkBytes, end - input.pos()));
        if (chunk.isEmpty())
            return;
        const int lineEnd = lineEndIn(chunk);
        if (lineEnd != -1) {
            input.skip(lineEnd);
            skipLineEnd(input, end);
            return;
        }
        input.skip(chunk.size());
    }
}

// The bytes from the input's position up to the next line end or end, or, when the line is longer
// than the cap, up to one byte past it; the first look holds most lines whole.
QByteArray lookAhead(QIODevice& input, qint64 end)
{
    const qint64 left = end - input.pos();
    const QByteArray first = input.peek(qMin(left, kFirstLookBytes));
    if (lineEndIn(first) != -1 || first.size() == left)
        return first;
    // Room for the longest line taken whole and its line end, and one byte that shows it is longer.
    return input.peek(qMin(left, kMaxScriptLineBytes + 2));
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

} // namespace

int firstHiddenCharacterOf(const QString& word)
{
    const int hidden = ConfigurationFormat::firstHiddenCharacter(word, ConfigurationFormat::Tabs::Refused);
    for (int i = 0; i < word.size() && (hidden == -1 || i < hidden); ++i) {
        if (isUnsplitSpace(word.at(i).unicode()))
            return i;
    }
    return hidden;
}

QString otherUnicodeEncoding(QIODevice& input, qint64 end)
{
    constexpr qint64 kTellingBytes = 4;
    return ConfigurationEncoding::otherUnicodeEncoding(input.peek(qBound(qint64(0), end - input.pos(), kTellingBytes)));
}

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
    const QString text = decoded(line, encoding);
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString word = fields.value(0);
    if (word == QLatin1String("SW_OPTION"))
        return programStep(lineNumber, text);
    if (word == QLatin1String("HW_OPTION"))
        return boardStep(lineNumber, fields);
    const int hidden = firstHiddenCharacterOf(word);
    if (hidden != -1 && beginsWithStepWordButForHiddenCharacters(fields))
        return hiddenCharacter(lineNumber, word, hidden, QStringLiteral("first field"));
    ScriptStep nothing;
    nothing.lineNumber = lineNumber;
    return nothing;
}

bool readScriptStep(QIODevice& input, qint64 end, int lineNumber, ScriptEncoding encoding, ScriptStep& step)
{
    if (input.pos() >= end)
        return false;
    const QByteArray ahead = lookAhead(input, end);
    if (ahead.isEmpty())
        return false;
    const int lineEnd = lineEndIn(ahead);
    const int length = lineEnd == -1 ? ahead.size() : lineEnd;
    const bool whole = lineEnd != -1 || input.pos() + ahead.size() >= end;
    if (!whole || length > kMaxScriptLineBytes) {
        skipRestOfLine(input, end);
        step = wrongFormat(lineNumber);
        return true;
    }
    input.skip(length);
    if (lineEnd != -1)
        skipLineEnd(input, end);
    step = parseScriptLine(ahead.left(length), lineNumber, encoding);
    return true;
}
