// The settings-script recorder: appends one CR LF terminated line per recorded step to an
// .osets file, in UTF-8 whatever the system's encoding (so that replay reads it back as written),
// "SW_OPTION command [argument]" for a program step and
// "HW_OPTION device operation path value" for a board parameter write. Fields are separated by
// single blanks and cannot be quoted; a program step's argument is read back as the rest of its
// line, blanks and all. Each line is read back as replay reads it, and a step that would not come
// back as it was given (an empty argument, a line break, a blank in a board step's field, a
// character that cannot be seen in a board a step names, a board a step names that is not one word,
// a character the file cannot store, a line over the reader's cap) is reported when it is recorded;
// so are a file that cannot be opened and a line that cannot be written.
#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

#include <functional>

class SettingsJournal
{
public:
    // Receives a readable description of every recording problem.
    using ProblemSink = std::function<void(const QString& message)>;

    // Creates (or empties) the file and opens it for writing; check isOpen() afterwards.
    explicit SettingsJournal(const QString& fileName, ProblemSink onProblem = {});
    ~SettingsJournal(); // closes the file

    SettingsJournal(const SettingsJournal&) = delete;
    SettingsJournal& operator=(const SettingsJournal&) = delete;

    bool isOpen() const;
    QString fileName() const;
    QString errorString() const; // why the file could not be opened or written

    // "SW_OPTION command argument", or "SW_OPTION command" for an empty argument. Returns true
    // when the line was written and replay reads it back as this command and argument.
    bool WriteSwOption(const QString& command, const QString& argument);
    // "HW_OPTION device operation path value". Returns true when the line was written and replay
    // reads it back as these four fields.
    bool WriteHwOption(const QString& operation, const QString& device, const QString& path,
                       const QString& value);

    // Appends ".osets" unless the name already contains it (letter case respected).
    static QString withScriptExtension(const QString& fileName);

private:
    // unreplayable: why the line will not replay unchanged, reported after it is written; empty
    // for a line that will.
    bool writeLine(const QString& line, const QString& unreplayable);
    void report(const QString& message);

    QString name;
    QFile file;
    QTextStream stream;
    ProblemSink onProblem;
    QString lastError;
};
