// Writer of settings-script lines, each read back as replay reads it to tell whether it replays unchanged.
#include "SettingsJournal.h"

#include "ConfigurationEncoding.h"
#include "RegularFile.h"
#include "ScriptStep.h"

#include <QTextCodec>

#include <optional>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QString kPlaceholder = QStringLiteral("x");
constexpr int kShownFieldCharacters = 60;

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// "SW_OPTION command argument", or "SW_OPTION command" for an empty argument.
QString programLine(const QStringList& fields)
{
    QString line = QStringLiteral("SW_OPTION ") + fields.at(0);
    if (!fields.at(1).isEmpty())
        line += QLatin1Char(' ') + fields.at(1);
    return line;
}

QString boardLine(const QStringList& fields)
{
    return (QStringList{QStringLiteral("HW_OPTION")} + fields).join(QLatin1Char(' '));
}

// The step replay reads the line as, as the recorder writes it (UTF-8); nothing for a line that
// does not reach the reader as one line.
std::optional<ScriptStep> stepReadBack(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    if (hasLineBreak(line) || bytes.size() > kMaxScriptLineBytes)
        return std::nullopt;
    return parseScriptLine(bytes, 0, ScriptEncoding::Utf8);
}

// Whether replay reads the line back as a step of these fields.
bool readsBack(const QString& line, const QStringList& fields)
{
    const std::optional<ScriptStep> step = stepReadBack(line);
    if (!step)
        return false;
    switch (step->kind) {
    case ScriptStep::Kind::Program:
        return QStringList{step->command, step->argument} == fields;
    case ScriptStep::Kind::Board:
        return QStringList{step->device, step->operation, step->path, step->value} == fields;
    default:
        return false;
    }
}

// Why replay refuses the line's program step as it reads it (a board it names that is not one
// word), or an empty text.
QString refusalOnReplay(const QString& line)
{
    const std::optional<ScriptStep> step = stepReadBack(line);
    if (!step || step->kind != ScriptStep::Kind::RefusedProgram)
        return QString();
    return QStringLiteral("replay fails it (") + step->problem + QLatin1Char(')');
}

QString fieldProblem(const QString& which, const QString& field, const QString& line)
{
    const QString named = QStringLiteral("its ") + which + QStringLiteral(" \"")
                          + ConfigurationEncoding::visibleExcerpt(field, kShownFieldCharacters) + QLatin1Char('"');
    if (field.isEmpty())
        return named + QStringLiteral(" is empty");
    if (hasLineBreak(field))
        return named + QStringLiteral(" holds a line break");
    if (line.toUtf8().size() > kMaxScriptLineBytes)
        return named + QStringLiteral(" makes its line longer than the %1 bytes replay reads").arg(kMaxScriptLineBytes);
    if (field.contains(QLatin1Char('\0')))
        return named + QStringLiteral(" holds a NUL character");
    // A board step's field is split at a blank; one that also holds a character that cannot be seen
    // (a board an argument names) is named for that character.
    if (field.contains(QLatin1Char(' ')) && firstHiddenCharacterOf(field) == -1)
        return named + QStringLiteral(" holds a blank");
    return named + QStringLiteral(" holds a character that cannot be seen or a space other than the blank");
}

// Why the line of a step will not replay as the step was given, or an empty text: replay's refusal
// of the step it reads, else the first field that does not read back even among plain ones, or else
// the length of the whole line. The first keptFields fields tell how the others read (a program
// step's command word, by which its argument names a board or not): they stay as given while each
// later field is judged.
QString replayProblem(const QStringList& names, const QStringList& fields, QString (*lineOf)(const QStringList&),
                      int keptFields)
{
    if (readsBack(lineOf(fields), fields))
        return QString();
    if (const QString refusal = refusalOnReplay(lineOf(fields)); !refusal.isEmpty())
        return refusal;
    for (int i = 0; i < fields.size(); ++i) {
        QStringList alone;
        for (int j = 0; j < fields.size(); ++j)
            alone << (j == i || j < keptFields ? fields.at(j) : kPlaceholder);
        if (!readsBack(lineOf(alone), alone))
            return fieldProblem(names.at(i), fields.at(i), lineOf(alone));
    }
    return QStringLiteral("its line is longer than the %1 bytes replay reads").arg(kMaxScriptLineBytes);
}

} // namespace

SettingsJournal::SettingsJournal(const QString& fileName, ProblemSink onProblem)
    : name(fileName), onProblem(std::move(onProblem))
{
    // Opening a named pipe for writing would wait until something reads it: it is refused from the
    // file opened without waiting. A device such as /dev/null takes the lines as a file would.
    lastError = RegularFile::openForWriting(fileName, file, QIODevice::WriteOnly | QIODevice::Truncate);
    if (!lastError.isEmpty()) {
        report(QStringLiteral("The settings file %1 cannot be opened for writing (%2); nothing will be recorded.")
                   .arg(name, lastError));
        return;
    }
    stream.setDevice(&file);
    stream.setCodec(QTextCodec::codecForMib(106));
}

SettingsJournal::~SettingsJournal()
{
    if (file.isOpen()) {
        stream.flush();
        file.close();
    }
}

bool SettingsJournal::isOpen() const
{
    return file.isOpen();
}

QString SettingsJournal::fileName() const
{
    return name;
}

QString SettingsJournal::errorString() const
{
    return lastError;
}

bool SettingsJournal::WriteSwOption(const QString& command, const QString& argument)
{
    const QStringList fields{command, argument};
    return writeLine(programLine(fields), replayProblem({QStringLiteral("command word"), QStringLiteral("argument")},
                                                        fields, &programLine, 1));
}

bool SettingsJournal::WriteHwOption(const QString& operation, const QString& device, const QString& path,
                                    const QString& value)
{
    const QStringList fields{device, operation, path, value};
    const QStringList names{QStringLiteral("board name"), QStringLiteral("operation word"), QStringLiteral("path"),
                            QStringLiteral("value")};
    return writeLine(boardLine(fields), replayProblem(names, fields, &boardLine, 0));
}

QString SettingsJournal::withScriptExtension(const QString& fileName)
{
    return fileName.contains(QStringLiteral(".osets")) ? fileName : fileName + QStringLiteral(".osets");
}

bool SettingsJournal::writeLine(const QString& line, const QString& unreplayable)
{
    if (!file.isOpen()) {
        report(QStringLiteral("The step \"%1\" was not recorded: the settings file %2 is not open (%3).")
                   .arg(line, name, lastError));
        return false;
    }
    // A lone surrogate has no UTF-8 form: it would come back as another character. One that ends the
    // line is judged with the line end, which the codec would otherwise await as its other half.
    const bool encodable = stream.codec() == nullptr || stream.codec()->canEncode(line + kLineEnd);
    stream << line << kLineEnd;
    stream.flush();
    if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        lastError = file.errorString();
        stream.resetStatus();
        file.unsetError();
        report(QStringLiteral("The step \"%1\" could not be written to the settings file %2 (%3).")
                   .arg(line, name, lastError));
        return false;
    }
    // A character the file cannot store is what changes such a line: it is said rather than the field
    // that then reads back otherwise.
    const QString problem =
        encodable ? unreplayable : QStringLiteral("it holds characters that the file's encoding cannot store");
    if (problem.isEmpty())
        return true;
    report(QStringLiteral("The step \"%1\" was recorded in %2, but %3 and will not replay unchanged.")
               .arg(line, name, problem));
    return false;
}

void SettingsJournal::report(const QString& message)
{
    if (onProblem)
        onProblem(message);
}
