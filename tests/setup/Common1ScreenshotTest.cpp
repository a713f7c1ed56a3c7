// Pictures of the first-generation COMMON tab for a look by eye, taken only when
// OSTREL2_SHOTS_DIR names a folder: two XX320 boards, then an XX310 with an XX305, each in a plain
// window on both pages.
#include "Common1Fixture.h"
#include "TestRunner.h"

#include <QDir>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace commontest;
using namespace common1test;

class Common1ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void bothPagesOfTwoSetups_data()
    {
        QTest::addColumn<QString>("boardList");
        QTest::addColumn<QString>("name");
        QTest::newRow("two XX320") << "XX320,XX320" << "common1-xx320";
        QTest::newRow("XX310 and XX305") << "XX310,XX305" << "common1-xx310-xx305";
    }
    void bothPagesOfTwoSetups()
    {
        QFETCH(QString, boardList);
        QFETCH(QString, name);
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("set OSTREL2_SHOTS_DIR to take the pictures");
        QVERIFY(QDir().mkpath(folder));

        testsupport::useTemporaryHome();
        Ostrel2 window;
        resetWindow(window);
        Kel1Boards boards(families(boardList));

        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* panel = new CommonConfigPanel1(&window, boards.devices);
        layout->addWidget(panel);
        host.resize(1400, 560);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (int page = 0; page < 2; ++page) {
            child<QTabWidget>(*panel, "tabWidget")->setCurrentIndex(page);
            QTest::qWait(50);
            const QString path = folder + QLatin1Char('/') + name + (page == 0 ? "-main.png" : "-advanced.png");
            QVERIFY2(host.grab().save(path), qPrintable(path));
        }
    }
};

OSTREL2_TEST_CLASS(Common1ScreenshotTest)
#include "Common1ScreenshotTest.moc"
