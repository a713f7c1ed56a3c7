// The check of a run's file names before it starts, where the index a name can get decides: a raw
// file counts the index of the last continuation the run can reach (and of those another board of
// the same name may hold first), a decoded file the index its name takes when a file of that name
// exists now or an earlier board of the run gives the same name. Names that fit at 255 bytes run.
#include "TestRunner.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/RunFileNameCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class RunFileNameCheckTest : public QObject
{
    Q_OBJECT

private slots:
    // Run 1. A raw first file is prefix + name + 24 bytes ("_", "_", 14 of time, "-01", ".obin");
    // a decoded text file prefix + name + 23.
    void theIndexANameCanGetIsCounted_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QStringList>("boards");
        QTest::addColumn<int>("prefixBytes");
        QTest::addColumn<int>("continuations");  // the most continuation files the folder holds
        QTest::addColumn<bool>("existing");      // a decoded file of the first board's name exists
        QTest::addColumn<QString>("named");      // the boards the refusal names; empty: every name fits

        const QStringList one{QStringLiteral("B")};
        const QStringList alike{QStringLiteral("A:1"), QStringLiteral("A1")};
        QTest::newRow("raw, no continuation: 255 bytes") << true << one << 230 << 0 << false << "";
        QTest::newRow("raw, no continuation: 256 bytes") << true << one << 231 << 0 << false << "board \"B\"";
        QTest::newRow("raw, 9 continuations: 253 bytes and _9") << true << one << 228 << 9 << false << "";
        QTest::newRow("raw, 9 continuations: 254 bytes and _9") << true << one << 229 << 9 << false << "board \"B\"";
        QTest::newRow("raw, 10 continuations: 253 bytes and _10") << true << one << 228 << 10 << false << "board \"B\"";
        QTest::newRow("raw, two boards of one name: the later's _1")
            << true << alike << 229 << 0 << false << "board \"A1\"";
        // Board A:1's continuations may skip the _1 that A1's first file holds: up to _10.
        QTest::newRow("raw, two boards of one name, 9 continuations")
            << true << alike << 227 << 9 << false << "boards \"A:1\", \"A1\"";
        QTest::newRow("decoded, 255 bytes") << false << one << 231 << 0 << false << "";
        QTest::newRow("decoded, 255 bytes and a file of the name") << false << one << 231 << 0 << true << "board \"B\"";
        QTest::newRow("decoded, 253 bytes and a file of the name") << false << one << 229 << 0 << true << "";
        QTest::newRow("decoded, two boards of one name: the later's _1")
            << false << alike << 229 << 0 << false << "board \"A1\"";
    }

    void theIndexANameCanGetIsCounted()
    {
        QFETCH(bool, raw);
        QFETCH(QStringList, boards);
        QFETCH(int, prefixBytes);
        QFETCH(int, continuations);
        QFETCH(bool, existing);
        QFETCH(QString, named);

        QTemporaryDir folder;
        OutputSettings settings;
        settings.folder = folder.path();
        settings.prefix = QString(prefixBytes, QLatin1Char('p'));
        // A file of the name of every second around the check: the check's own time is among them.
        if (existing) {
            const QDateTime now = QDateTime::currentDateTime();
            for (int s = -1; s <= 2; ++s) {
                const QString timePart = OutputFileName::timePart(now.addSecs(s));
                QFile file(OutputFileName::boardFilePath(settings, boards.first(), timePart, 1, QStringLiteral(".txt")));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QList<RunFileNameCheck::Board> run;
        for (const QString& name : boards)
            run << RunFileNameCheck::Board{name, 4};

        const QString problem = RunFileNameCheck::problem(settings, raw, run, 1, continuations);
        if (named.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        QVERIFY2(problem.startsWith(QStringLiteral("The data file names of the ") + named
                                    + QStringLiteral(" would have up to ")),
                 qPrintable(problem));
    }
};

OSTREL2_TEST_CLASS(RunFileNameCheckTest)
#include "RunFileNameCheckTest.moc"
