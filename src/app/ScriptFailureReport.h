// ScriptFailureReport: the failed lines of one settings-script replay, said in full however many
// there are, without holding the window. Each failed line is logged as it fails, with the script's
// name, its line number and why; the log view shows the first kViewedLines of them and says that
// the log file alone holds the rest. At the end one box lists the first failed lines, as many as
// keep it within the screen, and counts the others, which the log lists.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class logPanel;

class ScriptFailureReport
{
public:
    static constexpr int kViewedLines = 1000;
    // The box never lists more than this many, each shortened to kBoxedEntryCharacters in its
    // longest runs without a blank (a quoted text), so that its line number and reason stay whole.
    static constexpr int kBoxedLines = 50;
    static constexpr int kBoxedEntryCharacters = 300;

    ScriptFailureReport(const QString& scriptPath, logPanel& log);

    // entry: the failed line as the box lists it, its number first ("line 3 wrong format").
    void add(const QString& entry);
    bool isEmpty() const { return failedLines == 0; }
    // The critical box "Error" listing the failed lines; nothing when none failed.
    void showBox(QWidget* parent) const;

private:
    // The box's text with its first count entries.
    QString boxText(int count) const;

    QString scriptName;
    logPanel& log;
    QStringList boxedEntries;
    int failedLines = 0;
};
