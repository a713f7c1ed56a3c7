// Loading configuration files end to end with damaged files: seeded mutations of a valid two-board
// configuration (cut short, bits flipped, lines without "=", groups repeated or empty, long keys
// and values, its settings script named or misnamed and the question to run it answered) go
// through the main window's loadFile, with boards connected and without. No file crashes the
// program; a refused file leaves the boards, the live configuration and the common maps as they
// were and says why in its box; saving is possible exactly while a board is connected.
#include "AppTestSupport.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "config/LiveConfiguration.h"
#include "device/VEXADevice.h"

#include <VEXA_NodraSim.h>

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kTwoBoards = "[DEVICES]\n"
                              "DEV_0_NAME=B1\n"
                              "DEV_0_TYPE=ETHERNET\n"
                              "DEV_0_ARG=10.0.0.1\n"
                              "DEV_1_NAME=B2\n"
                              "DEV_1_TYPE=ETHERNET\n"
                              "DEV_1_ARG=10.0.0.2\n"
                              "[COMMON_GLOBAL_SETTINGS]\n"
                              "par\\RecordLengthS=1024\n"
                              "[COMMON_CH0]\n"
                              "ch\\0\\par\\DCOffset=11\n"
                              "[B1_GLOBAL_SETTINGS]\n"
                              "par\\RecordLengthS=2048\n"
                              "[B1_CH0]\n"
                              "par\\DCOffset=40\n"
                              "[B2_CH1]\n"
                              "par\\DCOffset=30\n"
                              "[OUTPUT]\n"
                              "prefix=Loaded\n"
                              "format=BINARY\n"
                              "[LOAD_SETTINGS_FILE]\n"
                              "script=setup.osets\n";

// The file that crashed the program on load: the settings class found it malformed only after the
// live configuration had been replaced by it.
const QByteArray kLineWithoutEquals = "[DEVICES]\n"
                                      "DEV_0_NAME=kel2://sim-g325\n"
                                      "DEV_0_TYPE=ETHERNET\n"
                                      "DEV_0_ARG=sim-g325\n"
                                      "AAAA\n";

const QString kLoadErrorTitle = QStringLiteral("Error loading config file");

// Answers every dialog as soon as it shows, so that thousands of loads stay quick: the question to
// run the configuration's settings script with scriptAnswer, any other message box with its
// default button (or OK); a dialog that is no message box is rejected and noted.
class InstantAnswer : public QObject
{
public:
    InstantAnswer() { qApp->installEventFilter(this); }
    ~InstantAnswer() override { qApp->removeEventFilter(this); }

    QMessageBox::StandardButton scriptAnswer = QMessageBox::No;
    QStringList titles;
    QStringList texts;
    QStringList otherDialogs;

    void clear()
    {
        titles.clear();
        texts.clear();
        otherDialogs.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            titles << box->windowTitle();
            texts << box->text();
            const QMessageBox::StandardButton button = answerFor(box);
            QTimer::singleShot(0, box, [box, button]() {
                if (QAbstractButton* answer = box->button(button))
                    answer->click();
                else
                    box->reject();
            });
        } else if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            otherDialogs << dialog->windowTitle();
            QTimer::singleShot(0, dialog, &QDialog::reject);
        }
        return false;
    }

private:
    QMessageBox::StandardButton answerFor(QMessageBox* box) const
    {
        if (box->windowTitle() == QLatin1String("Run settings file"))
            return scriptAnswer;
        if (box->defaultButton())
            return box->standardButton(box->defaultButton());
        return QMessageBox::Ok;
    }
};

// The offscreen platform warns about size hints at every box it shows; thousands of boxes would
// bury the test's own messages. Other messages pass on as before.
class QuietSizeHintWarnings
{
public:
    QuietSizeHintWarnings() { previous = qInstallMessageHandler(&QuietSizeHintWarnings::handle); }
    ~QuietSizeHintWarnings() { qInstallMessageHandler(previous); }
    QuietSizeHintWarnings(const QuietSizeHintWarnings&) = delete;
    QuietSizeHintWarnings& operator=(const QuietSizeHintWarnings&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            previous(type, context, message);
    }

    static QtMessageHandler previous;
};

QtMessageHandler QuietSizeHintWarnings::previous = nullptr;

// What a refused file must leave as it was.
struct ProgramState
{
    QStringList boards;      // name, argument and handle of each board, in list order
    QByteArray liveFile;     // the live configuration on disk
    QStringList liveValues;  // and as its settings object holds it
    ParameterMap commonGlobal;
    ParameterMap common1Global;
    QVector<ParameterMap> commonChannels;
};

QStringList boardsOf(const Ostrel2& window)
{
    QStringList boards;
    for (const VEXADevice* board : window.devices)
        boards << board->name + QLatin1Char('@') + board->connectionArgument + QLatin1Char('#')
                      + QString::number(board->handle);
    return boards;
}

