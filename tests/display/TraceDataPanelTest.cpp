// The event data view through the plot window's services: one block per replayed board, event
// ranges from the file's count, shown events that ask for nothing, requests on Enter or the arrows
// with the board's own name, locking by position, and blocks that leave nothing behind.
#include "TestRunner.h"
#include "TemporaryHome.h"

#include "display/plotPanel.h"
#include "display/traceDataPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

class TraceDataPanelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<plotPanel> plot;
    traceDataPanel* view = nullptr;

    QSpinBox* eventBox(int block) const { return view->findChildren<QSpinBox*>().value(block); }
    // The blocks' own fields, not the line edits inside the spin boxes.
    QList<QLineEdit*> timestampFields() const
    {
        QList<QLineEdit*> fields;
        for (QLineEdit* field : view->findChildren<QLineEdit*>()) {
            if (!qobject_cast<QSpinBox*>(field->parent()))
                fields.append(field);
        }
        return fields;
    }
    QLineEdit* timestampField(int block) const { return timestampFields().value(block); }

private slots:
    void initTestCase() { testsupport::useTemporaryHome(); }

    // A replay of two boards, the view shown in its tab.
    void init()
    {
        plot = std::make_unique<plotPanel>(nullptr, 8);
        view = plot->eventDataView;
        plot->showEventDataTab(true);
        plot->addEventDataDevice(QStringLiteral("R0"));
        plot->addEventDataDevice(QStringLiteral("R1"));
        plot->setPaletteShown(true);
        plot->tabs->setCurrentWidget(view);
        plot->setEnabled(true);
        plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    }

    void cleanup() { plot.reset(); }

    void blocksPerBoard()
    {
        QCOMPARE(plot->tabs->tabText(1), QStringLiteral("Event Data"));
        QCOMPARE(view->findChildren<QSpinBox*>().size(), 2);
        QStringList texts;
        for (const QLabel* label : view->findChildren<QLabel*>())
            texts << label->text();
        QCOMPARE(texts, (QStringList{"R0", "Event Number", "Timestamp [ns]", "R1", "Event Number", "Timestamp [ns]"}));
        // The board name in bold, shown as written.
        const QLabel* name = view->findChildren<QLabel*>().first();
        QVERIFY(name->font().bold());
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QVERIFY(!timestampField(0)->isEnabled());
        QCOMPARE(eventBox(0)->maximum(), 1000000000);
    }

    void eventRangeFromTheFileCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maximum");
        QTest::newRow("250 events") << 250 << 249;
        QTest::newRow("no event") << 0 << 0;
    }

    // Bringing the number shown into the new range asks for no event.
    void eventRangeFromTheFileCount()
    {
        QFETCH(int, count);
        QFETCH(int, maximum);
        QSignalSpy requests(plot.get(), &plotPanel::NewEventToLoad);
        eventBox(1)->setValue(300);
        requests.clear();
        plot->setEventCount(QStringLiteral("R1"), count);
        QCOMPARE(eventBox(1)->minimum(), 0);
        QCOMPARE(eventBox(1)->maximum(), maximum);
        QCOMPARE(eventBox(1)->value(), maximum);
        QCOMPARE(eventBox(0)->maximum(), 1000000000);
        QCOMPARE(requests.count(), 0);
        plot->setEventCount(QStringLiteral("nobody"), 5);
        QCOMPARE(eventBox(0)->maximum(), 1000000000);
    }

    void shownEventAsksForNothing()
    {
        QSignalSpy requests(plot.get(), &plotPanel::NewEventToLoad);
        plot->showLoadedEvent(QStringLiteral("R0"), 7, 123456789012ULL);
        QCOMPARE(eventBox(0)->value(), 7);
        QCOMPARE(timestampField(0)->text(), QStringLiteral("123456789012"));
        plot->showLoadedEvent(QStringLiteral("R0"), 8, 0);
        QCOMPARE(eventBox(0)->value(), 8);
        QCOMPARE(timestampField(0)->text(), QStringLiteral("123456789012"));
        plot->showLoadedEvent(QStringLiteral("nobody"), 9, 5);
        QCOMPARE(requests.count(), 0);
    }

    // Typed digits ask for the event on Enter only; the arrows at once; each box names its board.
    void requestsCarryTheirBoard()
    {
        QSignalSpy requests(plot.get(), &plotPanel::NewEventToLoad);
        QSpinBox* box = eventBox(1);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("42"));
        QCOMPARE(requests.count(), 0);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.last(), (QList<QVariant>{QStringLiteral("R1"), 42}));

        QTest::keyClick(eventBox(0), Qt::Key_Up);
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.last(), (QList<QVariant>{QStringLiteral("R0"), 1}));
    }

    void lockingByPosition()
    {
        plot->LockDataDevice(1);
        QVERIFY(eventBox(0)->isEnabled());
        QVERIFY(!eventBox(1)->isEnabled());
        plot->UnLockDataDevice(1);
        QVERIFY(eventBox(1)->isEnabled());
        plot->LockDataDevice(5);
        plot->UnLockDataDevice(-1);
    }

    void removedBlocksLeaveNothing()
    {
        QSignalSpy requests(plot.get(), &plotPanel::NewEventToLoad);
        plot->removeEventDataDevice(QStringLiteral("nobody"));
        QCOMPARE(view->findChildren<QSpinBox*>().size(), 2);
        plot->removeEventDataDevice(QStringLiteral("R0"));
        QCOMPARE(view->findChildren<QSpinBox*>().size(), 1);
        QCOMPARE(view->findChildren<QLabel*>().size(), 3);
        QCOMPARE(view->findChildren<QLabel*>().first()->text(), QStringLiteral("R1"));
        // The remaining block is now the first one.
        plot->LockDataDevice(0);
        QVERIFY(!eventBox(0)->isEnabled());
        QTest::keyClick(eventBox(0), Qt::Key_Up);
        QCOMPARE(requests.count(), 0);

        plot->addEventDataDevice(QStringLiteral("R2"));
        plot->showEventDataTab(false);
        QCOMPARE(plot->tabs->count(), 1);
        QVERIFY(view->findChildren<QSpinBox*>().isEmpty());
        QVERIFY(timestampFields().isEmpty());
        QVERIFY(view->findChildren<QLabel*>().isEmpty());
    }
};

OSTREL2_TEST_CLASS(TraceDataPanelTest)
#include "TraceDataPanelTest.moc"
