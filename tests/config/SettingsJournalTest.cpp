// The settings-script recorder: exact line format, truncation, and the reports for a file that
// cannot be opened or written (a named pipe is refused without waiting for a reader) and for
// fields that would not replay unchanged, a board a step names that is not one word among them; a
// program step's argument with blanks anywhere, which reads back whole; and, over seeded random
// steps, a report exactly where replay's reader would read the step back otherwise.
#include "config/ScriptStep.h"
#include "config/SettingsJournal.h"

#include "ConfigTestSupport.h"
#include "NamedPipeGuard.h"
#include "TestRunner.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>

// Registers the enum with Qt's meta-type system so that QTest::addColumn<ScriptStep::Kind> and
// QFETCH can carry it through the test data table as a variant.
Q_DECLARE_METATYPE(ScriptStep::Kind)

namespace {

// The steps replay reads from a recorded file: kind and fields of each line.
QStringList readBackSteps(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a single "unreadable" entry rather than an empty list, so
    // a comparison against any expected step fails instead of passing.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    // The size is taken once and passed as the read limit to both the encoding reader and every
    // step read.
    const qint64 end = file.size();
    // The encoding is settled once before any step is read, and the same value is handed to each
    // readScriptStep call.
    const ScriptEncoding encoding = readScriptEncoding(file, end);
    QStringList steps;
    ScriptStep step;
    // The step object is reused for each line and the line index is passed to the reader; the loop
    // ends at the first call that returns false, which is also the only exit for an empty file.
    for (int line = 0; readScriptStep(file, end, line, encoding, step); ++line) {
        // Only program and board steps keep their fields. Any other kind reads back as just its
        // enum number, so a refused step shows as that one number. For example, "SW_OPTION
        // LOG_SHOW TRUE" reads back as "SW|LOG_SHOW|TRUE", and a board line gives
        // "HW|device|operation|path|value".
        const QStringList fields = step.kind == ScriptStep::Kind::Program
                                       ? QStringList{"SW", step.command, step.argument}
                                   : step.kind == ScriptStep::Kind::Board
                                       ? QStringList{"HW", step.device, step.operation, step.path, step.value}
                                       : QStringList{QString::number(int(step.kind))};
        steps << fields.join(QLatin1Char('|'));
    }
    return steps;
}

// A field of a random step: mostly plain characters, at times one that a reader may stop at or
// split at, or nothing.
QString randomField(QRandomGenerator& random)
{
    // None of these pieces holds a blank, a line break or "|", so the "|"-joined read-back stays
    // unambiguous; the accented and currency signs cover multi-byte UTF-8 that is not a separator.
    const QString plain[] = {"a", "B1", "/par/X", "\u00e9\u20ac", "TRUE", "1"};
    // Blanks, tab, no-break, ideographic and zero-width spaces, line separator, CR, LF and NUL:
    // characters at which a reader may split a field or end a line.
    const QString stopping[] = {" ", "  ", "\t", QString(QChar(0x00A0)), QString(QChar(0x3000)), QString(QChar(0x200B)),
                                QString(QChar(0x2028)), "\r", "\n", QString(QChar(0))};
    QString field;
    // About one field in twelve is empty; the rest get one to three pieces, because the upper
    // bound of bounded(1, 4) is exclusive.
    const int count = random.bounded(12) == 0 ? 0 : int(random.bounded(1, 4));
    for (int i = 0; i < count; ++i) {
        // Each piece is a stopping one with a chance of one in eight.
        if (random.bounded(8) == 0)
            field += stopping[random.bounded(int(std::size(stopping)))];
        else
            field += plain[random.bounded(int(std::size(plain)))];
    }
    return field;
}

} // namespace

