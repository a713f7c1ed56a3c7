// The setup dialog is not opened while a run is in progress: it writes run options the event
// builder reads. The refusal is logged and nothing else changes.
#include "RunFixture.h"
#include "TestRunner.h"

#include <QtTest>

using runtest::RunFixture;

class SetupDuringRunTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RunFixture> fixture;

private slots:
    void init() { fixture = std::make_unique<RunFixture>(); }
    void cleanup() { fixture.reset(); }

    void theSetupIsRefusedWhileARunIsInProgress()
    {
        QVERIFY(fixture->connectBoard(QStringLiteral("A")));
        QVERIFY(fixture->connectBoard(QStringLiteral("B")));
        fixture->selectTarget(QStringLiteral("ALL"));
        fixture->window->startAcquisition();
        QVERIFY(fixture->window->runInProgress());
        fixture->clearRecords();

        // A dialog that did open would be closed here instead of blocking the test.
        apptest::ModalAnswer closeAnyDialog(QMessageBox::Close);
        fixture->window->configureSetup();
        QVERIFY(!closeAnyDialog.seen);
        QVERIFY(fixture->logLines().filter(QLatin1String("while a run is in progress")).size() == 1);
        QVERIFY(fixture->callRecord(QStringLiteral("A")).isEmpty());

        fixture->window->stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }
};

OSTREL2_TEST_CLASS(SetupDuringRunTest)
#include "SetupDuringRunTest.moc"
