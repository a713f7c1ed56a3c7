// Reading settings scripts back: how a line splits into a step, a program step's argument taken as
// the rest of its line, the field count of a board step, the words of a step that hold a character
// that cannot be seen or a space other than the blank, a board a step names that is not one word,
// line ends and numbers, the end fixed when replay begins, the line-length cap and how the bytes are
// judged UTF-8, Latin-1 or another encoding of Unicode; and a fuzz pass over seeded damaged scripts
// that checks every line is read once, in order, and either taken or reported, a program step with
// the rest of its line as its argument.
#include "config/ConfigurationEncoding.h"
#include "config/ScriptStep.h"

#include "TestRunner.h"

#include <QBuffer>
#include <QDataStream>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

// Drives the script reader through two entry points: parseScriptLine on a single line with a given
// number and encoding, and readScriptEncoding followed by repeated readScriptStep on a QBuffer
// bounded by an end offset, which readAll wraps. Table-driven slots feed rows to these and compare
// kind, fields, problem text and line number; these metatype declarations let the ScriptStep::Kind
// and ScriptEncoding columns be stored in QTest rows and fetched. The fuzz slot builds scripts
// with mutatedScript from a fixed seed and checks the reader against models built without it:
// expectedSteps redoes line splitting, encoding choice and the cap, while expectedProgramStep and
// namesNoOneBoard predict program steps by a regular expression and a word count.
Q_DECLARE_METATYPE(ScriptStep::Kind)
Q_DECLARE_METATYPE(ScriptEncoding)

namespace {

// Reads every step the way replay does: the encoding is judged first, which leaves the buffer past
// a leading byte-order mark, then steps are pulled until readScriptStep returns false. Bytes at or
// past end are never offered to the reader.
std::vector<ScriptStep> readAll(const QByteArray& bytes, qint64 end)
{
    // QBuffer needs a non-const QByteArray to point at, so the const input is copied here; the
    // copy outlives the buffer because both are locals of this call.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const ScriptEncoding encoding = readScriptEncoding(buffer, end);
    std::vector<ScriptStep> steps;
    ScriptStep step;
    // The line number passed is the count of steps already read, so steps are numbered 0, 1, 2
    // with no gap; the same step object is refilled on each call and copied into the vector.
    while (readScriptStep(buffer, end, int(steps.size()), encoding, step))
        steps.push_back(step);
    return steps;
}

// Reads the whole array, the end set to its size.
std::vector<ScriptStep> readAll(const QByteArray& bytes)
{
    return readAll(bytes, bytes.size());
}

// The step a line must give, worked out apart from the reader: the script UTF-8 when it begins with
// the byte-order mark, which is dropped, or all is, lines ended by "\n", "\r\n" or "\r", lines over
// the cap reported.
std::vector<ScriptStep> expectedSteps(QByteArray bytes)
{
    // The mark is dropped before splitting, so it neither counts toward the first line's length
    // nor reaches parseScriptLine.
    const QByteArray mark("\xef\xbb\xbf");
    const bool marked = bytes.startsWith(mark);
    if (marked)
        bytes.remove(0, mark.size());
    // A marked script is UTF-8 whatever follows; an unmarked one is UTF-8 only when
    // firstNonUtf8Byte finds no bad byte (returns -1) anywhere, otherwise every line is read as
    // Latin-1.
    const ScriptEncoding encoding = marked || ConfigurationEncoding::firstNonUtf8Byte(bytes) == -1
                                        ? ScriptEncoding::Utf8
                                        : ScriptEncoding::Latin1;
    QList<QByteArray> lines;
    QByteArray line;
    // Splits on each CR or LF, treating CR followed by LF as one end. For "a\n\rb" the LF ends
    // "a", the CR then ends an empty line, and "b" is left over, giving three lines: "a", "", "b".
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        lines << line;
        line.clear();
        // Skipping the LF here is what makes "\r\n" one line end while "\n\r" stays two.
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            ++i;
    }
    // A last line with no end is still a line, but an empty piece after the final end is not, so
    // "x\n" gives one line, not two.
    if (!line.isEmpty())
        lines << line;
    std::vector<ScriptStep> steps;
    for (const QByteArray& each : qAsConst(lines)) {
        const int number = int(steps.size());
        // A line over the cap never reaches parseScriptLine: only its number, kind and problem
        // text are set, every other field left at the ScriptStep default, which is what sameStep
        // will demand of the reader.
        if (each.size() > kMaxScriptLineBytes) {
            ScriptStep step;
            step.lineNumber = number;
            step.kind = ScriptStep::Kind::WrongFormat;
            step.problem = QStringLiteral("wrong format");
            steps.push_back(step);
        } else {
            steps.push_back(parseScriptLine(each, number, encoding));
        }
    }
    return steps;
}

