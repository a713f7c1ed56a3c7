// Save of ten boards on slow links, through the real window and its Save: while the boards are
// read the window answers (a timer on the GUI thread never waits long), a box names the boards
// still being read, and what the user does meanwhile (a click, a key, a shortcut, closing the
// window) opens nothing and reaches no board, as the boards' call records show. Besides: the last
// configuration a run keeps for a board takes what that board holds and reads no other.
#include "AppTestSupport.h"
#include "Pictures.h"
#include "ScriptedFileChooser.h"
#include "SimCallRecord.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int kBoards = 10;
// Every library call of a board waits this long, as on a network; the last board is slower still,
// so that the others are read while it is.
constexpr int kCallDelayUs = 1000;
constexpr int kSlowestCallDelayUs = 8000;
constexpr int kTickMs = 10;

QString boardName(int n)
{
    return QStringLiteral("B%1").arg(n);
}

QString boardArgument(int n)
{
    return QStringLiteral("slow-link-%1").arg(n);
}

QString boardUrl(int n)
{
    return Ostrel2::deviceUrl(0, boardArgument(n));
}

QString serialOf(int n)
{
    return QString::number(44000 + n);
}

// Answers every box the window shows, noting its title and text: the question about quitting No,
// any other question Yes (so that a reset asked for would reach the boards), a notice OK.
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(std::function<void()> onSaveBox) : onSaveBox(std::move(onSaveBox))
    {
        connect(&poll, &QTimer::timeout, this, &BoxAnswers::answer);
        poll.start(kTickMs);
    }

    QStringList seen;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last)
            return;
        last = box;
        seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        if (box->windowTitle() == QLatin1String("Save operation") && onSaveBox)
            onSaveBox();
        const bool quitting = box->text().contains(QLatin1String("quit"));
        const QMessageBox::StandardButton wanted = quitting ? QMessageBox::No
                                                   : box->button(QMessageBox::Yes) ? QMessageBox::Yes
                                                                                    : QMessageBox::Ok;
        if (QAbstractButton* button = box->button(wanted))
            button->click();
        else
            box->reject();
    }

    std::function<void()> onSaveBox;
    QPointer<QMessageBox> last;
    QTimer poll;
};

// What a timer on the GUI thread saw from the start of Save to its box.
struct SaveWatch
{
    qint64 saveMs = 0;         // from save() to the box that says how it went
    // The longest time the timer waited while the boards were read, from save() until the box of
    // the boards left is gone (or, when no such box came, until the box that says how Save went).
    // What Save does after the reads, the file it writes, is left out: that time is the disk's.
    qint64 longestGapMs = 0;
    qint64 longestGapEndMs = 0;  // when that wait ended, from save()
    QStringList boxTexts;      // the texts the box of the boards left showed, in turn
    bool inputDuringReads = false;  // userInput ran while the boards were read
    bool readBoxGoneAtEnd = false;
};

} // namespace

class SaveWindowAliveTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;
    std::unique_ptr<QTemporaryDir> folder;
    QStringList boxesSeen;      // "title: text" of each box the last Save met
    QStringList fileQuestions;  // the captions of the file questions the last Save met

    QProgressDialog* readBox() const
    {
        return window->findChild<QProgressDialog*>(QStringLiteral("boardReadProgress"));
    }

    // Saves through Save while a timer on the GUI thread watches; userInput runs once, from that
    // timer, while the box of the boards left is up.
    SaveWatch saveWatched(const std::function<void()>& userInput = {})
    {
        SaveWatch watch;
        ScriptedFileChooser& chooser = ScriptedFileChooser::installIn(*window);
        chooser.answers << folder->filePath(QStringLiteral("saved.oconf"));
        QElapsedTimer clock;
        qint64 lastTick = 0;
        bool boxSeen = false;
        bool readsOver = false;
        const auto noteTick = [&] {
            const qint64 now = clock.elapsed();
            if (now - lastTick > watch.longestGapMs) {
                watch.longestGapMs = now - lastTick;
                watch.longestGapEndMs = now;
            }
            lastTick = now;
        };
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        connect(&ticks, &QTimer::timeout, [&] {
            QProgressDialog* box = readBox();
            const bool boxUp = box && box->isVisible();
            readsOver = readsOver || (boxSeen && !boxUp);
            if (readsOver)
                return;
            noteTick();
            if (!boxUp)
                return;
            if (!boxSeen)
                takePicture(box, QStringLiteral("save-reading-boards"));
            boxSeen = true;
            if (watch.boxTexts.isEmpty() || watch.boxTexts.last() != box->labelText())
                watch.boxTexts << box->labelText();
            if (userInput && !watch.inputDuringReads) {
                watch.inputDuringReads = true;
                userInput();
            }
        });
        BoxAnswers answers([&] {
            if (!readsOver && !boxSeen)
                noteTick();
            readsOver = true;
            watch.saveMs = clock.elapsed();
            watch.readBoxGoneAtEnd = !readBox() || !readBox()->isVisible();
        });
        clock.start();
        ticks.start(kTickMs);
        window->save();
        boxesSeen = answers.seen;
        fileQuestions = chooser.captions;
        return watch;
    }

    QStringList allCallRecords() const
    {
        QStringList records;
        for (int n = 0; n < kBoards; ++n)
            records << simCallRecord(boardUrl(n));
        return records;
    }

