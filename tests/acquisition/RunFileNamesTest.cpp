// The file names of one run: claims made at the same moment on many threads never share a name,
// names that differ only in letter case are one name, a file on disk is kept or replaced as the
// writer asks, names claimed together take one index, a continuation's claim starts from its own
// index, names reserved at the start go to the writer that asks for them first whatever its turn,
// and every board of a run gets a board part of its own.
#include "TestRunner.h"
#include "acquisition/OutputFileName.h"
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
        // Only a regular file is kept: the writer refuses anything else at its name.
        QTest::newRow("a folder of a decoded file's name") << QStringList{"A.txt/"} << true << "A.txt";
        QTest::newRow("a link of a decoded file's name") << QStringList{"A.txt@"} << true << "A.txt";
    }

    void aFileOnDiskIsKeptOrReplaced()
    {
        QFETCH(QStringList, onDisk);
        QFETCH(bool, keep);
        QFETCH(QString, claimed);
        QTemporaryDir folder;
        // "name/" is a folder, "name@" a link to a regular file, any other a regular file.
        QFile target(folder.filePath(QStringLiteral("target")));
        QVERIFY(target.open(QIODevice::WriteOnly));
        for (const QString& name : onDisk) {
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(folder.path()).mkdir(name));
            } else if (name.endsWith(QLatin1Char('@'))) {
                QVERIFY(QFile::link(target.fileName(), folder.filePath(name.chopped(1))));
            } else {
                QFile file(folder.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        RunFileNames names;
        const QString first = onDisk.first();
        const QString path = folder.filePath(first.endsWith(QLatin1Char('/')) || first.endsWith(QLatin1Char('@'))
                                                 ? first.chopped(1)
                                                 : first);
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

    // A file system that does not tell letter case apart (exFAT or FAT of a USB drive) keeps two
    // names that differ only in case as one file: the record gives the later one an index.
    void namesThatDifferOnlyInCaseAreOneName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondClaimed");
        QTest::newRow("board part") << "/o/Acq_a_20261213201500-01.obin" << "/o/Acq_A_20261213201500-01.obin"
                                    << "/o/Acq_A_20261213201500-01_1.obin";
        QTest::newRow("prefix and ending") << "/o/run_B_20261213201500-01.TXT" << "/o/RUN_B_20261213201500-01.txt"
                                           << "/o/RUN_B_20261213201500-01_1.txt";
        QTest::newRow("beyond ASCII") << QString::fromUtf8("/o/Acq_\xC3\xA9_1-01.obin")
                                      << QString::fromUtf8("/o/Acq_\xC3\x89_1-01.obin")
                                      << QString::fromUtf8("/o/Acq_\xC3\x89_1-01_1.obin");
        QTest::newRow("the same case differs elsewhere")
            << "/o/Acq_A_20261213201500-01.obin" << "/o/Acq_B_20261213201500-01.obin"
            << "/o/Acq_B_20261213201500-01.obin";
    }

    void namesThatDifferOnlyInCaseAreOneName()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, secondClaimed);
        for (const auto onDisk : {RunFileNames::OnDisk::Replace, RunFileNames::OnDisk::Keep}) {
            RunFileNames names;
            QCOMPARE(names.claim(first, onDisk), first);
            QCOMPARE(names.claim(second, onDisk), secondClaimed);
        }
        // A continuation of the first name skips the index the other case holds.
        RunFileNames names;
        names.claim(first, RunFileNames::OnDisk::Replace);
        names.claim(OutputFileName::withIndex(second, 1), RunFileNames::OnDisk::Replace);
        const int expected = secondClaimed == second ? 1 : 2;
        QCOMPARE(names.claim({first}, RunFileNames::OnDisk::Replace, 1).index, expected);
    }

    // What the start reserved goes to the writer that asks for it first, in whatever order the
    // writers come; a writer of channel files takes the names of the channels it opens; once
    // handed out a name is claimed anew (a rotation within the same second takes the next index);
    // a name that was never reserved is claimed as ever. Names reserved twice (a board named
    // "SYNC" writes a file of the merged file's name) go out in the order they were reserved.
    void reservedNamesGoToTheirWriter()
    {
        RunFileNames names;
        const auto keep = RunFileNames::OnDisk::Keep;
        const QStringList a{"/o/A_CH0.txt", "/o/A_CH1.txt", "/o/A_CH2.txt"};
        const QStringList b{"/o/B_CH0.txt", "/o/B_CH1.txt"};
        QCOMPARE(names.reserve(a, keep).paths, a);
        QCOMPARE(names.reserve(b, keep).paths, b);

        // The later writer comes first.
        QCOMPARE(names.claimFirst(b, keep).paths, b);
        const RunFileNames::Claim first = names.claimFirst({a[0], a[2]}, keep);
        QCOMPARE(first.index, 0);
        QCOMPARE(first.paths, (QStringList{a[0], a[2]}));
        QCOMPARE(names.claimFirst(b, keep).paths, (QStringList{"/o/B_CH0_1.txt", "/o/B_CH1_1.txt"}));
        QCOMPARE(names.claimFirst({a[1]}, keep).paths, QStringList{a[1]});
        QCOMPARE(names.claimFirst({a[0]}, keep).paths, QStringList{"/o/A_CH0_1.txt"});
        QCOMPARE(names.claimFirst({"/o/C.txt"}, keep).paths, QStringList{"/o/C.txt"});

        const QString merged = QStringLiteral("/o/Acq_SYNC_20261213201500-01.txt");
        const QString taken = OutputFileName::withIndex(merged, 1);
        QCOMPARE(names.reserve({merged}, keep).paths, QStringList{merged});
        QCOMPARE(names.reserve({merged}, keep).paths, QStringList{taken});
        QCOMPARE(names.claimFirst({merged}, keep).paths, QStringList{merged});
        QCOMPARE(names.claimFirst({merged}, keep).paths, QStringList{taken});
        QCOMPARE(names.claimFirst({merged}, keep).paths, QStringList{OutputFileName::withIndex(merged, 2)});
    }

    // Every board of a run gets a board part no other board of it has, letter case aside: the
    // later of two boards whose cleaned names are alike gets the first ending "-<n>" from 2 on that
    // is no board's cleaned name or part. The same list always gives the same parts.
    void everyBoardHasABoardPartOfItsOwn_data()
    {
        QTest::addColumn<QStringList>("boards");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QList<int>>("sameNameAs");

        QTest::newRow("distinct names") << QStringList{"A", "B", "kel2://10.0.0.1"}
                                        << QStringList{"A", "B", "kel2-10.0.0.1"} << QList<int>{-1, -1, -1};
        QTest::newRow("one cleaned name") << QStringList{"A:1", "A1"} << QStringList{"A1", "A1-2"} << QList<int>{-1, 0};
        QTest::newRow("letter case") << QStringList{"a", "A"} << QStringList{"a", "A-2"} << QList<int>{-1, 0};
        QTest::newRow("three of one name") << QStringList{"A1", "A:1", "a1"} << QStringList{"A1", "A1-2", "a1-3"}
                                           << QList<int>{-1, 0, 0};
        QTest::newRow("an ending another board's name has")
            << QStringList{"A:1", "A1", "a1-2"} << QStringList{"A1", "A1-3", "a1-2"} << QList<int>{-1, 0, -1};
        QTest::newRow("a URL and its cleaned name") << QStringList{"kel2-h", "kel2://h"}
                                                    << QStringList{"kel2-h", "kel2-h-2"} << QList<int>{-1, 0};
        const QString acute = QString::fromUtf8("\xC3\xA9");
        const QString acuteCapital = QString::fromUtf8("\xC3\x89");
        QTest::newRow("a name beyond ASCII") << QStringList{acute, acuteCapital}
                                             << QStringList{acute, acuteCapital + QStringLiteral("-2")}
                                             << QList<int>{-1, 0};
    }

    void everyBoardHasABoardPartOfItsOwn()
    {
        QFETCH(QStringList, boards);
        QFETCH(QStringList, parts);
        QFETCH(QList<int>, sameNameAs);
        for (int run = 0; run < 2; ++run) {
            const RunFileNames names(boards, QStringLiteral("20261213201500"));
            QCOMPARE(names.boardParts().count(), boards.size());
            for (int i = 0; i < boards.size(); ++i) {
                QCOMPARE(names.boardParts().part(i), parts[i]);
                QCOMPARE(names.boardParts().sameNameAs(i), sameNameAs[i]);
                // A part is a name as a file name has it: cleaning it again changes nothing.
                QCOMPARE(OutputFileName::cleanBoardName(parts[i]), parts[i]);
            }
            QCOMPARE(names.firstFilesTimePart(), QStringLiteral("20261213201500"));
        }
    }
};

OSTREL2_TEST_CLASS(RunFileNamesTest)
#include "RunFileNamesTest.moc"
