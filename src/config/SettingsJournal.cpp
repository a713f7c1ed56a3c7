// Writer of settings-script lines.
#include "SettingsJournal.h"

#include "RegularFile.h"

#include <QTextCodec>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A field the reader takes back unchanged: not empty, no blank, no line break.
bool isSingleField(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char(' ')) && !hasLineBreak(text);
}

// The reader needs an argument and joins at most two blank-separated fields back into it.
bool isReplayableArgument(const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char(' '));
    if (fields.size() > 2)
        return false;
    for (const QString& field : fields) {
        if (!isSingleField(field))
            return false;
    }
    return true;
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
    QString line = QStringLiteral("SW_OPTION ") + command;
    if (!argument.isEmpty())
        line += QLatin1Char(' ') + argument;
    if (!isSingleField(command))
        return writeLine(line, command);
    if (!isReplayableArgument(argument))
        return writeLine(line, argument);
    return writeLine(line);
}

bool SettingsJournal::WriteHwOption(const QString& operation, const QString& device, const QString& path,
                                    const QString& value)
{
    const QString line = QStringList{QStringLiteral("HW_OPTION"), device, operation, path, value}.join(QLatin1Char(' '));
    for (const QString& field : {device, operation, path, value}) {
        if (!isSingleField(field))
            return writeLine(line, field);
    }
    return writeLine(line);
}

QString SettingsJournal::withScriptExtension(const QString& fileName)
{
    return fileName.contains(QStringLiteral(".osets")) ? fileName : fileName + QStringLiteral(".osets");
}

bool SettingsJournal::writeLine(const QString& line, std::optional<QString> unsafeField)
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
    if (unsafeField) {
        report(QStringLiteral("The step \"%1\" was recorded in %2, but \"%3\" is empty or holds a blank or "
                              "a line break and will not replay unchanged.")
                   .arg(line, name, *unsafeField));
        return false;
    }
    if (!encodable) {
        report(QStringLiteral("The step \"%1\" was recorded in %2, but it holds characters that the file's "
                              "encoding cannot store and will not replay unchanged.")
                   .arg(line, name));
        return false;
    }
    return true;
}

void SettingsJournal::report(const QString& message)
{
    if (onProblem)
        onProblem(message);
}