// The command and argument of a program step read from an ASCII line, worked out apart from the
// reader: the step word and the command word after runs of blanks, the argument all after the one
// blank that follows the command word. Nothing for a line of another shape.
std::optional<QStringList> expectedProgramStep(const QByteArray& line)
{
    // Anchored, so the whole line must match: optional leading blanks, the step word, one or more
    // blanks, a command of non-blank characters, exactly one blank, then at least one character of
    // argument. For "SW_OPTION LOG_SHOW  TRUE" the command is "LOG_SHOW" and the argument " TRUE",
    // its second blank kept.
    static const QRegularExpression programLine(QRegularExpression::anchoredPattern(" *SW_OPTION +([^ ]+) (.+)"));
    // Only printable ASCII (0x20 to 0x7E) is modelled; a line holding a tab, NUL, mark or any byte
    // over 0x7F gets no prediction and is skipped by checkProgramSteps.
    const bool ascii = std::all_of(line.cbegin(), line.cend(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!ascii)
        return std::nullopt;
    // On printable ASCII, fromLatin1 gives one character per byte, so the captured argument
    // matches the bytes exactly.
    const QRegularExpressionMatch match = programLine.match(QString::fromLatin1(line));
    // No match covers "SW_OPTION LOG_SHOW" and "SW_OPTION LOG_SHOW ", since (.+) needs at least
    // one character after the single blank.
    if (!match.hasMatch())
        return std::nullopt;
    return QStringList{match.captured(1), match.captured(2)};
}

// Whether a program step names a board by more or fewer words than one, worked out apart from the
// reader: the argument's words are its runs of characters other than the blank; a step that names a
// board alone takes one, a step that names a board and a number one or two (a number alone names no
// board, and is the executor's to judge).
bool namesNoOneBoard(const QString& command, const QString& argument)
{
    // Words are counted after splitting at blanks with empty parts skipped. Example:
    // TRACE_CHANGE_1 with "B1 3 9" has three words, over two, so true; START_ACQ with "  " has
    // none, not one, so true.
    const int words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    if (command == "ACTIVE_DEV_CHANGE" || command == "START_ACQ" || command == "SEND_SW_TRIGGER")
        return words != 1;
    // contains rather than equality, so numbered commands such as TRACE_CHANGE_0 or TRACE_CHANGE_2
    // fall under this rule.
    if (command.contains("TRACE_CHANGE") || command == "TRIGGER_MODE_CHANGE" || command == "STOP_ACQ")
        return words > 2;
    // Any other command, GLOBAL_TRIGGER_MODE_CHANGE among them, is never refused by this model.
    return false;
}

bool sameStep(const ScriptStep& a, const ScriptStep& b)
{
    // Field-by-field, so the fuzz pass fails if any of these ten fields differs between the
    // reader's step and the model's, including the problem text and the byte reported as not
    // UTF-8.
    return a.lineNumber == b.lineNumber && a.kind == b.kind && a.command == b.command && a.argument == b.argument
           && a.device == b.device && a.operation == b.operation && a.path == b.path && a.value == b.value
           && a.nonUtf8Byte == b.nonUtf8Byte && a.problem == b.problem;
}

// Seed lines for the fuzz pass: both step kinds, a board named by an address, arguments with
// doubled, leading and trailing blanks, and an empty line, so mutations start from each shape the
// reader handles.
const QList<QByteArray> kGoodLines{
    "SW_OPTION LOG_SHOW TRUE",
    "SW_OPTION TRIGGER_MODE_CHANGE ALL 1",
    "SW_OPTION STOP_ACQ ALL 900",
    "SW_OPTION SAVE_FOLDER_CHANGE /data/x  y ",
    "SW_OPTION FILE_PREFIX_CHANGE  lead",
    "HW_OPTION kel2://10.0.0.7 SET /ch/3/par/DCOffset 40",
    "HW_OPTION B1 SET /vga/1/par/VgaGain 12",
    "SW_OPTION START_ACQ ALL",
    "SW_OPTION TRACE_CHANGE_2 B1 3",
    "SW_OPTION SEND_SW_TRIGGER B2",
    "",
};

// A script damaged the way files get damaged: lines cut, repeated or dropped, runs of blanks, NULs,
// bytes over 0x7F, CRs, byte-order marks, tabs, no-break and other spaces, and very long lines, lines
// ended in every way.
QByteArray mutatedScript(QRandomGenerator& random)
{
    QByteArray script;
    // bounded(low, high) excludes high, so a script gets 1 to 39 lines before any mutation adds
    // line ends of its own.
    const int lines = int(random.bounded(1, 40));
    for (int i = 0; i < lines; ++i) {
        QByteArray line = kGoodLines.at(int(random.bounded(kGoodLines.size())));
        // Eleven outcomes: cases 0 to 8 each damage the line one way, while 9 and 10 both fall to
        // default, so about two in eleven lines stay as seeded.
        switch (random.bounded(11)) {
        case 0:
            // line.size() + 1 lets the cut, and each insertion point below, fall anywhere from the
            // start to just past the last byte.
            line.truncate(int(random.bounded(line.size() + 1)));
            break;
        case 1:
            line.insert(int(random.bounded(line.size() + 1)), QByteArray(int(random.bounded(1, 6)), ' '));
            break;
        case 2:
            line.insert(int(random.bounded(line.size() + 1)), '\0');
            break;
        case 3:
            // A single byte from 0x80 to 0xFF; alone it breaks UTF-8, which moves the whole
            // unmarked script to Latin-1 in expectedSteps.
            line.insert(int(random.bounded(line.size() + 1)), char(0x80 + random.bounded(0x80)));
            break;
        case 4:
            // Appends from the cap minus 64 up to three times the cap minus one 'x' bytes, so some
            // lines fall just under the cap and others well over it.
            line += QByteArray(int(random.bounded(int(kMaxScriptLineBytes) - 64, int(kMaxScriptLineBytes) * 3)), 'x');
            break;
        case 5:
            line += line;
            break;
        case 6:
            // One to three CRs at the end add that many extra line ends, so the script gains empty
            // lines, or a CR can pair with a following LF end.
            line += QByteArray(int(random.bounded(1, 4)), '\r');
            break;
        case 7:
            // A mark placed inside a line, or at the very start of the script, tests both the
            // skipped leading mark and a mark read as a hidden character.
            line.insert(int(random.bounded(line.size() + 1)), "\xEF\xBB\xBF");
            break;
        case 8: {
            const QByteArray spaces[] = {"\t", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x8B", "  "};
            line.insert(int(random.bounded(line.size() + 1)), spaces[random.bounded(int(std::size(spaces)))]);
            break;
        }
        default:
            break;
        }
        script += line;
        // "\r\n" is listed twice, so it is drawn about two times in five; "\n\r" yields an extra
        // empty line under the split rules.
        const QByteArray ends[] = {"\r\n", "\r\n", "\n", "\r", "\n\r"};
        script += ends[random.bounded(int(std::size(ends)))];
    }
    // One script in three loses a random tail, possibly all of it, which can end it mid-line or
    // leave the CR of a "\r\n" behind.
    if (random.bounded(3) == 0)
        script.chop(int(random.bounded(script.size() + 1)));
    return script;
}

} // namespace

// Each *_data slot fills a QTest table whose rows the slot of the same name fetches and checks;
// the rest build their own input.
class ScriptStepTest : public QObject
{
    Q_OBJECT

private slots:
    void linesSplitIntoSteps_data();
    void linesSplitIntoSteps();
    void aHiddenCharacterInAStepsWordFailsTheLine_data();
    void aHiddenCharacterInAStepsWordFailsTheLine();
    void aBoardAStepNamesIsOneWord_data();
    void aBoardAStepNamesIsOneWord();
    void linesEndAsAConfigurationsDo_data();
    void linesEndAsAConfigurationsDo();
    void linesAreNumberedFromZero();
    void readingStopsAtTheEndGivenAtTheStart();
    void longLinesAreCappedAndSkipped_data();
    void longLinesAreCappedAndSkipped();
    void damagedScriptsAreReadLineByLine();
    void bytesAreJudgedOnceUpToTheEnd_data();
    void bytesAreJudgedOnceUpToTheEnd();
    void otherEncodingsOfUnicodeAreTold_data();
    void otherEncodingsOfUnicodeAreTold();

private:
    // Static so the fuzz slot can call it per script; a QFAIL inside returns only from this
    // helper, which is why the caller checks QTest::currentTestFailed afterwards.
    static void checkProgramSteps(const QByteArray& script, const std::vector<ScriptStep>& steps);
};

void ScriptStepTest::linesSplitIntoSteps_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<ScriptStep::Kind>("kind");
    // Two entries for a program step (command, argument), four for a board step (device,
    // operation, path, value), empty for kinds that carry no fields.
    QTest::addColumn<QStringList>("fields");  // command and argument, or device, operation, path, value
    QTest::addColumn<ScriptEncoding>("encoding");

    using K = ScriptStep::Kind;
    const ScriptEncoding utf8 = ScriptEncoding::Utf8;
    const ScriptEncoding latin1 = ScriptEncoding::Latin1;
    QTest::newRow("program step") << QByteArray("SW_OPTION LOG_SHOW TRUE") << K::Program
                                  << QStringList{"LOG_SHOW", "TRUE"} << utf8;
    QTest::newRow("two-field argument") << QByteArray("SW_OPTION STOP_ACQ ALL 900") << K::Program
                                        << QStringList{"STOP_ACQ", "ALL 900"} << utf8;
    // The argument is all after the command word and one blank, as the recorder wrote it: what it
    // must be is the executor's to judge.
    QTest::newRow("blanks at the end") << QByteArray("SW_OPTION LOG_SHOW TRUE  ") << K::Program
                                       << QStringList{"LOG_SHOW", "TRUE  "} << utf8;
    QTest::newRow("two blanks before the argument") << QByteArray("SW_OPTION LOG_SHOW  TRUE") << K::Program
                                                    << QStringList{"LOG_SHOW", " TRUE"} << utf8;
    QTest::newRow("blanks within a two-field argument") << QByteArray("SW_OPTION STOP_ACQ ALL   900") << K::Program
                                                        << QStringList{"STOP_ACQ", "ALL   900"} << utf8;
    QTest::newRow("a folder with a doubled blank") << QByteArray("SW_OPTION SAVE_FOLDER_CHANGE /data/x  y")
                                                   << K::Program << QStringList{"SAVE_FOLDER_CHANGE", "/data/x  y"}
                                                   << utf8;
    QTest::newRow("a prefix with a leading blank") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE  lead") << K::Program
                                                   << QStringList{"FILE_PREFIX_CHANGE", " lead"} << utf8;
    QTest::newRow("a prefix with a trailing blank") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE trail ") << K::Program
                                                    << QStringList{"FILE_PREFIX_CHANGE", "trail "} << utf8;
    QTest::newRow("an argument of a blank") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE  ") << K::Program
                                            << QStringList{"FILE_PREFIX_CHANGE", " "} << utf8;
    QTest::newRow("a tab after a number") << QByteArray("SW_OPTION PLOTTYPE_CHANGE 2\t") << K::Program
                                          << QStringList{"PLOTTYPE_CHANGE", "2\t"} << utf8;
    QTest::newRow("a no-break space after TRUE") << QByteArray("SW_OPTION LOG_SHOW TRUE\xc2\xa0") << K::Program
                                                 << QStringList{"LOG_SHOW", "TRUE\u00a0"} << utf8;
    // Before the argument, a run of blanks splits as one blank does.
    QTest::newRow("two blanks before the command") << QByteArray("SW_OPTION  FILE_TYPE_CHANGE MULTIPLE") << K::Program
                                                   << QStringList{"FILE_TYPE_CHANGE", "MULTIPLE"} << utf8;
    QTest::newRow("blanks before the first field") << QByteArray("  SW_OPTION LOG_SHOW TRUE") << K::Program
                                                   << QStringList{"LOG_SHOW", "TRUE"} << utf8;
    // A board step's four fields are split on any run of blanks; with fewer than four, or a fifth
    // in the value, the line is WrongFormat.
    QTest::newRow("board step, two blanks between each") << QByteArray("HW_OPTION  B1  SET  /par/X  1") << K::Board
                                                         << QStringList{"B1", "SET", "/par/X", "1"} << utf8;
    // A line of blanks, an empty line, or a first word other than an exact, case-sensitive step
    // word all give Nothing rather than an error.
    QTest::newRow("blanks alone") << QByteArray("    ") << K::Nothing << QStringList() << utf8;
    QTest::newRow("no argument") << QByteArray("SW_OPTION LOG_SHOW") << K::WrongFormat << QStringList() << utf8;
    QTest::newRow("no argument, blank after") << QByteArray("SW_OPTION LOG_SHOW ") << K::WrongFormat << QStringList()
                                              << utf8;
    QTest::newRow("argument of three fields") << QByteArray("SW_OPTION GLOBAL_TRIGGER_MODE_CHANGE B1 3 9")
                                              << K::Program
                                              << QStringList{"GLOBAL_TRIGGER_MODE_CHANGE", "B1 3 9"} << utf8;
    QTest::newRow("board step") << QByteArray("HW_OPTION B1 SET /ch/3/par/DCOffset 40") << K::Board
                                << QStringList{"B1", "SET", "/ch/3/par/DCOffset", "40"} << utf8;
    QTest::newRow("board step, four fields") << QByteArray("HW_OPTION B1 SET /ch/3/par/DCOffset") << K::WrongFormat
                                             << QStringList() << utf8;
    QTest::newRow("board step, value with a blank") << QByteArray("HW_OPTION B1 SET /par/X 1 2") << K::WrongFormat
                                                    << QStringList() << utf8;
    // The explicit length of 24 keeps the NUL and the two bytes after it, since a QByteArray built
    // from a bare char pointer would stop at the NUL.
    QTest::newRow("NUL in a line") << QByteArray("SW_OPTION LOG_SHOW TR\0UE", 24) << K::WrongFormat << QStringList()
                                   << utf8;
    QTest::newRow("empty line") << QByteArray() << K::Nothing << QStringList() << utf8;
    QTest::newRow("other first word") << QByteArray("# SW_OPTION LOG_SHOW TRUE") << K::Nothing << QStringList()
                                      << utf8;
    QTest::newRow("lower case word") << QByteArray("sw_option LOG_SHOW TRUE") << K::Nothing << QStringList() << utf8;
    // The same bytes with Latin-1 give one character per byte: 0xE9 becomes U+00E9 here, and the
    // two UTF-8 bytes in the row after become two characters, U+00C3 and U+00A9.
    QTest::newRow("8-bit text") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE Run\xe9") << K::Program
                                << QStringList{"FILE_PREFIX_CHANGE", "Run\u00e9"} << latin1;
    QTest::newRow("UTF-8 text") << QByteArray("HW_OPTION D\xc3\xa9t SET /par/X \xe2\x82\xac\xf0\x9f\x98\x80")
                                << K::Board << QStringList{"D\u00e9t", "SET", "/par/X", "\u20ac\U0001F600"} << utf8;
    QTest::newRow("UTF-8 bytes read as Latin-1") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE Run\xc3\xa9")
                                                 << K::Program
                                                 << QStringList{"FILE_PREFIX_CHANGE", "Run\u00c3\u00a9"} << latin1;
    // With UTF-8 as the encoding, an invalid byte fails the line as NotUtf8 wherever it sits, even
    // inside a comment line, before the line's kind is considered.
    QTest::newRow("byte no UTF-8 in a value") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE Run\xe9") << K::NotUtf8
                                              << QStringList() << utf8;
    QTest::newRow("byte no UTF-8 in a word") << QByteArray("SW_OPTION LOG_SH\xd6W FALSE") << K::NotUtf8
                                             << QStringList() << utf8;
    QTest::newRow("byte no UTF-8 in a comment") << QByteArray("# r\xe9sum\xe9") << K::NotUtf8 << QStringList()
                                                << utf8;
    QTest::newRow("UTF-8 character cut at the line end") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE Run\xe2\x82")
                                                         << K::NotUtf8 << QStringList() << utf8;
    // The explicit length of 21 keeps the NUL and the byte after it; the NotUtf8 kind wins over
    // the NUL's WrongFormat.
    QTest::newRow("NUL and a byte no UTF-8") << QByteArray("SW_OPTION LOG_SHOW \0\xe9", 21) << K::NotUtf8
                                             << QStringList() << utf8;
    // Only a mark at the start of the script is no part of it.
    QTest::newRow("byte-order mark before a line") << QByteArray("\xef\xbb\xbfSW_OPTION LOG_SHOW TRUE")
                                                   << K::HiddenCharacter << QStringList() << utf8;
    // Hidden characters and non-blank spaces are judged only inside a step's words: in a comment,
    // or in a first field that is some other word, they leave the line as Nothing.
    QTest::newRow("a joiner in a comment") << QByteArray("# run \xe2\x80\x8d 2") << K::Nothing << QStringList() << utf8;
    QTest::newRow("another first field of plain characters") << QByteArray("SW_OPTIONS LOG_SHOW TRUE") << K::Nothing
                                                              << QStringList() << utf8;
    QTest::newRow("a no-break space in a comment") << QByteArray("# run\xc2\xa0two") << K::Nothing << QStringList()
                                                   << utf8;
    QTest::newRow("a no-break space before a step word in another first field")
        << QByteArray("RUN\xc2\xa0SW_OPTION LOG_SHOW TRUE") << K::Nothing << QStringList() << utf8;
    QTest::newRow("a no-break space alone before another first field")
        << QByteArray("\xc2\xa0 RUN SW_OPTION LOG_SHOW TRUE") << K::Nothing << QStringList() << utf8;
    // A first field that goes on with letters after a step word's is another word, whatever follows.
    QTest::newRow("a no-break space after a longer first field")
        << QByteArray("SW_OPTIONAL\xc2\xa0notes on the run") << K::Nothing << QStringList() << utf8;
    QTest::newRow("a zero-width space before a longer first field")
        << QByteArray("\xe2\x80\x8bHW_OPTIONS B1 SET /par/X 1") << K::Nothing << QStringList() << utf8;
    QTest::newRow("a tab after a longer first field")
        << QByteArray("SW_OPTION2\tLOG_SHOW TRUE") << K::Nothing << QStringList() << utf8;
    // Only the board a step names is such a word: a number or another argument is the executor's.
    QTest::newRow("a no-break space after a trace's channel") << QByteArray("SW_OPTION TRACE_CHANGE_0 B2 3\xc2\xa0")
                                                              << K::Program
                                                              << QStringList{"TRACE_CHANGE_0", "B2 3\u00a0"} << utf8;
    // The string is split after the hex escape because '3' is a hex digit and would otherwise be
    // read as part of the escape; the same reason holds for the other split literals below.
    QTest::newRow("a board and a channel joined by a no-break space")
        << QByteArray("SW_OPTION TRACE_CHANGE_0 B2\xc2\xa0" "3") << K::Program
        << QStringList{"TRACE_CHANGE_0", "B2\u00a0" "3"} << utf8;
    QTest::newRow("a folder with a no-break space") << QByteArray("SW_OPTION SAVE_FOLDER_CHANGE /data/a\xc2\xa0" "b")
                                                    << K::Program
                                                    << QStringList{"SAVE_FOLDER_CHANGE", "/data/a\u00a0" "b"} << utf8;
    // The board word, once its blanks are set aside, is a single word, so the step is taken, and
    // the argument keeps the blanks around it.
    QTest::newRow("a board named with blanks around it") << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE  B2 ") << K::Program
                                                         << QStringList{"ACTIVE_DEV_CHANGE", " B2 "} << utf8;
}

