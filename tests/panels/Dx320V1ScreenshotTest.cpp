// Pictures of the first-generation board dialog for a look by eye, taken only when
// OSTREL2_SHOTS_DIR names a folder: an "XX320" and an "XX310" board connected to the main window,
// each board's dialog opened from its Configuration menu entry, both tabs.
#include "TemporaryHome.h"
#include "TestRunner.h"

#include "app/Ostrel2.h"
#include "panels/Dx320V1ConfigPanel.h"

#include <VEXA_NodraSim.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

class Dx320V1ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void dialogsFromTheMenu()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        // Without the folder, the test is skipped, so it takes no pictures by default.
        if (folder.isEmpty())
            QSKIP("set OSTREL2_SHOTS_DIR to take the pictures");
        QVERIFY(QDir().mkpath(folder));
        testsupport::useTemporaryHome();
        // The simulated-board registry is emptied before and after the test, so boards defined
        // elsewhere don't get in.
        nodraSimResetRegistry();
        auto window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QStringList boards{QStringLiteral("XX320"), QStringLiteral("XX310")};
        for (int i = 0; i < boards.size(); ++i) {
            const QString argument = QStringLiteral("shots/usb?link_num=%1").arg(i);
            nodraSimDefineBoard(("kel1://" + argument).toLocal8Bit().constData(),
                                ("Family=" + boards[i]).toLocal8Bit().constData());
            QVERIFY(window->openDevice(100, argument, boards[i], false) != -1);
        }
        for (const QString& board : boards) {
            QAction* entry = nullptr;
            // The entry whose text is the board's name opens its dialog; if several match, the
            // last one is used.
            for (QAction* action : window->configurationMenu->actions()) {
                if (action->text() == board)
                    entry = action;
            }
            QVERIFY2(entry, qPrintable(board));
            bool taken = false;
            // trigger() blocks in the dialog's modal loop until the lambda calls reject(), so the
            // by-reference capture of taken and board stays valid. If no modal dialog appears,
            // taken stays false and the check fails naming the board.
            QTimer::singleShot(200, [&] {
                auto* dialog = qobject_cast<Dx320V1ConfigPanel*>(QApplication::activeModalWidget());
                if (dialog == nullptr)
                    return;
                auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    tabs->setCurrentIndex(tab);
                    // Pending events are processed so that the newly selected tab is painted
                    // before it is grabbed into "<board>-tab<N>.png".
                    QApplication::processEvents();
                    dialog->grab().save(folder + QStringLiteral("/%1-tab%2.png").arg(board).arg(tab));
                }
                taken = true;
                dialog->reject();
            });
            entry->trigger();
            QVERIFY2(taken, qPrintable(board));
        }
        window.reset();
        nodraSimResetRegistry();
    }
};

OSTREL2_TEST_CLASS(Dx320V1ScreenshotTest)
#include "Dx320V1ScreenshotTest.moc"
