// Reading settings scripts back: how a line splits into a step, the field counts of both kinds of
// step, line numbers, the end fixed when replay begins and the line-length cap; and a fuzz pass over
// seeded damaged scripts that checks every line is read once, in order, and either taken or reported.
#include "config/ScriptStep.h"

#include "TestRunner.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(ScriptStep::Kind)

namespace {

std::vector<ScriptStep> readAll(const QByteArray& bytes, qint64 end)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::vector<ScriptStep> steps;
    ScriptStep step;
    while (readScriptStep(buffer, end, int(steps.size()), step))
        steps.push_back(step);
    return steps;
}

std::vector<ScriptStep> readAll(const QByteArray& bytes)
{
    return readAll(bytes, bytes.size());
}

// The step a line must give, worked out apart from the reader: lines split at "\n", a line's "\r"
// end dropped, lines over the cap reported.
std::vector<ScriptStep> expectedSteps(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (bytes.endsWith('\n') || bytes.isEmpty())
        lines.removeLast();
    std::vector<ScriptStep> steps;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int number = int(steps.size());
        if (line.size() > kMaxScriptLineBytes) {
            ScriptStep step;
            step.lineNumber = number;
            step.kind = ScriptStep::Kind::WrongFormat;
            steps.push_back(step);
        } else {
            steps.push_back(parseScriptLine(line, number));
        }
    }
    return steps;
}

bool sameStep(const ScriptStep& a, const ScriptStep& b)
{
    return a.lineNumber == b.lineNumber && a.kind == b.kind && a.command == b.command && a.argument == b.argument
           && a.device == b.device && a.operation == b.operation && a.path == b.path && a.value == b.value;
}

const QList<QByteArray> kGoodLines{
    "SW_OPTION LOG_SHOW TRUE",
    "SW_OPTION TRIGGER_MODE_CHANGE ALL 1",
    "SW_OPTION STOP_ACQ ALL 900",
    "HW_OPTION kel2://10.0.0.7 SET /ch/3/par/DCOffset 40",
    "HW_OPTION B1 SET /vga/1/par/VgaGain 12",
    "SW_OPTION START_ACQ ALL",
    "",
};

// A script damaged the way files get damaged: lines cut, repeated or dropped, runs of blanks, NULs,
// bytes over 0x7F, CRs and very long lines.
QByteArray mutatedScript(QRandomGenerator& random)
{
    QByteArray script;
    const int lines = int(random.bounded(1, 40));
    for (int i = 0; i < lines; ++i) {
        QByteArray line = kGoodLines.at(int(random.bounded(kGoodLines.size())));
        switch (random.bounded(10)) {
        case 0:
            line.truncate(int(random.bounded(line.size() + 1)));
            break;
        case 1:
            line.insert(int(random.bounded(line.size() + 1)), QByteArray(int(random.bounded(1, 6)), ' '));
            break;
        case 2:
            line.insert(int(random.bounded(line.size() + 1)), '\0');
            break;
        case 3:
            line.insert(int(random.bounded(line.size() + 1)), char(0x80 + random.bounded(0x80)));
            break;
        case 4:
            line += QByteArray(int(random.bounded(int(kMaxScriptLineBytes) - 64, int(kMaxScriptLineBytes) * 3)), 'x');
            break;
        case 5:
            line += line;
            break;
        case 6:
            line += QByteArray(int(random.bounded(1, 4)), '\r');
            break;
        default:
            break;
        }
        script += line;
        script += random.bounded(4) == 0 ? QByteArray("\n") : QByteArray("\r\n");
    }
    if (random.bounded(3) == 0)
        script.chop(int(random.bounded(script.size() + 1)));
    return script;
}

} // namespace

class ScriptStepTest : public QObject
{
    Q_OBJECT

private slots:
    void linesSplitIntoSteps_data();
    void linesSplitIntoSteps();
    void linesAreNumberedFromZero();
    void readingStopsAtTheEndGivenAtTheStart();
    void longLinesAreCappedAndSkipped_data();
    void longLinesAreCappedAndSkipped();
    void damagedScriptsAreReadLineByLine();
};