// A line whose step word is one but for a character that cannot be seen or a space other than the
// blank, or whose command word, board name, operation word or the board a program step names holds
// one, fails and names the character; a tab counts as one.
void ScriptStepTest::aHiddenCharacterInAStepsWordFailsTheLine_data()
{
    // Each row pairs a line with the exact problem text: the character as <U+hex>, its class
    // (control, invisible or space), which field, and that field with the character marked.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("problem");
    // These bytes are named as the byte-order mark; inside a line, parseScriptLine reports them as
    // the control character U+FEFF.
    const QByteArray mark("\xef\xbb\xbf");
    const QByteArray zeroWidthSpace("\xe2\x80\x8b");
    QTest::newRow("a second byte-order mark") << QByteArray(mark + "SW_OPTION LOG_SHOW TRUE")
                                              << "holds the control character <U+FEFF> in its first field "
                                                 "\"<U+FEFF>SW_OPTION\"";
    QTest::newRow("a zero-width space after the word") << QByteArray("HW_OPTION" + zeroWidthSpace + " B1 SET /par/X 1")
                                                       << "holds the control character <U+200B> in its first field "
                                                          "\"HW_OPTION<U+200B>\"";
    QTest::newRow("a Hangul filler within the word") << QByteArray("SW_OP\xe3\x85\xa4TION LOG_SHOW TRUE")
                                                     << "holds the invisible character <U+3164> in its first field "
                                                        "\"SW_OP<U+3164>TION\"";
    QTest::newRow("a tag character beyond the BMP") << QByteArray("\xf3\xa0\x80\x81SW_OPTION LOG_SHOW TRUE")
                                                    << "holds the control character <U+E0001> in its first field "
                                                       "\"<U+E0001>SW_OPTION\"";
    // A tab is not a field separator, so the whole line up to the first blank is the first field,
    // shown with each tab marked.
    QTest::newRow("tabs between the fields") << QByteArray("SW_OPTION\tLOG_SHOW\tTRUE")
                                             << "holds the control character <U+0009> in its first field "
                                                "\"SW_OPTION<U+0009>LOG_SHOW<U+0009>TRUE\"";
    QTest::newRow("a C1 control before the word") << QByteArray("\xc2\x85SW_OPTION LOG_SHOW TRUE")
                                                  << "holds the control character <U+0085> in its first field "
                                                     "\"<U+0085>SW_OPTION\"";
    QTest::newRow("a command word") << QByteArray("SW_OPTION LOG" + zeroWidthSpace + "_SHOW TRUE")
                                    << "holds the control character <U+200B> in its command word \"LOG<U+200B>_SHOW\"";
    QTest::newRow("a board name") << QByteArray("HW_OPTION B1\xe2\x80\x8e SET /par/X 1")
                                  << "holds the control character <U+200E> in its board name \"B1<U+200E>\"";
    QTest::newRow("an operation word") << QByteArray("HW_OPTION B1 SE\xcd\x8fT /par/X 1")
                                       << "holds the invisible character <U+034F> in its operation word \"SE<U+034F>T\"";
    // The board a program step names is such a word, the blanks around it set aside.
    const QString inTarget = QStringLiteral(" in its target \"");
    QTest::newRow("a no-break space after the active board") << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE B2\xc2\xa0")
                                                             << "holds the space character <U+00A0>" + inTarget
                                                                    + "B2<U+00A0>\"";
    QTest::newRow("a zero-width space after the active board, then a blank")
        << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE  B2" + zeroWidthSpace + " ")
        << "holds the control character <U+200B>" + inTarget + "B2<U+200B>\"";
    QTest::newRow("an ideographic space before ALL") << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE \xe3\x80\x80" "ALL")
                                                     << "holds the space character <U+3000>" + inTarget + "<U+3000>ALL\"";
    QTest::newRow("a no-break space after a trace's board") << QByteArray("SW_OPTION TRACE_CHANGE_0 B2\xc2\xa0 3")
                                                            << "holds the space character <U+00A0>" + inTarget
                                                                   + "B2<U+00A0>\"";
    QTest::newRow("a tab after a trigger mode's target") << QByteArray("SW_OPTION TRIGGER_MODE_CHANGE ALL\t 1")
                                                         << "holds the control character <U+0009>" + inTarget
                                                                + "ALL<U+0009>\"";
    // Here the target is "B" then U+200B then "2", and the two blanks and the number after it are
    // not part of it.
    QTest::newRow("a zero-width space in a run's stop target")
        << QByteArray("SW_OPTION STOP_ACQ B" + zeroWidthSpace + "2  300")
        << "holds the control character <U+200B>" + inTarget + "B<U+200B>2\"";
    QTest::newRow("a no-break space after a run's target") << QByteArray("SW_OPTION START_ACQ ALL\xc2\xa0")
                                                           << "holds the space character <U+00A0>" + inTarget
                                                                  + "ALL<U+00A0>\"";
    QTest::newRow("a joiner in a software trigger's target")
        << QByteArray("SW_OPTION SEND_SW_TRIGGER B\xe2\x80\x8d" "2")
        << "holds the control character <U+200D>" + inTarget + "B<U+200D>2\"";
    // A space the reader does not split at joins the step word to the next word, or hides it.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* mark;
    } spaces[] = {{"a no-break space", "\xc2\xa0", "<U+00A0>"},
                  {"an ideographic space", "\xe3\x80\x80", "<U+3000>"},
                  {"an en space", "\xe2\x80\x82", "<U+2002>"},
                  {"a narrow no-break space", "\xe2\x80\xaf", "<U+202F>"},
                  {"an Ogham space mark", "\xe1\x9a\x80", "<U+1680>"}};
    // Seven rows per space, 35 in all, put each space in every word position where the reader cuts
    // at blanks and not at other spaces.
    for (const auto& space : spaces) {
        const QString named = QStringLiteral("holds the space character ") + space.mark;
        QTest::addRow("%s after the step word", space.name)
            << QByteArray("SW_OPTION" + space.bytes + "LOG_SHOW TRUE")
            << named + " in its first field \"SW_OPTION" + space.mark + "LOG_SHOW\"";
        QTest::addRow("%s before the step word", space.name)
            << QByteArray(space.bytes + "HW_OPTION B1 SET /par/X 1")
            << named + " in its first field \"" + space.mark + "HW_OPTION\"";
        // With a blank after the space, the first field ends at that blank, so it holds only the
        // space and is quoted as just the marked space.
        QTest::addRow("%s and a blank before the step word", space.name)
            << QByteArray(space.bytes + " SW_OPTION LOG_SHOW TRUE") << named + " in its first field \"" + space.mark + "\"";
        QTest::addRow("%s within the step word", space.name)
            << QByteArray("SW_OP" + space.bytes + "TION LOG_SHOW TRUE")
            << named + " in its first field \"SW_OP" + space.mark + "TION\"";
        // The space is not a split point, so the command word runs on into the argument:
        // "LOG_SHOW<U+...>TRUE" is quoted as a single word.
        QTest::addRow("%s between the command word and the argument", space.name)
            << QByteArray("SW_OPTION LOG_SHOW" + space.bytes + "TRUE")
            << named + " in its command word \"LOG_SHOW" + space.mark + "TRUE\"";
        QTest::addRow("%s between a board name and the operation word", space.name)
            << QByteArray("HW_OPTION B1" + space.bytes + "SET /par/X 1")
            << named + " in its board name \"B1" + space.mark + "SET\"";
        QTest::addRow("%s in an operation word", space.name)
            << QByteArray("HW_OPTION B1 SET" + space.bytes + " /par/X 1")
            << named + " in its operation word \"SET" + space.mark + "\"";
    }
}

