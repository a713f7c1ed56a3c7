// logPanel: the program's log, a read-only view of one line per command, setting, reading and
// message with a green "SUCCESS" or red "FAILED" mark, and the text file OT2Log.txt (rewritten at
// every start) that receives the same events stamped with the whole seconds since the panel was made.
// Both read alike, line for line (but for the lines given to the file alone, of which a line of the
// view tells): texts as written, a control or format character in them (which could hide or turn
// around the words after it) as its <U+XXXX> mark.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QWidget>

#include <memory>

namespace Ui {
class logPanel;
}

class logPanel : public QWidget
{
    Q_OBJECT

public:
    // Builds the form, creates the application-data folder and begins the log file there anew when
    // it is a regular file or none; one that has other names (hard links) is replaced by a new file,
    // never emptied.
    explicit logPanel(QWidget* parent = nullptr);
    ~logPanel() override;

    // A message line; ok chooses the mark. Written to the file whether it succeeded or not.
    void addMessage(const QString& text, bool ok);
    // A message line for the file alone: for the many like lines of one operation beyond those the
    // view shows, which a line of the view sends to the file. The view lays out every line it gets,
    // which would hold the window for seconds at a hundred thousand of them.
    void addFileMessage(const QString& text);
    // A command ("CMD"), parameter write ("SET") or read ("GET") on a board; failed carries the
    // library's result (0 success). Failed operations reach the view only.
    void addLog(const QString& kind, const QString& target, const QString& value, const QString& device,
                int failed);

    // Whole seconds since the panel was made, in decimal.
    QString elapsedSeconds() const;
    // Whole seconds of a time in milliseconds, truncated toward zero.
    static QString secondsText(qint64 milliseconds);
    // Where the log file lives: the per-user application-data folder of the program.
    static QString logFilePath();

private:
    void appendViewLine(const QString& html);
    void appendFileLine(const QString& line);
    // Shown once in the view, what following the file's name: from then on the lines reach the view
    // only.
    void reportFileProblem(const QString& what);

    std::unique_ptr<Ui::logPanel> ui;
    QFile logFile;
    QTextStream logStream;
    QElapsedTimer clock;
};
