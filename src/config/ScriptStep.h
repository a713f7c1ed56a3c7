// ScriptStep: one line of a settings script (.osets) read back for replay, and the reader that
// takes lines from a file. Lines end where a configuration's do: at a line feed, a carriage return
// and line feed, or a carriage return alone. The words of a line are split at its blanks, a run of
// blanks counting as one. "SW_OPTION command argument" is a program step: its argument is the rest
// of the line after the command word and the one blank that follows it, as the recorder wrote it
// (blanks within, before and after it included), so that a folder or a prefix reads back as it was
// recorded; what the argument must be is the executor's to judge. "HW_OPTION device operation path
// value" is a board step of exactly five fields. A program step without an argument, a board step
// with too few or too many fields, or a line holding a NUL byte, is a wrong-format line. A line
// whose step word is one of those but for a character that cannot be seen (a control or invisible
// character of ConfigurationFormat::kindOf, or a tab: a second byte-order mark, say) or for a space
// other than the blank (a no-break space, an ideographic space), which joins it to the next word,
// such characters standing in fields of their own before it too, or whose command word, board name
// or operation word, or the board a program step names (ScriptTarget), holds such a character, is a
// failed line that names the character. A program step whose target names no board, holding a blank
// or nothing once the blanks around it are set aside (ScriptTarget::targetProblem), is a refused
// step. A first field that goes on with visible characters after a step word's letters
// ("SW_OPTIONAL<U+00A0>notes") is another first field. Any other line (empty, a comment, another
// first field) is nothing.
//
// A script's bytes become text as a configuration's do: UTF-8 when they begin with the UTF-8
// byte-order mark (which is no part of the first line) or are valid UTF-8 throughout, else Latin-1,
// byte by byte; so no byte is ever read as a replacement character. In a script that begins with the
// mark, a line holding a byte that is no UTF-8 is refused. The bytes are judged once, up to the end
// given when replay begins. A script in UTF-16 or UTF-32 is told apart by the configuration's rule,
// so that it can be refused whole.
//
// The reader reads no further than an end given when replay begins, so lines appended to the file
// meanwhile (replaying the script being recorded) are not read, and it never holds a line longer
// than kMaxScriptLineBytes: such a line is skipped to its end and reported as wrong format.
#pragma once

#include "ConfigurationFormat.h"

#include <QIODevice>
#include <QString>

// Above the longest line the recorder writes: an output folder's step.
constexpr qint64 kMaxScriptLineBytes = 8192;
static_assert(kMaxScriptLineBytes >= sizeof("SW_OPTION SAVE_FOLDER_CHANGE ") + ConfigurationFormat::kMaxFolderBytes,
              "a recorded folder step must be read back whole");

enum class ScriptEncoding { Utf8, Latin1 };

struct ScriptStep
{
    // WrongFormat, NotUtf8, HiddenCharacter and RefusedProgram are failed lines. RefusedProgram is
    // a program step, its command and argument kept, that the executor would refuse as well.
    enum class Kind { Nothing, Program, Board, WrongFormat, NotUtf8, HiddenCharacter, RefusedProgram };

    int lineNumber = 0;  // 0 for the first line of the file
    Kind kind = Kind::Nothing;
    // NotUtf8: the line's first byte that is no part of a UTF-8 character.
    uchar nonUtf8Byte = 0;
    // A failed line: what is wrong with it, to follow "line N " ("wrong format"); for a refused
    // program step, why, to follow its command word.
    QString problem;
    // Program step, refused or not; the argument never empty.
    QString command;
    QString argument;
    // Board step.
    QString device;
    QString operation;
    QString path;
    QString value;
};

// The index of the first character of a word that cannot be seen, a tab or a space other than the
// blank among them, or -1: such a character fails a word that chooses what a line does.
int firstHiddenCharacterOf(const QString& word);

// "UTF-16" or "UTF-32" when the bytes from the input's position up to byte offset end are evidently
// text in that encoding (ConfigurationEncoding::otherUnicodeEncoding), else an empty text. The input
// stays where it is.
QString otherUnicodeEncoding(QIODevice& input, qint64 end);

// How the bytes from the input's position up to byte offset end read; leaves the input at the start
// of the first line, after a byte-order mark.
ScriptEncoding readScriptEncoding(QIODevice& input, qint64 end);

// The step of one line given without its line end.
ScriptStep parseScriptLine(const QByteArray& line, int lineNumber, ScriptEncoding encoding);

// Reads the next line of input that starts before byte offset end and returns its step numbered
// lineNumber; false when no line is left before end or the input cannot be read further.
bool readScriptStep(QIODevice& input, qint64 end, int lineNumber, ScriptEncoding encoding, ScriptStep& step);