void ScriptStepTest::aHiddenCharacterInAStepsWordFailsTheLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, problem);
    // Line number 3 is arbitrary; it is checked below to show a failing line keeps its number.
    const ScriptStep step = parseScriptLine(line, 3, ScriptEncoding::Utf8);
    QCOMPARE(step.kind, ScriptStep::Kind::HiddenCharacter);
    QCOMPARE(step.lineNumber, 3);
    QCOMPARE(step.problem, problem);
}

// The board a program step names is one word once the blanks around it are set aside: a target
// holding a blank then, or nothing, refuses the step, its command and argument kept, and says why.
// A number alone, or an argument of a step that names no board, is the executor's to judge; a
// character that cannot be seen in a target is named first.
void ScriptStepTest::aBoardAStepNamesIsOneWord_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<ScriptStep::Kind>("kind");
    QTest::addColumn<QString>("problem");
    using K = ScriptStep::Kind;
    // The target quoted before this suffix is the argument's board part with outer blanks
    // stripped, e.g. "B2 100" for STOP_ACQ with "B2 100 1500", which holds a blank once the final
    // word is taken as the number.
    const QString oneWord = QStringLiteral("\" holds a blank: a board's name is one word");
    const QString noBoard = QStringLiteral("its target is blanks alone: no board named");
    QTest::newRow("a trace's board and two numbers") << QByteArray("SW_OPTION TRACE_CHANGE_1 B1 3 9")
                                                     << K::RefusedProgram << "its target \"B1 3" + oneWord;
    QTest::newRow("a trigger mode's target and two numbers") << QByteArray("SW_OPTION TRIGGER_MODE_CHANGE B2 1 0")
                                                             << K::RefusedProgram << "its target \"B2 1" + oneWord;
    QTest::newRow("a run's stop, its target and two numbers") << QByteArray("SW_OPTION STOP_ACQ B2 100 1500")
                                                              << K::RefusedProgram << "its target \"B2 100" + oneWord;
    QTest::newRow("a run's start, two words and blanks around") << QByteArray("SW_OPTION START_ACQ  ALL  B2 ")
                                                                << K::RefusedProgram << "its target \"ALL  B2" + oneWord;
    QTest::newRow("the active board named by an address with a blank")
        << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE kel2://a b") << K::RefusedProgram
        << "its target \"kel2://a b" + oneWord;
    QTest::newRow("a run's start, two blanks") << QByteArray("SW_OPTION START_ACQ  ") << K::RefusedProgram << noBoard;
    QTest::newRow("a software trigger, three blanks") << QByteArray("SW_OPTION SEND_SW_TRIGGER   ")
                                                      << K::RefusedProgram << noBoard;
    QTest::newRow("the active board, two blanks") << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE  ") << K::RefusedProgram
                                                  << noBoard;
    // One blank and nothing after is not a program step shape at all, so it fails as WrongFormat
    // rather than being refused.
    QTest::newRow("a run's start, one blank") << QByteArray("SW_OPTION START_ACQ ") << K::WrongFormat
                                              << "wrong format";
    QTest::newRow("a trace's board and a channel, blanks around")
        << QByteArray("SW_OPTION TRACE_CHANGE_1  B1   3 ") << K::Program << "";
    QTest::newRow("a run's stop, a target of one word") << QByteArray("SW_OPTION STOP_ACQ B2 100") << K::Program << "";
    // A number alone is left to the executor, so it is not refused.
    QTest::newRow("a run's stop, a number alone") << QByteArray("SW_OPTION STOP_ACQ  1500 ") << K::Program << "";
    QTest::newRow("a software trigger, one word") << QByteArray("SW_OPTION SEND_SW_TRIGGER ALL ") << K::Program << "";
    QTest::newRow("a step that names no board") << QByteArray("SW_OPTION GLOBAL_TRIGGER_MODE_CHANGE B2 1 0")
                                                << K::Program << "";
    // The hidden character check runs before the one-word check, so this line reports U+00A0, not
    // the blank inside its target.
    QTest::newRow("a no-break space and a blank in a trace's board")
        << QByteArray("SW_OPTION TRACE_CHANGE_0 B2\xc2\xa0 3 4") << K::HiddenCharacter
        << "holds the space character <U+00A0> in its target \"B2<U+00A0> 3\"";
}