// Each test function gets a fresh temporary folder and an empty message list from init, so files
// and reports never carry over between tests or data rows.
class SettingsJournalTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writesLinesInScriptFormat();
    void emptiesAnExistingFile();
    void fieldsThatWouldNotReplayAreReported_data();
    void fieldsThatWouldNotReplayAreReported();
    void aBoardAStepNamesThatReplayRefusesIsReported_data();
    void aBoardAStepNamesThatReplayRefusesIsReported();
    void anArgumentWithBlanksReadsBackWhole_data();
    void anArgumentWithBlanksReadsBackWhole();
    void aStepIsReportedExactlyWhereReplayReadsItOtherwise();
    void unopenableFileIsReported();
    void namedPipeIsRefusedWithoutWaiting();
    void failedWriteIsReported();
    void extensionIsAppendedOnlyWhenMissing_data();
    void extensionIsAppendedOnlyWhenMissing();

private:
    // A fixed name inside the per-test folder that already ends in ".osets".
    QString scriptPath() const { return dir->filePath("run1.osets"); }
    // Held by pointer so that init can replace it for every test. The old QTemporaryDir removes
    // its folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> dir;
    // Collects every text the journal reports through the sink; tests count and compare these
    // texts.
    configtest::Messages messages;
};

// Qt Test calls this before every test function and before every data row.
void SettingsJournalTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Cleared so that each test's report counts start from zero.
    messages.texts.clear();
}

void SettingsJournalTest::writesLinesInScriptFormat()
{
    {
        // The journal lives only inside this block, so it is destroyed before the final check on
        // reports.
        SettingsJournal journal(scriptPath(), messages.sink());
        QVERIFY(journal.isOpen());
        QCOMPARE(journal.fileName(), scriptPath());
        QVERIFY(journal.WriteSwOption("LOG_SHOW", "TRUE"));
        // An argument holding a blank is written as given after a single separating blank.
        QVERIFY(journal.WriteSwOption("TRIGGER_MODE_CHANGE", "ALL 1"));
        // The call takes the operation before the device, but the line puts the device first:
        // "HW_OPTION <device> <operation> <path> <value>".
        QVERIFY(journal.WriteHwOption("SET", "kel2://10.0.0.7", "/ch/3/par/DCOffset", "40"));
        // Each line is on disk as soon as it is written.
        QCOMPARE(configtest::readBytes(scriptPath()),
                 QByteArray("SW_OPTION LOG_SHOW TRUE\r\n"
                            "SW_OPTION TRIGGER_MODE_CHANGE ALL 1\r\n"
                            "HW_OPTION kel2://10.0.0.7 SET /ch/3/par/DCOffset 40\r\n"));
    }
    // None of these three steps causes a report.
    QVERIFY(messages.texts.isEmpty());
}

void SettingsJournalTest::emptiesAnExistingFile()
{
    QVERIFY(configtest::writeBytes(scriptPath(), "SW_OPTION OLD LINE\r\n"));
    // Constructing the journal on an existing file empties it at once, before anything is written.
    SettingsJournal journal(scriptPath(), messages.sink());
    QCOMPARE(configtest::readBytes(scriptPath()), QByteArray());
    // The return value is not needed here; only the file contents are checked.
    journal.WriteSwOption("PLOT_FREEZE", "FALSE");
    QCOMPARE(configtest::readBytes(scriptPath()), QByteArray("SW_OPTION PLOT_FREEZE FALSE\r\n"));
}

