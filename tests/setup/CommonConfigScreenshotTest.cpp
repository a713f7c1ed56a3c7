// Pictures of the second-generation COMMON tab for a look by eye, taken only when OSTREL2_SHOTS_DIR
// names a folder: two G320 boards and a G325 in a plain window, both pages, and the channels after
// "ALL" with a channel whose baseline differs from the others.
#include "CommonFixture.h"
#include "TestRunner.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace commontest;

namespace {
void save(QWidget* widget, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}
} // namespace

class CommonConfigScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void bothPagesAndAMixedValue()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("set OSTREL2_SHOTS_DIR to take the pictures");
        QVERIFY(QDir().mkpath(folder));

        testsupport::useTemporaryHome();
        Ostrel2 window;
        resetWindow(window);
        window.commonChannels[12].insert(QStringLiteral("/ch/12/par/DCOffset"), QStringLiteral("20"));
        Boards boards({"G320", "G320", "G325"});

        auto* panel = new CommonConfigPanel(&window, boards.handles);
        ShotHost host(panel, QSize(1400, 620));
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        save(&host, folder, QStringLiteral("common-main"));

        auto* tabs = child<QTabWidget>(*panel, "tabWidget");
        tabs->setCurrentIndex(1);
        QTest::qWait(50);
        save(&host, folder, QStringLiteral("common-advanced"));

        tabs->setCurrentIndex(0);
        child<QPushButton>(*panel, "pbAll")->click();
        QTest::qWait(50);
        save(&host, folder, QStringLiteral("common-all-mixed"));
        QCOMPARE(boards.allWrites(), 0);
    }
};

OSTREL2_TEST_CLASS(CommonConfigScreenshotTest)
#include "CommonConfigScreenshotTest.moc"