void ScriptStepTest::aBoardAStepNamesIsOneWord()
{
    QFETCH(QByteArray, line);
    QFETCH(ScriptStep::Kind, kind);
    QFETCH(QString, problem);
    const ScriptStep step = parseScriptLine(line, 2, ScriptEncoding::Utf8);
    QCOMPARE(step.lineNumber, 2);
    QCOMPARE(step.kind, kind);
    QCOMPARE(step.problem, problem);
    // Taken and refused program steps both keep their command and argument; these must equal the
    // regex model's split, and value_or compares against an empty list when the line is outside
    // the model's printable-ASCII shape.
    if (kind == ScriptStep::Kind::Program || kind == ScriptStep::Kind::RefusedProgram)
        QCOMPARE((QStringList{step.command, step.argument}), expectedProgramStep(line).value_or(QStringList()));
}

// Lines end where a configuration's do: at "\n", "\r\n" or "\r" alone, so "\n\r" ends a line and an
// empty one. A line end found after a long line, wherever the reading looks ahead, ends it alike.
void ScriptStepTest::linesEndAsAConfigurationsDo_data()
{
    QTest::addColumn<QByteArray>("script");
    // A program step contributes its command, any other step its value field: a board step's
    // value, or "" for an empty line.
    QTest::addColumn<QStringList>("steps"); // per line, the command or value; "" for nothing
    const QByteArray log("SW_OPTION LOG_SHOW TRUE");
    const QByteArray stats("SW_OPTION STATS_SHOW TRUE");
    QTest::newRow("CR LF") << QByteArray(log + "\r\n" + stats + "\r\n") << QStringList{"LOG_SHOW", "STATS_SHOW"};
    QTest::newRow("LF") << QByteArray(log + "\n" + stats + "\n") << QStringList{"LOG_SHOW", "STATS_SHOW"};
    QTest::newRow("CR alone") << QByteArray(log + "\r" + stats + "\r") << QStringList{"LOG_SHOW", "STATS_SHOW"};
    // Each "\n\r" ends a line and then an empty one, so two steps become four, with empty lines
    // after each.
    QTest::newRow("LF CR") << QByteArray(log + "\n\r" + stats + "\n\r") << QStringList{"LOG_SHOW", "", "STATS_SHOW", ""};
    QTest::newRow("mixed, no end after the last")
        << QByteArray(log + "\r" + stats + "\r\n\r\n" + log + "\n" + stats) << QStringList{"LOG_SHOW", "STATS_SHOW", "", "LOG_SHOW", "STATS_SHOW"};
    // Lines of 250 to 262 bytes with each end style; the board step prefix is 24 bytes, so a
    // 250-byte line carries a value of 226 'v' bytes, and the next line must still come out as
    // STATS_SHOW.
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
        for (int length = 250; length <= 262; ++length) {
            const QByteArray step = "HW_OPTION B1 SET /par/X ";
            const QByteArray value(length - step.size(), 'v');
            // The row name turns the end bytes into a readable label, checking "\n" first, then
            // "\r", else CR LF.
            QTest::addRow("a line of %d bytes, %s", length, end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF")
                << QByteArray(step + value + end + stats + end) << QStringList{QString(value), "STATS_SHOW"};
        }
    }
}