void SettingsJournalTest::fieldsThatWouldNotReplayAreReported_data()
{
    // Each row gives the Write call ("SW" or "HW"), its arguments in call order, and the exact
    // bytes expected on disk.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty argument") << "SW" << QStringList{"LOG_SHOW", ""} << QByteArray("SW_OPTION LOG_SHOW\r\n");
    // The explicit length of 34 keeps the embedded NUL and the bytes after it; built from the
    // literal alone, the array would stop at the NUL.
    QTest::newRow("argument with a NUL") << "SW" << QStringList{"FILE_PREFIX_CHANGE", QString("a") + QChar(0) + "b"}
                                         << QByteArray("SW_OPTION FILE_PREFIX_CHANGE a\0b\r\n", 34);
    // The argument alone is kMaxScriptLineBytes long, so the prefix pushes the line past the cap;
    // it is still written in full and reported.
    QTest::newRow("argument over the line cap")
        << "SW" << QStringList{"SAVE_FOLDER_CHANGE", QString(int(kMaxScriptLineBytes), 'f')}
        << QByteArray("SW_OPTION SAVE_FOLDER_CHANGE " + QByteArray(int(kMaxScriptLineBytes), 'f') + "\r\n");
    // The literal is split after "\xc2\xa0" so that the hex escape does not swallow the following
    // "1", which is also a hex digit.
    QTest::newRow("board name with a no-break space")
        << "HW" << QStringList{"SET", "B\u00a01", "/par/X", "1"}
        << QByteArray("HW_OPTION B\xc2\xa0" "1 SET /par/X 1\r\n");
    QTest::newRow("argument with a line break")
        << "SW" << QStringList{"FILE_PREFIX_CHANGE", "a\nb"} << QByteArray("SW_OPTION FILE_PREFIX_CHANGE a\nb\r\n");
    QTest::newRow("value with a blank")
        << "HW" << QStringList{"SET", "B1", "/par/Name", "two words"}
        << QByteArray("HW_OPTION B1 SET /par/Name two words\r\n");
    QTest::newRow("device with a blank")
        << "HW" << QStringList{"SET", "my board", "/par/X", "1"} << QByteArray("HW_OPTION my board SET /par/X 1\r\n");
    // An empty value still leaves the separating blank before CRLF.
    QTest::newRow("empty value") << "HW" << QStringList{"SET", "B1", "/par/X", ""}
                                 << QByteArray("HW_OPTION B1 SET /par/X \r\n");
    // UTF-8 has no form for it: it is written as "?".
    QTest::newRow("lone surrogate inside") << "HW" << QStringList{"SET", "B1", "/par/X", "a" + QString(QChar(0xDC00)) + "b"}
                                           << QByteArray("HW_OPTION B1 SET /par/X a?b\r\n");
    QTest::newRow("lone surrogate at the end") << "SW" << QStringList{"FILE_PREFIX_CHANGE", "a" + QString(QChar(0xD800))}
                                               << QByteArray("SW_OPTION FILE_PREFIX_CHANGE a?\r\n");
    QTest::newRow("active board with a no-break space") << "SW" << QStringList{"ACTIVE_DEV_CHANGE", "B\u00a0" "2"}
                                                        << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE B\xc2\xa0" "2\r\n");
    // The zero-width space sits inside the trace's board name, just before the blank that
    // separates the channel.
    QTest::newRow("trace's board with a zero-width space")
        << "SW" << QStringList{"TRACE_CHANGE_0", "B2\u200b 3"}
        << QByteArray("SW_OPTION TRACE_CHANGE_0 B2\xe2\x80\x8b 3\r\n");
}