private slots:
    void initTestCase()
    {
        apptest::useTemporaryHome();
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        folder = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        for (int n = 0; n < kBoards; ++n) {
            const int delay = n == kBoards - 1 ? kSlowestCallDelayUs : kCallDelayUs;
            const QByteArray settings = QStringLiteral("Family=G320;Channels=16;CallDelayUs=%1;Serial=%2")
                                            .arg(delay)
                                            .arg(serialOf(n))
                                            .toUtf8();
            QCOMPARE(nodraSimDefineBoard(boardUrl(n).toLocal8Bit().constData(), settings.constData()), NODRA_OK);
            QVERIFY(window->openDevice(0, boardArgument(n), boardName(n), false) != -1);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanupTestCase()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    // The boards are read while the window answers: its timer never waits for more than a small
    // part of Save, and a box names the boards left (the slowest, once the others are read); the
    // box is gone when Save says how it went.
    void theWindowAnswersAndNamesTheBoardsLeft()
    {
        const SaveWatch watch = saveWatched();
        QCOMPARE(boxesSeen, QStringList({"Save operation: Config File Saved with success."}));
        QVERIFY2(watch.longestGapMs * 4 < watch.saveMs,
                 qPrintable(QStringLiteral("the window waited %1 ms at once, until %2 ms, during a Save of %3 ms")
                                .arg(watch.longestGapMs)
                                .arg(watch.longestGapEndMs)
                                .arg(watch.saveMs)));
        QVERIFY2(!watch.boxTexts.isEmpty(), "no box named the boards left");
        for (const QString& text : watch.boxTexts)
            QVERIFY2(text.contains(QStringLiteral("Left: ")) && text.contains(boardName(kBoards - 1)),
                     qPrintable(text));
        QVERIFY2(watch.boxTexts.last().endsWith(QStringLiteral("9 of 10 read.\nLeft: B9")),
                 qPrintable(watch.boxTexts.join(QLatin1String(" | "))));
        QVERIFY(watch.readBoxGoneAtEnd);
    }

    // Nothing else starts on the configuration or the boards while they are read: another Save and
    // a load are refused, the health check rests; it runs again once Save is done.
    void nothingElseStartsWhileTheBoardsAreRead()
    {
        QVERIFY(window->connectionTimer->isActive());
        bool healthCheckRan = false;
        const SaveWatch watch = saveWatched([&] {
            healthCheckRan = window->connectionTimer->isActive();
            window->save();
            window->load();
        });
        QVERIFY(watch.inputDuringReads);
        QVERIFY(!healthCheckRan);
        QCOMPARE(fileQuestions, QStringList({"Save config file"}));
        QCOMPARE(boxesSeen, QStringList({"Save operation: Config File Saved with success."}));
        QVERIFY(window->connectionTimer->isActive());
    }

    // What the user does while the boards are read opens no box and reaches no board: each input
    // below writes to the boards (or asks first) when the window takes it.
    void userInputDuringTheReadsReachesNothing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("a click on RESET") << "click";
        QTest::newRow("an arrow key in the record length box") << "key";
        QTest::newRow("a shortcut of the window") << "shortcut";
        QTest::newRow("closing the window") << "close";
    }

    void userInputDuringTheReadsReachesNothing()
    {
        QFETCH(QString, input);
        auto* recordLength = window->controlPane->findChild<QDoubleSpinBox*>(QStringLiteral("dBox_reclen"));
        QVERIFY(recordLength && recordLength->isEnabled());
        QVERIFY(window->resetButton->isEnabled());
        QAction resetShortcut(window.get());
        resetShortcut.setShortcut(QKeySequence(Qt::CTRL + Qt::Key_R));
        resetShortcut.setShortcutContext(Qt::ApplicationShortcut);
        connect(&resetShortcut, &QAction::triggered, window->resetButton, &QAbstractButton::click);
        window->addAction(&resetShortcut);

        const QStringList before = allCallRecords();
        const SaveWatch watch = saveWatched([&] {
            if (input == QLatin1String("click")) {
                QTest::mouseClick(window->resetButton, Qt::LeftButton);
            } else if (input == QLatin1String("key")) {
                recordLength->setFocus();
                QTest::keyClick(recordLength, Qt::Key_Up);
            } else if (input == QLatin1String("shortcut")) {
                QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
            } else {
                window->windowHandle()->close();
            }
        });
        window->removeAction(&resetShortcut);
        QVERIFY2(watch.inputDuringReads, "the window took no input while the boards were read");
        QCOMPARE(boxesSeen, QStringList({"Save operation: Config File Saved with success."}));
        QCOMPARE(allCallRecords(), before);
        QVERIFY(window->isVisible());
    }

    // A run of one board keeps its last configuration: what that board holds is taken, and no
    // other board is read (the value another board was given past the configuration stays out).
    void theLastConfigurationOfABoardReadsThatBoardAlone()
    {
        const QString path = QStringLiteral("/ch/0/par/DCOffset");
        VEXADevice* kept = window->devices.at(0);
        VEXADevice* other = window->devices.at(1);
        QCOMPARE(nodraSetValue(kept->handle, path.toLocal8Bit().constData(), "31"), NODRA_OK);
        QCOMPARE(nodraSetValue(other->handle, path.toLocal8Bit().constData(), "32"), NODRA_OK);

        window->saveLastDeviceConfiguration(kept);
        const QString file = Ostrel2::lastDeviceConfigPath(serialOf(0));
        QVERIFY(QFileInfo::exists(file));
        QSettings copy(file, QSettings::IniFormat);
        QCOMPARE(copy.value(QStringLiteral("B0_CH0/par/DCOffset")).toString(), QStringLiteral("31"));
        QVERIFY(copy.value(QStringLiteral("B1_CH0/par/DCOffset")).toString() != QLatin1String("32"));
        QVERIFY(window->liveConfig->value(QStringLiteral("B1_CH0"), QStringLiteral("/par/DCOffset"))
                != QLatin1String("32"));
        QFile::remove(file);
    }
};

OSTREL2_TEST_CLASS(SaveWindowAliveTest)

#include "SaveWindowAliveTest.moc"