void ScriptStepTest::linesEndAsAConfigurationsDo()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, steps);
    QStringList read;
    for (const ScriptStep& step : readAll(script)) {
        // Each step's number must equal how many steps came before it, so numbering is checked as
        // well as content.
        QCOMPARE(step.lineNumber, read.size());
        read << (step.kind == ScriptStep::Kind::Program ? step.command : step.value);
    }
    QCOMPARE(read, steps);
}

void ScriptStepTest::linesSplitIntoSteps()
{
    QFETCH(QByteArray, line);
    QFETCH(ScriptStep::Kind, kind);
    QFETCH(QStringList, fields);
    QFETCH(ScriptEncoding, encoding);

    const ScriptStep step = parseScriptLine(line, 7, encoding);
    QCOMPARE(step.lineNumber, 7);
    QCOMPARE(step.kind, kind);
    // For NotUtf8 the step must report the first invalid byte of the line, as located by
    // firstNonUtf8Byte; uchar avoids comparing a negative char.
    if (kind == ScriptStep::Kind::NotUtf8)
        QCOMPARE(int(step.nonUtf8Byte), int(uchar(line.at(ConfigurationEncoding::firstNonUtf8Byte(line)))));
    if (kind == ScriptStep::Kind::Program)
        QCOMPARE((QStringList{step.command, step.argument}), fields);
    if (kind == ScriptStep::Kind::Board)
        QCOMPARE((QStringList{step.device, step.operation, step.path, step.value}), fields);
}