ProgramState stateOf(Ostrel2& window)
{
    ProgramState state;
    state.boards = boardsOf(window);
    state.liveFile = apptest::readFile(window.liveConfig->path());
    state.liveValues = window.liveConfig->withSettings([](QSettings& live) {
        QStringList values;
        for (const QString& key : live.allKeys())
            values << key + QLatin1Char('=') + live.value(key).toString();
        return values;
    });
    state.commonGlobal = window.commonGlobal;
    state.common1Global = window.common1Global;
    state.commonChannels = window.commonChannels;
    return state;
}

// The offsets at which a line starts, the end of the text included.
QVector<int> lineStarts(const QByteArray& bytes)
{
    QVector<int> starts{0};
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n')
            starts << i + 1;
    }
    if (starts.last() != bytes.size())
        starts << bytes.size();
    return starts;
}

int anyLineStart(QRandomGenerator& random, const QByteArray& bytes)
{
    const QVector<int> starts = lineStarts(bytes);
    return starts.at(random.bounded(starts.size()));
}

// One of the groups of the text, from its "[" to the next group or the end.
QByteArray anyGroup(QRandomGenerator& random, const QByteArray& bytes)
{
    QVector<int> headers;
    for (const int start : lineStarts(bytes)) {
        if (start < bytes.size() && bytes.at(start) == '[')
            headers << start;
    }
    if (headers.isEmpty())
        return QByteArray("[DEVICES]\n");
    const int k = random.bounded(headers.size());
    const int end = k + 1 < headers.size() ? headers.at(k + 1) : bytes.size();
    QByteArray group = bytes.mid(headers.at(k), end - headers.at(k));
    if (!group.endsWith('\n'))
        group += '\n';
    return group;
}

QByteArray anyOf(QRandomGenerator& random, const QList<QByteArray>& choices)
{
    return choices.at(random.bounded(choices.size()));
}

void mutateOnce(QRandomGenerator& random, QByteArray& bytes)
{
    switch (random.bounded(7)) {
    case 0:
        bytes.truncate(random.bounded(bytes.size() + 1));
        break;
    case 1:
        if (!bytes.isEmpty()) {
            const int at = random.bounded(bytes.size());
            bytes[at] = static_cast<char>(bytes.at(at) ^ (1 << random.bounded(8)));
        }
        break;
    case 2:
        bytes.insert(anyLineStart(random, bytes), anyOf(random, {"AAAA\n", "DEV_2_NAME B3\n", "\"quoted=inside\"\n",
                                                                 "escaped\\=sign\n", "par\\DCOffset\n", "[B1_CH0\n"}));
        break;
    case 3:
        bytes.insert(anyLineStart(random, bytes), anyGroup(random, bytes));
        break;
    case 4:
        bytes.insert(anyLineStart(random, bytes),
                     anyOf(random, {"[DEVICES]\n", "[B1_CH0]\n", "[LOAD_SETTINGS_FILE]\n", "[]\n", "[EXTRA]\n"}));
        break;
    case 5: {
        const QByteArray text(200 + random.bounded(200), 'x');
        bytes.insert(anyLineStart(random, bytes), anyOf(random, {text + "=1\n", "k=" + text + "\n", "=" + text + "\n",
                                                                 "par\\" + text + "=1\n", "/=" + text + "\n"}));
        break;
    }
    default:
        bytes.replace("script=setup.osets",
                      anyOf(random, {"script=setup.osets", "script=missing.osets", "script=setup.txt",
                                     "script=../setup.osets", "script=setup.osets\nagain=setup.osets"}));
        break;
    }
}

QByteArray mutated(QRandomGenerator& random)
{
    QByteArray bytes = kTwoBoards;
    const int count = 1 + random.bounded(3);
    for (int m = 0; m < count; ++m)
        mutateOnce(random, bytes);
    return bytes;
}

} // namespace

class ConfigLoadFuzzTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    std::unique_ptr<Ostrel2> window;

    QStringList baseBoards() const { return {QStringLiteral("B1@10.0.0.1"), QStringLiteral("B2@10.0.0.2")}; }

    QStringList boardIdentities() const
    {
        QStringList identities;
        for (const VEXADevice* board : qAsConst(window->devices))
            identities << board->name + QLatin1Char('@') + board->connectionArgument;
        return identities;
    }

    void connectBaseBoards()
    {
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), QStringLiteral("B1"), true) != -1);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.2"), QStringLiteral("B2"), true) != -1);
    }

    void disconnectAll()
    {
        while (!window->devices.isEmpty())
            window->disconnectDevice();
    }

    // Back to the boards the case starts from, after a file was taken and may have changed them.
    void restoreBoards(bool boardsConnected)
    {
        if (!boardsConnected) {
            disconnectAll();
            return;
        }
        if (boardIdentities() == baseBoards())
            return;
        disconnectAll();
        connectBaseBoards();
    }

    static void compareStates(const ProgramState& after, const ProgramState& before)
    {
        QCOMPARE(after.boards, before.boards);
        QCOMPARE(after.liveFile, before.liveFile);
        QCOMPARE(after.liveValues, before.liveValues);
        QCOMPARE(after.commonGlobal, before.commonGlobal);
        QCOMPARE(after.common1Global, before.common1Global);
        QCOMPARE(after.commonChannels, before.commonChannels);
    }