// A board a step names that replay would refuse is reported: one holding a character that cannot be
// seen in the step's argument, which it is part of; one that is not one word, blanks around it
// aside, with replay's reason. The step is recorded as given.
void SettingsJournalTest::aBoardAStepNamesThatReplayRefusesIsReported_data()
{
    // The argument is written verbatim. problem is the report text after "but ", and kind is the
    // numeric kind that readBackSteps gives back for the step.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("problem"); // what follows "but " in the report
    QTest::addColumn<ScriptStep::Kind>("kind"); // how replay reads it back
    // The opening quote is part of each row's text, and this suffix closes it.
    const QString hidden = QStringLiteral("\" holds a character that cannot be seen or a space other than the blank");
    // Closes both the target's quote and the parenthesis opened by "replay fails it (".
    const QString oneWord = QStringLiteral("\" holds a blank: a board's name is one word)");
    // Used for an argument made only of blanks, where no target is left to quote.
    const QString noBoard = QStringLiteral("replay fails it (its target is blanks alone: no board named)");
    const ScriptStep::Kind refused = ScriptStep::Kind::RefusedProgram;
    // The report spells the invisible character as <U+00A0> rather than writing it raw.
    QTest::newRow("active board with a no-break space") << "ACTIVE_DEV_CHANGE" << "B\u00a0" "2"
                                                        << "its argument \"B<U+00A0>2" + hidden
                                                        << ScriptStep::Kind::HiddenCharacter;
    QTest::newRow("run's stop with an ideographic space") << "STOP_ACQ" << "ALL\u3000 300"
                                                          << "its argument \"ALL<U+3000> 300" + hidden
                                                          << ScriptStep::Kind::HiddenCharacter;
    QTest::newRow("software trigger with a word joiner") << "SEND_SW_TRIGGER" << "\u2060B2"
                                                         << "its argument \"<U+2060>B2" + hidden
                                                         << ScriptStep::Kind::HiddenCharacter;
    QTest::newRow("trace's board named by an address with a blank")
        << "TRACE_CHANGE_2" << "kel2://a b  3" << "replay fails it (its target \"kel2://a b" + oneWord << refused;
    QTest::newRow("active board named by an address with a blank")
        << "ACTIVE_DEV_CHANGE" << "kel2://a b" << "replay fails it (its target \"kel2://a b" + oneWord << refused;
    // The last word is not part of the target here either: for "B2 1 0" the target quoted is "B2
    // 1", which holds a blank.
    QTest::newRow("trigger mode's target and two numbers") << "TRIGGER_MODE_CHANGE" << "B2 1 0"
                                                           << "replay fails it (its target \"B2 1" + oneWord << refused;
    QTest::newRow("run's stop, its target and two numbers") << "STOP_ACQ" << "B2 100 1500"
                                                            << "replay fails it (its target \"B2 100" + oneWord
                                                            << refused;
    // A lone blank names no board for START_ACQ, whereas the same kind of argument is accepted for
    // FILE_PREFIX_CHANGE.
    QTest::newRow("run's start of a blank") << "START_ACQ" << " " << noBoard << refused;
    QTest::newRow("software trigger of two blanks") << "SEND_SW_TRIGGER" << "  " << noBoard << refused;
}

void SettingsJournalTest::aBoardAStepNamesThatReplayRefusesIsReported()
{
    QFETCH(QString, command);
    QFETCH(QString, argument);
    QFETCH(QString, problem);
    QFETCH(ScriptStep::Kind, kind);
    {
        SettingsJournal journal(scriptPath(), messages.sink());
        // Writing a step that replay would refuse returns false, even though the line is written.
        QVERIFY(!journal.WriteSwOption(command, argument));
    }
    // The expected line is rebuilt from the command and argument; the file must hold exactly this
    // line plus CRLF.
    const QString line = "SW_OPTION " + command + ' ' + argument;
    QCOMPARE(configtest::readBytes(scriptPath()), line.toUtf8() + "\r\n");
    // The whole report is compared word for word, including the script path and the closing
    // phrase.
    QCOMPARE(messages.texts, QStringList{"The step \"" + line + "\" was recorded in " + scriptPath() + ", but " + problem
                                         + " and will not replay unchanged."});
    // Replay's reader yields one step of the refused or hidden-character kind, which falls to the
    // numeric branch of readBackSteps.
    QCOMPARE(readBackSteps(scriptPath()), QStringList{QString::number(int(kind))});
}

void SettingsJournalTest::fieldsThatWouldNotReplayAreReported()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    SettingsJournal journal(scriptPath(), messages.sink());
    // SW rows use two fields. HW rows pass operation, device, path and value in that order.
    const bool clean = kind == "SW" ? journal.WriteSwOption(fields.at(0), fields.at(1))
                                    : journal.WriteHwOption(fields.at(0), fields.at(1), fields.at(2), fields.at(3));
    QVERIFY(!clean);
    // The step is kept as it was given, and the user is told that it will not replay as is.
    QCOMPARE(configtest::readBytes(scriptPath()), line);
    QCOMPARE(messages.texts.size(), 1);
    // Only the closing phrase is checked, because each row gives a different reason before it.
    QVERIFY2(messages.texts.at(0).contains("will not replay unchanged"), qPrintable(messages.texts.at(0)));
}