void ScriptStepTest::linesAreNumberedFromZero()
{
    // Five lines: a program step, an empty line from the second "\r\n", a step with no argument,
    // an empty line from the lone "\n", and a board step with no end after it.
    const std::vector<ScriptStep> steps =
        readAll("SW_OPTION LOG_SHOW TRUE\r\n\r\nSW_OPTION LOG_SHOW\r\n\nHW_OPTION B1 SET /par/X 1");
    QCOMPARE(int(steps.size()), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(steps[std::size_t(i)].lineNumber, i);
    QCOMPARE(steps[0].kind, ScriptStep::Kind::Program);
    QCOMPARE(steps[1].kind, ScriptStep::Kind::Nothing);
    QCOMPARE(steps[2].kind, ScriptStep::Kind::WrongFormat);
    QCOMPARE(steps[3].kind, ScriptStep::Kind::Nothing);
    // The last line needs no line end.
    QCOMPARE(steps[4].kind, ScriptStep::Kind::Board);
    QCOMPARE(steps[4].value, QStringLiteral("1"));
}

void ScriptStepTest::readingStopsAtTheEndGivenAtTheStart()
{
    const QByteArray held = "SW_OPTION LOG_SHOW TRUE\r\nSW_OPTION STATS_SHOW TRUE\r\n";
    // The end is set to the first two lines' length, so the third line, present in the buffer as
    // if appended during replay, must not be read.
    const std::vector<ScriptStep> steps = readAll(held + "SW_OPTION LOG_SHOW FALSE\r\n", held.size());
    QCOMPARE(int(steps.size()), 2);
    QCOMPARE(steps[1].command, QStringLiteral("STATS_SHOW"));
}

void ScriptStepTest::longLinesAreCappedAndSkipped_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("taken");
    // A line of exactly the cap is taken whole; one byte more and it is reported WrongFormat.
    QTest::newRow("at the cap") << int(kMaxScriptLineBytes) << true;
    QTest::newRow("one byte over") << int(kMaxScriptLineBytes + 1) << false;
    QTest::newRow("far over") << int(kMaxScriptLineBytes * 50) << false;
}

void ScriptStepTest::longLinesAreCappedAndSkipped()
{
    QFETCH(int, length);
    QFETCH(bool, taken);
    const QByteArray prefix = "SW_OPTION FILE_PREFIX_CHANGE ";
    // The prefix is 29 bytes, so the argument is the line length minus 29 'a' bytes, and at the
    // cap the parsed argument must have exactly that size.
    const QByteArray line = prefix + QByteArray(length - prefix.size(), 'a');
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        const std::vector<ScriptStep> steps = readAll(line + end + "SW_OPTION LOG_SHOW TRUE" + end);
        // Still two steps and the next one numbered 1, so the over-long line is skipped with its
        // line end alike whichever end style follows it.
        QCOMPARE(int(steps.size()), 2);
        QCOMPARE(steps[0].kind, taken ? ScriptStep::Kind::Program : ScriptStep::Kind::WrongFormat);
        if (taken)
            QCOMPARE(steps[0].argument.size(), length - prefix.size());
        QCOMPARE(steps[1].lineNumber, 1);
        QCOMPARE(steps[1].command, QStringLiteral("LOG_SHOW"));
    }
    // Cut off by the end of the file.
    const std::vector<ScriptStep> last = readAll(line);
    QCOMPARE(int(last.size()), 1);
    QCOMPARE(last[0].kind, taken ? ScriptStep::Kind::Program : ScriptStep::Kind::WrongFormat);
}

void ScriptStepTest::damagedScriptsAreReadLineByLine()
{
    // A fixed seed makes every run's scripts the same each time, so a failure names a run that can
    // be rebuilt.
    QRandomGenerator random(20261214);
    for (int run = 0; run < 3000; ++run) {
        const QByteArray script = mutatedScript(random);
        // Bytes after the end (appended while replay runs) are never read.
        const std::vector<ScriptStep> steps = readAll(script + "SW_OPTION LOG_SHOW TRUE\r\n", script.size());
        const std::vector<ScriptStep> expected = expectedSteps(script);
        QCOMPARE(steps.size(), expected.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // QFAIL returns from this slot at the first differing step, naming the run and the
            // line index.
            if (!sameStep(steps[i], expected[i]))
                QFAIL(qPrintable(QStringLiteral("run %1, line %2 read apart from its expected step").arg(run).arg(i)));
        }
        checkProgramSteps(script, steps);
        // A failure inside checkProgramSteps ends only that helper, so this stops the loop instead
        // of running the remaining scripts.
        if (QTest::currentTestFailed())
            return;
    }
}

// Every ASCII line of program-step shape is a program step with the rest of the line as its argument,
// refused when the board it names is not one word.
void ScriptStepTest::checkProgramSteps(const QByteArray& script, const std::vector<ScriptStep>& steps)
{
    // Splits the same way expectedSteps does, CR LF as one end and CR or LF alone as one each, so
    // index i here is the line step i was read from.
    const QList<QByteArray> lines = QByteArray(script).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // value gives an empty array for an index past the list; an empty line matches no program
        // step and is skipped.
        const QByteArray line = lines.value(int(i));
        // Lines over the cap are reported WrongFormat by the reader, so they get no program-step
        // prediction.
        const std::optional<QStringList> program = line.size() <= kMaxScriptLineBytes ? expectedProgramStep(line)
                                                                                     : std::nullopt;
        if (!program)
            continue;
        const ScriptStep::Kind kind = namesNoOneBoard(program->at(0), program->at(1)) ? ScriptStep::Kind::RefusedProgram
                                                                                       : ScriptStep::Kind::Program;
        // Both the kind and the command-argument split must match; a refused step still has to
        // carry the command and argument the model expects.
        if (steps[i].kind != kind || QStringList{steps[i].command, steps[i].argument} != *program)
            QFAIL(qPrintable(QStringLiteral("line \"%1\" read as another step").arg(QString::fromLatin1(line))));
    }
}