private slots:
    void initTestCase()
    {
        apptest::useTemporaryHome();
        QVERIFY(files.isValid());
        QFile script(files.filePath(QStringLiteral("setup.osets")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("HW_OPTION B1 SET /ch/0/par/DCOffset 55\r\n");
    }

    void init()
    {
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->healthSettleMs = 0;
    }

    void cleanup()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    void damagedFilesNeverCrashAndARefusedOneChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("fixedFile");  // empty: seeded mutations of the two-board file
        QTest::addColumn<QString>("reason");        // the refusal the fixed file must get
        QTest::addColumn<bool>("boardsConnected");
        QTest::addColumn<int>("loads");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("line without =, no boards") << kLineWithoutEquals << "line 5 (\"AAAA\") has no \"=\"" << false << 1
                                                   << 0u;
        QTest::newRow("line without =, boards connected")
            << kLineWithoutEquals << "line 5 (\"AAAA\") has no \"=\"" << true << 1 << 0u;
        QTest::newRow("mutations, no boards") << QByteArray() << QString() << false << 800 << 20260301u;
        QTest::newRow("mutations, boards connected") << QByteArray() << QString() << true << 1400 << 20260302u;
    }

    void damagedFilesNeverCrashAndARefusedOneChangesNothing()
    {
        QFETCH(QByteArray, fixedFile);
        QFETCH(QString, reason);
        QFETCH(bool, boardsConnected);
        QFETCH(int, loads);
        QFETCH(quint32, seed);
        if (boardsConnected)
            connectBaseBoards();
        QRandomGenerator random(seed);
        const QuietSizeHintWarnings quiet;
        InstantAnswer answer;
        int refused = 0;
        int taken = 0;
        for (int load = 0; load < loads; ++load) {
            const QByteArray bytes = fixedFile.isEmpty() ? mutated(random) : fixedFile;
            // A name of its own for every file: the settings class caches a file by name, size and time.
            const QString path = files.filePath(QStringLiteral("fuzz-%1.oconf").arg(load));
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            }
            answer.scriptAnswer = random.bounded(2) ? QMessageBox::Yes : QMessageBox::No;
            answer.clear();
            const ProgramState before = stateOf(*window);

            window->loadFile(path, true);

            const QString context =
                QStringLiteral("load %1 of the file\n%2").arg(load).arg(QString::fromLatin1(bytes.toPercentEncoding("[]=\\\n ")));
            QVERIFY2(answer.otherDialogs.isEmpty(), qPrintable(context));
            QVERIFY2(!window->configFileBusy, qPrintable(context));
            const bool anyBoard = !window->devices.isEmpty();
            for (const QAction* save : {window->saveConfigAction, window->saveConfigAsAction, window->saveConfigMenuAction,
                                        window->saveConfigAsMenuAction})
                QVERIFY2(save->isEnabled() == anyBoard, qPrintable(context));
            const QString refusal = QStringLiteral("The file ") + path + QStringLiteral(" is not a valid Ostrel Config file: ");
            int box = answer.texts.size() - 1;
            while (box >= 0 && !answer.texts.at(box).startsWith(refusal))
                --box;
            if (box < 0) {
                ++taken;
                QVERIFY2(reason.isEmpty(), qPrintable(context));
                restoreBoards(boardsConnected);
            } else {
                ++refused;
                QCOMPARE(answer.titles.at(box), kLoadErrorTitle);
                QVERIFY2(answer.texts.at(box).size() > refusal.size(), qPrintable(context));
                if (!reason.isEmpty())
                    QVERIFY2(answer.texts.at(box).endsWith(reason), qPrintable(answer.texts.at(box)));
                compareStates(stateOf(*window), before);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(context));
            }
            QFile::remove(path);
        }
        if (loads > 1) {
            // Both outcomes must have been met, or the mutations test little.
            QVERIFY(refused > 0);
            QVERIFY(taken > 0);
            qInfo("%d files taken, %d refused", taken, refused);
        }
    }
};

OSTREL2_TEST_CLASS(ConfigLoadFuzzTest)
#include "ConfigLoadFuzzTest.moc"
