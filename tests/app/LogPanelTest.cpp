// The log panel: view lines with their marks, text shown as written (what would hide or reorder
// its words as <U+XXXX>), file lines with their time stamps, what reaches the file and what does
// not, a new file at every start, a log file's place that holds something else, and a log file
// kept under another name as well.
#include "AppTestSupport.h"
#include "HidingCharacters.h"
#include "NamedPipeGuard.h"
#include "OrdinaryFileAccess.h"
#include "Pictures.h"
#include "SecondName.h"
#include "TestRunner.h"
#include "UnwritableFolder.h"
#include "app/logPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {
// While it lives (when on), no file may grow: every write fails as on a full disk.
class NoRoomToWrite
{
public:
    explicit NoRoomToWrite(bool on) : on(on)
    {
        if (!on)
            return;
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit none = before;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        // The write fails instead of ending the process.
        signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~NoRoomToWrite()
    {
        if (!on)
            return;
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signalBefore);
    }
    NoRoomToWrite(const NoRoomToWrite&) = delete;
    NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

private:
    bool on;
    rlimit before{};
    void (*signalBefore)(int) = SIG_DFL;
};
} // namespace

class LogPanelTest : public QObject
{
    Q_OBJECT

private:
    // The lines of texts as a reader of the log file takes them: CR LF, LF and a lone CR each end one.
    static QStringList linesOf(const QStringList& texts)
    {
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
        QStringList lines;
        for (const QString& text : texts)
            lines += text.split(lineEnd);
        return lines;
    }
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
        QTest::addColumn<bool>("full");  // else the file cannot be opened
        QTest::addColumn<QString>("said");
        QTest::newRow("full disk") << true << "cannot be written: ";
        QTest::newRow("cannot be opened") << false << "cannot be opened: ";
    }

    void aLogFileThatCannotBeWrittenIsReportedOnceInTheView()
    {
        QFETCH(bool, full);
        QFETCH(QString, said);
        QFile::remove(apptest::logFilePath());
        // Where the application-data folder is a file, nothing can be opened inside it.
        std::unique_ptr<UnwritableFolder> folder;
        if (!full) {
            const QString place = QFileInfo(apptest::logFilePath()).path();
            folder = std::make_unique<UnwritableFolder>(place, QStringLiteral("file"));
            QVERIFY(folder->isMade());
        }
        {
            logPanel panel;
            const NoRoomToWrite noRoom(full);
            panel.addMessage(QStringLiteral("first"), true);
            panel.addMessage(QStringLiteral("second"), true);
            const QString view = viewPlain(panel);
            QCOMPARE(view.count(QStringLiteral("The log file")), 1);
            QVERIFY2(view.contains(QStringLiteral("The log file ") + apptest::logFilePath() + QLatin1Char(' ') + said),
                     qPrintable(view));
            QVERIFY(view.contains(QStringLiteral("; the log is kept in this view only. [FAILED]")));
            QVERIFY(view.contains(QStringLiteral("second")));
        }
        QFile::remove(apptest::logFilePath());
    }

    void aPlaceHoldingNoRegularFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::newRow("named pipe") << "named pipe" << "named pipe";
        QTest::newRow("folder") << "folder" << "folder";
        QTest::newRow("link to a file") << "link" << "symbolic link";
        QTest::newRow("link to nothing") << "dangling link" << "symbolic link";
        QTest::newRow("link to a device") << "device" << "symbolic link";
    }

    // Whatever is in the log file's place that is no regular file is left as it is: the panel goes
    // on at once, without waiting on a pipe, and neither empties nor makes what a link names.
    void aPlaceHoldingNoRegularFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        const QString path = apptest::logFilePath();
        const QString named = path + QStringLiteral(".named");
        QFile::remove(path);
        const auto restore = qScopeGuard([path, named] {
            QFile::remove(path);
            QDir(path).removeRecursively();
            QFile::remove(named);
        });
        std::unique_ptr<NamedPipeGuard> pipe;
        if (kind == QLatin1String("link")) {
            QFile kept(named);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            QCOMPARE(kept.write("kept\n"), qint64(5));
        }
        if (kind.endsWith(QLatin1String("link")))
            QVERIFY(QFile::link(named, path));
        else
            QVERIFY(placeIrregularFile(kind, path, QStringLiteral("/dev/null"), pipe));
        {
            logPanel panel;
            if (pipe)
                QVERIFY2(!pipe->end(), "the panel waited on the named pipe");
            panel.addMessage(QStringLiteral("first"), true);
            QCOMPARE(viewPlain(panel), "The log file " + path + " is not a regular file but a " + what
                                           + "; the log is kept in this view only. [FAILED]\nfirst [SUCCESS]");
        }
        const QFileInfo place(path);
        QCOMPARE(place.isSymLink(), kind.endsWith(QLatin1String("link")) || kind == QLatin1String("device"));
        QCOMPARE(place.isDir(), kind == QLatin1String("folder"));
        if (kind == QLatin1String("link"))
            QCOMPARE(apptest::readFile(named), QByteArray("kept\n"));
        if (kind == QLatin1String("dangling link"))
            QVERIFY(!QFile::exists(named));
    }

    void aLogFileWithASecondNameIsNeverWritten_data()
    {
        QTest::addColumn<bool>("folderReadOnly");  // to an ordinary account, who can write the file all the same
        QTest::addColumn<QString>("why");          // what the view says of the file first; empty: nothing
        QTest::newRow("a new file is made in its place") << false << "";
        QTest::newRow("no new file can be made in its place")
            << true
            << "has 2 names (hard links), and what is written to it would change the file under its other names; no "
               "new file can be made in its place: Permission denied";
    }

    // A log file that is kept under another name as well (a hard link a user made to keep an
    // earlier log) is neither emptied nor written at a start: a new file of the program's own takes
    // the log's name, or, where none can be made, the file is left as it is and the view says why.
    // The other name keeps its file and what it holds.
    void aLogFileWithASecondNameIsNeverWritten()
    {
        QFETCH(bool, folderReadOnly);
        QFETCH(QString, why);
        const QString path = apptest::logFilePath();
        const SecondName secondName(path, QStringLiteral("kept log.txt"), "[ 0 s] a line of an earlier start\r\n");
        QVERIFY(secondName.isMade());
        const QString home = QDir::homePath();
        const QFileDevice::Permissions homePermissions = QFile::permissions(home);
        const auto restore = qScopeGuard([home, homePermissions] { QFile::setPermissions(home, homePermissions); });
        {
            std::unique_ptr<UnwritableFolder> readOnly;
            std::unique_ptr<OrdinaryFileAccess> ordinary;
            if (folderReadOnly) {
                readOnly = std::make_unique<UnwritableFolder>(QFileInfo(path).path(), QStringLiteral("read-only"));
                QVERIFY(readOnly->isMade());
                QVERIFY(QFile::setPermissions(home, homePermissions | QFileDevice::ExeOther));
                ordinary = std::make_unique<OrdinaryFileAccess>();
            }
            logPanel panel;
            ordinary.reset();
            panel.addMessage(QStringLiteral("first"), true);
            const QString said = why.isEmpty() ? QString()
                                               : "The log file " + path + " " + why
                                                     + "; the log is kept in this view only. [FAILED]\n";
            QCOMPARE(viewPlain(panel), said + "first [SUCCESS]");
        }
        if (why.isEmpty())
            secondName.verifyReplacedBy("[ 0 s] first\r\n");
        else
            secondName.verifyLeftAsItIs();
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

    // The view shows every text as the file holds it: markup, entities and the <U+XXXX> marks of
    // refusals are no markup, blanks and tabs are kept; the marks keep their colours. A character
    // from outside that would hide or turn around the words after it (a right-to-left override in a
    // value, say) reads as its mark in both, in the message, the path, the value and the board
    // name: each line reads in its order and ends with its mark. A line end within a text (a line
    // feed, or a carriage return before one) breaks the line once in both, where a reader of the file
    // takes CR LF, LF and a lone CR each for one line end; a lone CR reads as its mark in both.
    void textReadsInTheViewAsInTheFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const auto asWritten = [](const char* tag, const QString& text) { QTest::newRow(tag) << text << text; };
        asWritten("mark of a character", "line 6 (\"prefix=AcqX\") holds the control character <U+0000>");
        asWritten("placeholder", "the DEVICES key DEV_0_NAME is not DEV_<n>_NAME, _TYPE ...");
        asWritten("entity", "Det&amp;\u00df\u00df");
        asWritten("tags", "<b>bold</b> and <i>42</i></HTML>");
        asWritten("less than", "x<y");
        asWritten("blanks and a tab", "  two  three   and\ta tab");
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "abc" + hiding.text() + " fed" << "abc" + hiding.shown() + " fed";
        QTest::newRow("escape sequence") << "\x1b[2K\x1b[1Aabc" << "<U+001B>[2K<U+001B>[1Aabc";
        QTest::newRow("carriage return") << "abc\r[ 9 s] fed" << "abc<U+000D>[ 9 s] fed";
        QTest::newRow("line separator") << "abc\u2028fed" << "abc<U+2028>fed";
        asWritten("line feed", "abc\nfed");
        asWritten("CR LF", "abc\r\nfed");
        asWritten("CR LF at the end", "abc\r\n");
        asWritten("CR LF first", "\r\nfed");
        asWritten("two CR LFs", "abc\r\n\r\nfed");
        asWritten("many CR LFs", QStringLiteral("line\r\n").repeated(5000) + QStringLiteral("fed"));
        QTest::newRow("CR CR LF") << "abc\r\r\nfed" << "abc<U+000D>\r\nfed";
        QTest::newRow("LF CR") << "abc\n\rfed" << "abc\n<U+000D>fed";
        QTest::newRow("carriage return at the end") << "abc\r" << "abc<U+000D>";
    }

    void textReadsInTheViewAsInTheFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString board = QStringLiteral("B1") + text;
        logPanel panel;
        panel.addMessage(text, true);
        panel.addMessage(text, false);
        panel.addLog(QStringLiteral("SET"), text, text, board, 0);
        panel.addLog(QStringLiteral("GET"), text, text, board, 0);
        panel.addLog(QStringLiteral("CMD"), text, QString(), board, 0);
        panel.addLog(QStringLiteral("SET"), text, text, board, -1);
        takePicture(&panel, QStringLiteral("log-view-as-written-") + QTest::currentDataTag());

        const QString set = "SET: " + shown + " to " + shown;
        const QString get = "GET: " + shown + " = " + shown;
        const QStringList view{shown + " [SUCCESS]", shown + " [FAILED]",       set + " [SUCCESS]",
                               get + " [SUCCESS]",  "Sent Command: " + shown + " [SUCCESS]", set + " [FAILED]"};
        // Each text breaks in the view where a reader of the file breaks it.
        QCOMPARE(viewPlain(panel).split(QLatin1Char('\n')), linesOf(view));
        const QString shownBoard = QStringLiteral("B1") + shown;
        const QStringList file{"[ 0 s] " + shown,
                               "[ 0 s] " + shown,
                               "[ 0 s] " + shownBoard + " " + set,
                               "[ 0 s] " + shownBoard + " " + get,
                               "[ 0 s] Sent Command: " + shown + " to " + shownBoard,
                               ""};
        QCOMPARE(QString::fromUtf8(apptest::readFile(apptest::logFilePath())), file.join(QStringLiteral("\r\n")));
        const QString html = viewText(panel);
        QCOMPARE(html.count(QStringLiteral("color:#008000;\">SUCCESS<")), 4);
        QCOMPARE(html.count(QStringLiteral("color:#ff0000;\">FAILED<")), 2);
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
