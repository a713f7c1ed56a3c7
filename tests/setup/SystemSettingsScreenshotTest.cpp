// Pictures of the setup dialog for a look by eye, taken only when OSTREL2_SHOTS_DIR names a folder:
// three G320 boards in a chained mode, a G320 with an XX310, and the board order dialog.
#include "SetupFixture.h"
#include "TestRunner.h"

#include <QDir>
#include <QtTest>

using namespace setuptest;

namespace {
// Writes a PNG of the widget as it is drawn now to folder/name.png. QVERIFY2 returns only from
// this helper, so a failed save fails the test (the path is the message) while the caller's code
// goes on.
void save(QWidget* widget, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}
} // namespace

class SystemSettingsScreenshotTest : public QObject
{
    Q_OBJECT

    QString folder;

private slots:
    void init()
    {
        // Runs before each test: with the variable unset or empty every test is skipped, so
        // pictures are taken only on request. mkpath also succeeds when the folder already exists.
        folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("set OSTREL2_SHOTS_DIR to take the pictures");
        QVERIFY(QDir().mkpath(folder));
    }

    void threeSecondGenerationBoardsAndTheirOrder()
    {
        SetupWindow setup;
        // Board 1 gets a TTL I/O level and the main window a chained software start mode before
        // the dialog is built, so the picture shows a setup with those values.
        setup.addAll({"G320", "G320", "G320"});
        setup.set(1, QStringLiteral("/par/IOLevel"), QStringLiteral("TTL"));
        setup.window->globalStartMode = QStringLiteral("SW_CHAIN_SYNC-CLKIN");
        SystemSettings dialog(setup.window.get(), &setup.window->devices);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        save(&dialog, folder, QStringLiteral("setup-three-g320"));

        // Answers the order dialog that the chained-mode change below opens: it moves the first
        // board down, waits briefly so the list repaints, takes the order window's picture and
        // accepts it.
        OrderAnswer order([this](OrderForm& form) {
            QWidget* list = form.okButton->window();
            form.tableWidget->selectRow(0);
            form.pushButton_down->click();
            QTest::qWait(50);
            save(list, folder, QStringLiteral("setup-boards-list"));
            form.okButton->click();
        });
        SettingsForm(dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_SIN-GPIO"));
        // The order dialog was answered exactly once, so the list picture was taken.
        QCOMPARE(order.seen, 1);
    }

    void secondGenerationWithFirstGeneration()
    {
        SetupWindow setup;
        setup.addAll({"G320", "XX310"});
        SystemSettings dialog(setup.window.get(), &setup.window->devices);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        save(&dialog, folder, QStringLiteral("setup-g320-xx310"));
    }
};

OSTREL2_TEST_CLASS(SystemSettingsScreenshotTest)
#include "SystemSettingsScreenshotTest.moc"