// A folder or a prefix with blanks anywhere, blanks around a board a step names, a tab or another
// space in an argument: written as given, not reported, and read back by replay's reader as given.
void SettingsJournalTest::anArgumentWithBlanksReadsBackWhole_data()
{
    // These rows are the accepted counterparts of the reported ones: blanks inside a folder or
    // prefix, and blanks around a board rather than inside it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("argument");
    QTest::newRow("folder of three words") << "SAVE_FOLDER_CHANGE" << "C:/My Data Files";
    QTest::newRow("folder with a doubled blank") << "SAVE_FOLDER_CHANGE" << "/data/x  y";
    QTest::newRow("prefix with a doubled blank") << "FILE_PREFIX_CHANGE" << "a  b";
    QTest::newRow("prefix with a leading blank") << "FILE_PREFIX_CHANGE" << " lead";
    QTest::newRow("prefix with a trailing blank") << "FILE_PREFIX_CHANGE" << "trail ";
    // Unlike the START_ACQ row of blanks, a prefix names no board, so blanks alone are accepted.
    QTest::newRow("prefix of blanks") << "FILE_PREFIX_CHANGE" << "  ";
    QTest::newRow("a trace's board and channel with blanks around them") << "TRACE_CHANGE_2" << " kel2://a  3 ";
    // A tab and a no-break space are accepted in trigger-mode text, while a no-break space in an
    // active board is reported.
    QTest::newRow("trigger mode text with a tab and a no-break space") << "GLOBAL_TRIGGER_MODE_CHANGE"
                                                                       << "X\tY\u00a0Z";
}

void SettingsJournalTest::anArgumentWithBlanksReadsBackWhole()
{
    QFETCH(QString, command);
    QFETCH(QString, argument);
    {
        SettingsJournal journal(scriptPath(), messages.sink());
        // The block closes the journal before the file is read back.
        QVERIFY(journal.WriteSwOption(command, argument));
    }
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(configtest::readBytes(scriptPath()), "SW_OPTION " + command.toUtf8() + ' ' + argument.toUtf8() + "\r\n");
    // Replay must recover the argument byte for byte, blanks included.
    QCOMPARE(readBackSteps(scriptPath()), QStringList{"SW|" + command + '|' + argument});
}

// Whatever the fields, a step is reported as one that will not replay unchanged exactly when replay's
// reader reads its file back as anything but that one step.
void SettingsJournalTest::aStepIsReportedExactlyWhereReplayReadsItOtherwise()
{
    // A fixed seed makes every run repeat exactly, so a failing run number can be reproduced.
    QRandomGenerator random(20270107);
    for (int run = 0; run < 1500; ++run) {
        // About half the runs write a program step and half a board step.
        const bool program = random.bounded(2) == 0;
        QStringList fields;
        // Program steps have two fields (command, argument). Board steps have four, ordered as the
        // read-back is: device, operation, path, value.
        for (int i = 0; i < (program ? 2 : 4); ++i)
            fields << randomField(random);
        // A step that names a board, whose target replay reads as one word or refuses.
        const QString namingBoards[] = {"ACTIVE_DEV_CHANGE", "START_ACQ", "TRACE_CHANGE_0", "STOP_ACQ"};
        // About a third of the program steps get a board-naming command in place of random text,
        // so that the target checks are exercised too.
        if (program && random.bounded(3) == 0)
            fields[0] = namingBoards[random.bounded(int(std::size(namingBoards)))];
        // Reports are cleared each run so that the count compared below belongs to this step
        // alone.
        messages.texts.clear();
        bool clean = false;
        {
            // Each run opens the journal anew, which empties the previous run's file.
            SettingsJournal journal(scriptPath(), messages.sink());
            // WriteHwOption takes the operation first, so fields 1 and 0 are swapped to keep the
            // device-first order used by given.
            clean = program ? journal.WriteSwOption(fields.at(0), fields.at(1))
                            : journal.WriteHwOption(fields.at(1), fields.at(0), fields.at(2), fields.at(3));
        }
        // Built with the same "|" join as readBackSteps, so equality means the step read back
        // whole.
        const QString given = (QStringList{program ? "SW" : "HW"} + fields).join(QLatin1Char('|'));
        const bool readsBack = readBackSteps(scriptPath()) == QStringList{given};
        // Fails if the return value disagrees with the read-back, or if there are reports for a
        // clean step or anything other than exactly one for a reported step.
        if (clean != readsBack || messages.texts.size() != (clean ? 0 : 1))
            QFAIL(qPrintable(QStringLiteral("run %1: %2 %3, read back as %4; reports: %5")
                                 .arg(run)
                                 .arg(given, clean ? "said to replay" : "said not to replay",
                                      readBackSteps(scriptPath()).join(" / "), messages.texts.join(" / "))));
    }
}

