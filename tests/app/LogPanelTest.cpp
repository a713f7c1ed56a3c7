// The log panel: view lines with their marks, file lines with their time stamps, what reaches the
// file and what does not, and a new file at every start.
#include "AppTestSupport.h"
#include "TestRunner.h"
#include "app/logPanel.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTextEdit>
#include <QtTest>

class LogPanelTest : public QObject
{
    Q_OBJECT

private:
    static QString viewText(logPanel& panel) { return panel.findChild<QTextEdit*>(QStringLiteral("teLog"))->toHtml(); }
    static QString viewPlain(logPanel& panel)
    {
        return panel.findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
    }

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }

    void startsANewFileEveryTime()
    {
        {
            logPanel first;
            first.addMessage(QStringLiteral("from the earlier run"), true);
        }
        QVERIFY(apptest::readFile(apptest::logFilePath()).contains("from the earlier run"));
        logPanel second;
        QCOMPARE(apptest::readFile(apptest::logFilePath()), QByteArray());
    }

    void aLogFileThatCannotBeWrittenIsReportedOnceInTheView_data()
    {
        QTest::addColumn<bool>("full");  // else the file cannot be created
        QTest::newRow("full disk") << true;
        QTest::newRow("cannot be created") << false;
    }

    void aLogFileThatCannotBeWrittenIsReportedOnceInTheView()
    {
        QFETCH(bool, full);
        const QString path = apptest::logFilePath();
        QFile::remove(path);
        // Whatever happens below, the next test finds a plain log file path again.
        const auto restore = qScopeGuard([path] {
            QFile::remove(path);
            QDir(path).removeRecursively();
        });
        // Every write to /dev/full fails as on a full disk; a folder at the path cannot be opened.
        QVERIFY(full ? QFile::link(QStringLiteral("/dev/full"), path) : QDir().mkpath(path));
        {
            logPanel panel;
            panel.addMessage(QStringLiteral("first"), true);
            panel.addMessage(QStringLiteral("second"), true);
            const QString view = viewPlain(panel);
            QCOMPARE(view.count(QStringLiteral("The log file")), 1);
            QVERIFY2(view.contains(full ? QStringLiteral("cannot be written") : QStringLiteral("cannot be created")),
                     qPrintable(view));
            QVERIFY(view.contains(QStringLiteral("the log is kept in this view only. [FAILED]")));
            QVERIFY(view.contains(QStringLiteral("second")));
        }
    }

    void viewIsADisplayOnly()
    {
        logPanel panel;
        auto* view = panel.findChild<QTextEdit*>(QStringLiteral("teLog"));
        QVERIFY(view);
        QCOMPARE(view->focusPolicy(), Qt::NoFocus);
        QVERIFY(view->isReadOnly());
    }

    void messagesReachViewAndFile_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("colour");
        QTest::newRow("success") << true << "SUCCESS" << "#008000";
        QTest::newRow("failure") << false << "FAILED" << "#ff0000";
    }

    void messagesReachViewAndFile()
    {
        QFETCH(bool, ok);
        QFETCH(QString, mark);
        QFETCH(QString, colour);
        logPanel panel;
        panel.addMessage(QStringLiteral("Connection with B1"), ok);

        QCOMPARE(viewPlain(panel), QStringLiteral("Connection with B1 [") + mark + QStringLiteral("]"));
        QVERIFY2(viewText(panel).contains(colour), qPrintable(viewText(panel)));
        // Successful and failed messages both reach the file, stamped and ended by CR LF.
        QCOMPARE(apptest::readFile(apptest::logFilePath()), QByteArray("[ 0 s] Connection with B1\r\n"));
    }

    void markupIsFormattedInTheViewAndKeptInTheFile()
    {
        logPanel panel;
        panel.addMessage(QStringLiteral("value <i>42</i>"), true);
        QCOMPARE(viewPlain(panel), QStringLiteral("value 42 [SUCCESS]"));
        QCOMPARE(apptest::readFile(apptest::logFilePath()), QByteArray("[ 0 s] value <i>42</i>\r\n"));
    }

    void operationLines_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("command") << "CMD" << 0 << "Sent Command: /cmd/Reset [SUCCESS]"
                                 << QByteArray("[ 0 s] Sent Command: /cmd/Reset to B1\r\n");
        QTest::newRow("write") << "SET" << 0 << "SET: /ch/3/par/DCOffset to 40 [SUCCESS]"
                               << QByteArray("[ 0 s] B1 SET: /ch/3/par/DCOffset to 40\r\n");
        QTest::newRow("read") << "GET" << 0 << "GET: /ch/3/par/DCOffset = 40 [SUCCESS]"
                              << QByteArray("[ 0 s] B1 GET: /ch/3/par/DCOffset = 40\r\n");
        QTest::newRow("failed command") << "CMD" << -6 << "Sent Command: /cmd/Reset [FAILED]" << QByteArray();
        QTest::newRow("failed write") << "SET" << -1 << "SET: /ch/3/par/DCOffset to 40 [FAILED]" << QByteArray();
        QTest::newRow("failed read") << "GET" << -5 << "GET: /ch/3/par/DCOffset = 40 [FAILED]" << QByteArray();
        // The kind is compared exactly: anything else gives empty lines.
        QTest::newRow("lower-case kind") << "set" << 0 << "" << QByteArray("\r\n");
    }

    void operationLines()
    {
        QFETCH(QString, kind);
        QFETCH(int, failed);
        QFETCH(QString, view);
        QFETCH(QByteArray, file);
        logPanel panel;
        panel.addLog(kind, kind == QLatin1String("CMD") ? QStringLiteral("/cmd/Reset") : QStringLiteral("/ch/3/par/DCOffset"),
                     QStringLiteral("40"), QStringLiteral("B1"), failed);
        QCOMPARE(viewPlain(panel), view);
        QCOMPARE(apptest::readFile(apptest::logFilePath()), file);
    }

    void linesFollowEachOther()
    {
        logPanel panel;
        panel.addMessage(QStringLiteral("one"), true);
        panel.addLog(QStringLiteral("SET"), QStringLiteral("/par/X"), QStringLiteral("1"), QStringLiteral("B1"), -1);
        panel.addMessage(QStringLiteral("two"), false);
        QCOMPARE(viewPlain(panel), QStringLiteral("one [SUCCESS]\nSET: /par/X to 1 [FAILED]\ntwo [FAILED]"));
        QCOMPARE(apptest::readFile(apptest::logFilePath()), QByteArray("[ 0 s] one\r\n[ 0 s] two\r\n"));
    }

    void secondsAreTruncated_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("start") << qint64(0) << "0";
        QTest::newRow("just before one") << qint64(999) << "0";
        QTest::newRow("one") << qint64(1000) << "1";
        QTest::newRow("2.9 s") << qint64(2900) << "2";
        QTest::newRow("an hour") << qint64(3600 * 1000 + 999) << "3600";
    }

    void secondsAreTruncated()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, seconds);
        QCOMPARE(logPanel::secondsText(milliseconds), seconds);
    }
};

OSTREL2_TEST_CLASS(LogPanelTest)
#include "LogPanelTest.moc"
