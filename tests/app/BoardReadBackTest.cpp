// A number a board keeps inside its limits, written from a settings script, the Device Manager or
// the manual controller: the log line and the live configuration give what the board holds (a
// record length kept without the latency a load adds again), and the log line says what was asked
// for.
#include "AppTestSupport.h"
#include "TestRunner.h"
#include "TreeItemSearch.h"
#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "config/LiveConfiguration.h"
#include "config/VEXATreeWidget.h"
#include "config/VEXATreeWidgetItem.h"
#include "config/deviceManagerPanel.h"
#include "config/manualControllerPanel.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {
const QString kBoard = QStringLiteral("A");
const QString kArgument = QStringLiteral("10.0.0.2");
} // namespace

class BoardReadBackTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> scripts;
    std::unique_ptr<Ostrel2> window;

    QString logView() const { return window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText(); }

    void writeByScript(const QString& path, const QString& value)
    {
        const QString file = scripts->filePath(QStringLiteral("write.osets"));
        QFile script(file);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The line has the form HW_OPTION <board> SET <path> <value> and ends in CR LF, e.g.
        // "HW_OPTION A SET /par/RecordLengthS -5".
        script.write(QStringLiteral("HW_OPTION %1 SET %2 %3\r\n").arg(kBoard, path, value).toLocal8Bit());
        script.close();
        // Every call reuses the same file name in the per-test folder, overwriting the previous
        // script.
        window->openSettingsFile(file);
    }

    void writeByDeviceManager(const QString& path, const QString& value)
    {
        {
            // The answerer lives only in this block. processEvents gives it a chance to answer Yes
            // to a box the toggle may show, and polling ends when it is destroyed.
            apptest::ModalAnswer question(QMessageBox::Yes);
            window->deviceManagerToggleAction->trigger();
            QCoreApplication::processEvents();
        }
        deviceManagerPanel* manager = window->deviceManagerPane;
        VEXATreeWidgetItem* item = testsupport::findTreeItem(manager->lastRootItem, path);
        QVERIFY(item);
        // The item is clicked first so that its value row is filled. setValue is then invoked by
        // name with DirectConnection, so the write is finished before the checks run.
        manager->itemClicked2(item, 0);
        manager->propertyValues[deviceManagerPanel::ValueRow]->setText(value);
        QMetaObject::invokeMethod(manager, "setValue", Qt::DirectConnection);
    }

    void writeByManualController(const QString& path, const QString& value)
    {
        manualControllerPanel* manual = window->manualControllerPane;
        auto* query = manual->findChild<QLineEdit*>(QStringLiteral("leQry"));
        query->setText(path);
        // The signal is emitted by hand, as when the user leaves the field, so the path is
        // selected before the value is typed and Set is clicked.
        emit query->editingFinished();
        manual->findChild<QLineEdit*>(QStringLiteral("leValue"))->setText(value);
        manual->findChild<QPushButton*>(QStringLiteral("pbSetValue"))->click();
    }

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }

    void init()
    {
        // Each test starts from an empty simulated registry. The G310 is defined at the same URL
        // the window builds from kArgument, so openDevice finds it.
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        scripts = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        const QByteArray url = Ostrel2::deviceUrl(0, kArgument).toLocal8Bit();
        QCOMPARE(nodraSimDefineBoard(url.constData(), "Family=G310;Channels=2"), NODRA_OK);
        QVERIFY(window->openDevice(0, kArgument, kBoard, false) != -1);
    }

    void cleanup()
    {
        // The window is destroyed before the registry is reset, so its board is closed while it is
        // still defined.
        window.reset();
        scripts.reset();
        nodraSimResetRegistry();
    }

    void whatTheBoardHoldsIsLoggedAndStored_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("kept");
        // The G310's latency is 4 samples: a load of 12 samples gives it the 16 it holds.
        for (const char* source : {"script", "Device Manager", "manual controller"}) {
            // 99999999 is above the threshold's range; the board holds 16383, and the live
            // configuration keeps that same number.
            QTest::addRow("%s, threshold above the range", source)
                << source << "/ch/0/par/TriggerThr" << "99999999" << "A_CH0" << "/par/TriggerThr" << "16383"
                << "counts" << "16383";
            // The group is A_CH0 for a channel-0 path and A_GLOBAL_SETTINGS for a board-wide one,
            // with kBoard as the prefix.
            QTest::addRow("%s, record length below the range", source)
                << source << "/par/RecordLengthS" << "-5" << "A_GLOBAL_SETTINGS" << "/par/RecordLengthS" << "16"
                << "samples" << "12";
        }
    }

    void whatTheBoardHoldsIsLoggedAndStored()
    {
        QFETCH(QString, source);
        QFETCH(QString, path);
        QFETCH(QString, asked);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, held);
        QFETCH(QString, unit);
        QFETCH(QString, kept);
        if (source == QLatin1String("script"))
            writeByScript(path, asked);
        else if (source == QLatin1String("Device Manager"))
            writeByDeviceManager(path, asked);
        else
            writeByManualController(path, asked);

        // For the record-length row the expected line is "SET: /par/RecordLengthS to 16 samples
        // (asked -5, board holds 16) [SUCCESS]"; held fills both %2 places.
        const QString line = QStringLiteral("SET: %1 to %2 %3 (asked %4, board holds %2)").arg(path, held, unit, asked);
        QVERIFY2(logView().contains(line + QStringLiteral(" [SUCCESS]")), qPrintable(logView()));
        // No log line may report the asked value as written, e.g. "to -5".
        QVERIFY2(!logView().contains(QStringLiteral("to ") + asked), qPrintable(logView()));
        // Only the record-length rows store a value different from the one held: 12, not 16.
        QCOMPARE(window->liveConfig->value(group, key), kept);
    }
};

OSTREL2_TEST_CLASS(BoardReadBackTest)

#include "BoardReadBackTest.moc"
