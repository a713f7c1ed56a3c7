// The file names of one run: claims made at the same moment on many threads never share a name,
// a file on disk is kept or replaced as the writer asks, names claimed together take one index, and
// a continuation's claim starts from its own index.
#include "TestRunner.h"
#include "acquisition/RunFileNames.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <thread>
#include <vector>

class RunFileNamesTest : public QObject
{
    Q_OBJECT

private slots:
    // Boards' writers open at the same moment: every claim of one name gets an index of its own,
    // with no index left out.
    void claimsOnManyThreadsNeverShareAName()
    {
        constexpr int kThreads = 8;
        constexpr int kClaimsEach = 50;
        RunFileNames names;
        std::promise<void> go;
        const std::shared_future<void> start = go.get_future().share();
        std::vector<QStringList> taken(kThreads);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&, t] {
                start.wait();
                for (int i = 0; i < kClaimsEach; ++i)
                    taken[static_cast<std::size_t>(t)] << names.claim(QStringLiteral("/out/Acq_A1_1-01.obin"),
                                                                      RunFileNames::OnDisk::Replace);
            });
        }
        go.set_value();
        for (std::thread& writer : writers)
            writer.join();

        QSet<QString> all;
        for (const QStringList& list : taken) {
            for (const QString& name : list)
                all.insert(name);
        }
        QSet<QString> expected{QStringLiteral("/out/Acq_A1_1-01.obin")};
        for (int n = 1; n < kThreads * kClaimsEach; ++n)
            expected.insert(QStringLiteral("/out/Acq_A1_1-01_%1.obin").arg(n));
        QCOMPARE(all, expected);
    }

    void aFileOnDiskIsKeptOrReplaced_data()
    {
        QTest::addColumn<QStringList>("onDisk");   // files there before the claim
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("claimed");
        QTest::newRow("a raw file of an earlier run is replaced") << QStringList{"A.obin"} << false << "A.obin";
        QTest::newRow("a decoded file is kept") << QStringList{"A.txt"} << true << "A_1.txt";
        QTest::newRow("kept files skipped one after another")
            << QStringList{"A.txt", "A_1.txt", "A_2.txt"} << true << "A_3.txt";
    }

    void aFileOnDiskIsKeptOrReplaced()
    {
        QFETCH(QStringList, onDisk);
        QFETCH(bool, keep);
        QFETCH(QString, claimed);
        QTemporaryDir folder;
        for (const QString& name : onDisk) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        RunFileNames names;
        const QString path = folder.filePath(onDisk.first());
        QCOMPARE(names.claim(path, keep ? RunFileNames::OnDisk::Keep : RunFileNames::OnDisk::Replace),
                 folder.filePath(claimed));
    }

    // A board's channel files take one index together; a continuation goes on from its own index,
    // past one another writer holds.
    void indexesOfGroupsAndContinuations()
    {
        RunFileNames names;
        const auto replace = RunFileNames::OnDisk::Replace;
        QCOMPARE(names.claim({"/o/A_CH0.txt", "/o/A_CH1.txt"}, replace).paths,
                 (QStringList{"/o/A_CH0.txt", "/o/A_CH1.txt"}));
        const RunFileNames::Claim group = names.claim({"/o/A_CH2.txt", "/o/A_CH1.txt"}, replace);
        QCOMPARE(group.index, 1);
        QCOMPARE(group.paths, (QStringList{"/o/A_CH2_1.txt", "/o/A_CH1_1.txt"}));

        QCOMPARE(names.claim(QStringLiteral("/o/R.obin"), replace), QStringLiteral("/o/R.obin"));
        QCOMPARE(names.claim(QStringLiteral("/o/R.obin"), replace), QStringLiteral("/o/R_1.obin"));
        const RunFileNames::Claim continuation = names.claim({"/o/R.obin"}, replace, 1);
        QCOMPARE(continuation.index, 2);
        QCOMPARE(continuation.paths, QStringList{"/o/R_2.obin"});
    }
};

OSTREL2_TEST_CLASS(RunFileNamesTest)
#include "RunFileNamesTest.moc"