// The bytes replay will read (up to the end given) are UTF-8 when they begin with the UTF-8 byte-order
// mark, which is skipped, or are valid UTF-8 throughout, read a chunk at a time; else Latin-1. The
// input is left where the first line begins.
void ScriptStepTest::bytesAreJudgedOnceUpToTheEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("end");
    QTest::addColumn<ScriptEncoding>("encoding");
    // The buffer position expected after judging: 3 when a full leading mark was skipped, 0
    // otherwise.
    QTest::addColumn<int>("firstLine");

    const ScriptEncoding utf8 = ScriptEncoding::Utf8;
    const ScriptEncoding latin1 = ScriptEncoding::Latin1;
    const QByteArray prefix("SW_OPTION FILE_PREFIX_CHANGE ");
    const QByteArray mark("\xef\xbb\xbf");
    const QByteArray euro("\xe2\x82\xac");
    // An empty script counts as UTF-8.
    QTest::newRow("empty") << QByteArray() << 0 << utf8 << 0;
    QTest::newRow("ASCII") << QByteArray(prefix + "Run1\r\n") << -1 << utf8 << 0;
    QTest::newRow("UTF-8") << QByteArray(prefix + "Run" + euro + "\r\n") << -1 << utf8 << 0;
    // An invalid byte anywhere before the end, even on the last line, makes the whole script
    // Latin-1.
    QTest::newRow("a Latin-1 byte on the last line") << QByteArray(prefix + euro + "\r\n# r\xe9sum\xe9") << -1 << latin1
                                                     << 0;
    QTest::newRow("a character cut by the file's end") << QByteArray(prefix + "Run\xe2\x82") << -1 << latin1 << 0;
    // The end falls after "Run" and the first byte of the euro sign, so the bytes judged end
    // mid-character and are not valid UTF-8.
    QTest::newRow("a character cut by the end given") << QByteArray(prefix + "Run" + euro) << prefix.size() + 4 << latin1
                                                      << 0;
    // The end covers "Run1\r\n" exactly, so the invalid byte after it is never judged.
    QTest::newRow("a Latin-1 byte after the end given") << QByteArray(prefix + "Run1\r\n\xe9") << prefix.size() + 6
                                                        << utf8 << 0;
    QTest::newRow("mark and UTF-8") << QByteArray(mark + prefix + "Run" + euro) << -1 << utf8 << 3;
    // With a full mark the script is UTF-8 even though a later byte is invalid; that line fails on
    // its own as NotUtf8 when read.
    QTest::newRow("mark and a Latin-1 byte") << QByteArray(mark + prefix + "Run\xe9") << -1 << utf8 << 3;
    QTest::newRow("mark alone") << mark << -1 << utf8 << 3;
    // An end of 2 cuts the mark, so no mark is found, nothing is skipped, and its first two bytes
    // alone are invalid UTF-8.
    QTest::newRow("mark cut by the end given") << QByteArray(mark + "\xe9") << 2 << latin1 << 0;
    QTest::newRow("the mark's first two bytes in Latin-1") << QByteArray("\xef\xbb\xe9") << -1 << latin1 << 0;
    // Characters across the reading's chunk boundaries, whole or broken.
    constexpr int kChunk = 64 * 1024;
    // Four rows, from 3 bytes before a chunk boundary to on it: the four-byte character starts at
    // offsets 65533 to 65536, straddling the boundary in the first three, and must be joined
    // across reads.
    for (int before = kChunk - 3; before <= kChunk; ++before) {
        const QByteArray ascii(before, 'a');
        QTest::addRow("four-byte character after %d bytes", before)
            << QByteArray(ascii + "\xf0\x9f\x98\x80" + "z") << -1 << utf8 << 0;
        // The same with its last byte missing; the 'z' after it means the break is found mid-file,
        // not at the end.
        QTest::addRow("broken character after %d bytes", before)
            << QByteArray(ascii + "\xf0\x9f\x98" + "z") << -1 << latin1 << 0;
    }
    // Makes sure the judging goes on past the first chunks: 3 times 65536 plus 5 valid bytes come
    // before the one invalid byte.
    QTest::newRow("a Latin-1 byte three chunks in") << QByteArray(QByteArray(3 * kChunk + 5, 'a') + "\xe9") << -1
                                                    << latin1 << 0;
}

void ScriptStepTest::bytesAreJudgedOnceUpToTheEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, end);
    QFETCH(ScriptEncoding, encoding);
    QFETCH(int, firstLine);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // A table end of -1 stands for the whole array.
    QCOMPARE(readScriptEncoding(buffer, end == -1 ? bytes.size() : end), encoding);
    QCOMPARE(buffer.pos(), qint64(firstLine));
}

// A script in UTF-16 or UTF-32 is told apart as a configuration is, by its byte-order mark or by the
// NULs between its first characters; the reading stays where it was.
void ScriptStepTest::otherEncodingsOfUnicodeAreTold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    const QString line = QStringLiteral("SW_OPTION LOG_SHOW TRUE\r\n");
    // Builds the test line in UTF-16 in the chosen byte order, each QChar written as one 16-bit
    // unit, optionally after a U+FEFF mark; every character here is ASCII, so each gives one unit,
    // half of it NUL.
    const auto utf16 = [&line](QDataStream::ByteOrder order, bool mark) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(order);
        if (mark)
            out << quint16(0xFEFF);
        for (const QChar c : line)
            out << quint16(c.unicode());
        return bytes;
    };
    QTest::newRow("UTF-16 little-endian with its mark") << utf16(QDataStream::LittleEndian, true) << "UTF-16";
    QTest::newRow("UTF-16 big-endian with its mark") << utf16(QDataStream::BigEndian, true) << "UTF-16";
    QTest::newRow("UTF-16 little-endian without a mark") << utf16(QDataStream::LittleEndian, false) << "UTF-16";
    // The explicit length of 8 keeps the NULs: a UTF-32 little-endian mark followed by one
    // character.
    QTest::newRow("UTF-32 little-endian with its mark") << QByteArray("\xff\xfe\0\0S\0\0\0", 8) << "UTF-32";
    // An empty expected string means the bytes are not told apart as another encoding: plain
    // UTF-8, marked UTF-8 or empty input.
    QTest::newRow("UTF-8") << line.toUtf8() << "";
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xef\xbb\xbf" + line.toUtf8()) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void ScriptStepTest::otherEncodingsOfUnicodeAreTold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(otherUnicodeEncoding(buffer, bytes.size()), encoding);
    // Detection must not move the buffer, so reading can then start from the beginning.
    QCOMPARE(buffer.pos(), qint64(0));
}

OSTREL2_TEST_CLASS(ScriptStepTest)

#include "ScriptStepTest.moc"