void ScriptStepTest::linesSplitIntoSteps_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<ScriptStep::Kind>("kind");
    QTest::addColumn<QStringList>("fields");  // command and argument, or device, operation, path, value

    using K = ScriptStep::Kind;
    QTest::newRow("program step") << QByteArray("SW_OPTION LOG_SHOW TRUE") << K::Program
                                  << QStringList{"LOG_SHOW", "TRUE"};
    QTest::newRow("two-field argument") << QByteArray("SW_OPTION STOP_ACQ ALL 900") << K::Program
                                        << QStringList{"STOP_ACQ", "ALL 900"};
    QTest::newRow("CR and blanks at the end") << QByteArray("SW_OPTION LOG_SHOW TRUE  \r") << K::Program
                                              << QStringList{"LOG_SHOW", "TRUE"};
    QTest::newRow("empty fields count") << QByteArray("SW_OPTION LOG_SHOW  TRUE") << K::Program
                                        << QStringList{"LOG_SHOW", " TRUE"};
    QTest::newRow("no argument") << QByteArray("SW_OPTION LOG_SHOW") << K::WrongFormat << QStringList();
    QTest::newRow("no argument, blank after") << QByteArray("SW_OPTION LOG_SHOW ") << K::WrongFormat << QStringList();
    QTest::newRow("argument of three fields") << QByteArray("SW_OPTION TRACE_CHANGE_1 B1 3 9") << K::WrongFormat
                                              << QStringList();
    QTest::newRow("board step") << QByteArray("HW_OPTION B1 SET /ch/3/par/DCOffset 40") << K::Board
                                << QStringList{"B1", "SET", "/ch/3/par/DCOffset", "40"};
    QTest::newRow("board step, four fields") << QByteArray("HW_OPTION B1 SET /ch/3/par/DCOffset") << K::WrongFormat
                                             << QStringList();
    QTest::newRow("board step, value with a blank") << QByteArray("HW_OPTION B1 SET /par/X 1 2") << K::WrongFormat
                                                    << QStringList();
    QTest::newRow("NUL in a line") << QByteArray("SW_OPTION LOG_SHOW TR\0UE", 24) << K::WrongFormat << QStringList();
    QTest::newRow("empty line") << QByteArray() << K::Nothing << QStringList();
    QTest::newRow("other first word") << QByteArray("# SW_OPTION LOG_SHOW TRUE") << K::Nothing << QStringList();
    QTest::newRow("lower case word") << QByteArray("sw_option LOG_SHOW TRUE") << K::Nothing << QStringList();
    QTest::newRow("8-bit text") << QByteArray("SW_OPTION FILE_PREFIX_CHANGE Run\xe9") << K::Program
                                << QStringList{"FILE_PREFIX_CHANGE", QString::fromLocal8Bit("Run\xe9")};
}

void ScriptStepTest::linesSplitIntoSteps()
{
    QFETCH(QByteArray, line);
    QFETCH(ScriptStep::Kind, kind);
    QFETCH(QStringList, fields);

    const ScriptStep step = parseScriptLine(line, 7);
    QCOMPARE(step.lineNumber, 7);
    QCOMPARE(step.kind, kind);
    if (kind == ScriptStep::Kind::Program)
        QCOMPARE((QStringList{step.command, step.argument}), fields);
    if (kind == ScriptStep::Kind::Board)
        QCOMPARE((QStringList{step.device, step.operation, step.path, step.value}), fields);
}

void ScriptStepTest::linesAreNumberedFromZero()
{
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
    const std::vector<ScriptStep> steps = readAll(held + "SW_OPTION LOG_SHOW FALSE\r\n", held.size());
    QCOMPARE(int(steps.size()), 2);
    QCOMPARE(steps[1].command, QStringLiteral("STATS_SHOW"));
}

void ScriptStepTest::longLinesAreCappedAndSkipped_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("taken");
    QTest::newRow("at the cap") << int(kMaxScriptLineBytes) << true;
    QTest::newRow("one byte over") << int(kMaxScriptLineBytes + 1) << false;
    QTest::newRow("far over") << int(kMaxScriptLineBytes * 50) << false;
}

void ScriptStepTest::longLinesAreCappedAndSkipped()
{
    QFETCH(int, length);
    QFETCH(bool, taken);
    const QByteArray prefix = "SW_OPTION FILE_PREFIX_CHANGE ";
    const QByteArray line = prefix + QByteArray(length - prefix.size(), 'a');
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n")}) {
        const std::vector<ScriptStep> steps = readAll(line + end + "SW_OPTION LOG_SHOW TRUE" + end);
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
    QRandomGenerator random(20261214);
    for (int run = 0; run < 3000; ++run) {
        const QByteArray script = mutatedScript(random);
        // Bytes after the end (appended while replay runs) are never read.
        const std::vector<ScriptStep> steps = readAll(script + "SW_OPTION LOG_SHOW TRUE\r\n", script.size());
        const std::vector<ScriptStep> expected = expectedSteps(script);
        QCOMPARE(steps.size(), expected.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (!sameStep(steps[i], expected[i]))
                QFAIL(qPrintable(QStringLiteral("run %1, line %2 read apart from its expected step").arg(run).arg(i)));
        }
    }
}

OSTREL2_TEST_CLASS(ScriptStepTest)

#include "ScriptStepTest.moc"