void SettingsJournalTest::unopenableFileIsReported()
{
    // The folder "missing-folder" is never created, so opening the file must fail.
    const QString path = dir->filePath("missing-folder/run.osets");
    SettingsJournal journal(path, messages.sink());
    QVERIFY(!journal.isOpen());
    // The error text joins a fixed lead with the system's reason for the failure.
    QCOMPARE(journal.errorString(), QStringLiteral("the file cannot be opened: No such file or directory"));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts.at(0).contains(path));

    // With no open file every write returns false and reports again: one report from opening plus
    // one per call makes three.
    QVERIFY(!journal.WriteSwOption("LOG_SHOW", "TRUE"));
    QVERIFY(!journal.WriteHwOption("SET", "B1", "/par/X", "1"));
    QCOMPARE(messages.texts.size(), 3);
    // Failed writes never create the file.
    QVERIFY(!QFileInfo::exists(path));
}

// Opened for writing, a pipe would hold the recorder until something read it.
void SettingsJournalTest::namedPipeIsRefusedWithoutWaiting()
{
    // Creates a named pipe at the script path, which the journal must recognise and refuse.
    NamedPipeGuard pipe(scriptPath());
    QVERIFY(pipe.isMade());
    SettingsJournal journal(scriptPath(), messages.sink());
    // The failure text treats a true result of end() as the recorder having waited on the pipe.
    QVERIFY2(!pipe.end(), "the recorder waited on the named pipe");
    QVERIFY(!journal.isOpen());
    QCOMPARE(journal.errorString(), QStringLiteral("it is not a regular file but a named pipe"));
    QCOMPARE(messages.texts, QStringList{QStringLiteral("The settings file ") + scriptPath()
                                         + QStringLiteral(" cannot be opened for writing (it is not a regular file "
                                                          "but a named pipe); nothing will be recorded.")});
    // Writes on the refused journal fail as they do for any file that did not open.
    QVERIFY(!journal.WriteSwOption("LOG_SHOW", "TRUE"));
}

void SettingsJournalTest::failedWriteIsReported()
{
    // On Linux, /dev/full accepts an open for writing but fails every write for lack of space;
    // where it is missing the test is skipped.
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        QSKIP("needs /dev/full, a device that refuses every write");
    SettingsJournal journal(QStringLiteral("/dev/full"), messages.sink());
    // Opening succeeds, so the failure shows up only at the first write.
    QVERIFY(journal.isOpen());
    QVERIFY(!journal.WriteSwOption("LOG_SHOW", "TRUE"));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.at(0).contains("could not be written"), qPrintable(messages.texts.at(0)));
    QVERIFY(!journal.errorString().isEmpty());
    // Every further failed line is reported again.
    QVERIFY(!journal.WriteHwOption("SET", "B1", "/par/X", "1"));
    // A second failed write adds a second report; failures are not reported only once.
    QCOMPARE(messages.texts.size(), 2);
}

void SettingsJournalTest::extensionIsAppendedOnlyWhenMissing_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");
    // The extension check is case-sensitive ("run1.OSETS" still gets ".osets" appended), and a
    // name holding ".osets" before another suffix is kept as is.
    QTest::newRow("plain") << "run1" << "run1.osets";
    QTest::newRow("extension present") << "run1.osets" << "run1.osets";
    QTest::newRow("other letter case") << "run1.OSETS" << "run1.OSETS.osets";
    QTest::newRow("extension inside") << "a.osets.txt" << "a.osets.txt";
}

void SettingsJournalTest::extensionIsAppendedOnlyWhenMissing()
{
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QCOMPARE(SettingsJournal::withScriptExtension(chosen), used);
}

OSTREL2_TEST_CLASS(SettingsJournalTest)
#include "SettingsJournalTest.moc"
