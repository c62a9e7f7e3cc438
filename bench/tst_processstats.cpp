// The benchmark's reading of /proc: memory from smaps_rollup, and wake-ups
// between two snapshots of a process tree whose threads come and go.

#include "ProcessStats.h"

#include <QTest>

using processstats::Snapshot;

class ProcessStatsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smapsRollup_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<long long>("uss");
        QTest::addColumn<long long>("pss");
        // As Linux 6 writes it: Pss comes before the Pss_ lines that begin
        // like it, and USS is the private pages, clean and dirty.
        QTest::newRow("kernel 6") << QByteArray("55b4ee6e7000-7ffee7fe5000 ---p 00000000 00:00 0   [rollup]\n"
                                                "Rss:                1672 kB\n"
                                                "Pss:                 170 kB\n"
                                                "Pss_Dirty:           112 kB\n"
                                                "Pss_Anon:            112 kB\n"
                                                "Shared_Clean:       1520 kB\n"
                                                "Private_Clean:        40 kB\n"
                                                "Private_Dirty:       112 kB\n"
                                                "SwapPss:               0 kB\n")
                                  << true << 152LL << 170LL;
        // Its lines in another order: a name is matched whole, never as the
        // start of a longer one.
        QTest::newRow("Pss after its kin") << QByteArray("Pss_Dirty: 7 kB\nSwapPss: 9 kB\nPss: 30 kB\n"
                                                         "Private_Dirty: 2 kB\nPrivate_Clean: 1 kB\n")
                                           << true << 3LL << 30LL;
        // A process that ended between being found and being read.
        QTest::newRow("gone") << QByteArray() << false << 0LL << 0LL;
    }
    void smapsRollup()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        const auto memory = processstats::parseSmapsRollup(text);
        QCOMPARE(memory.has_value(), read);
        if (memory) {
            QFETCH(long long, uss);
            QFETCH(long long, pss);
            QCOMPARE(memory->ussKiB, uss);
            QCOMPARE(memory->pssKiB, pss);
        }
    }

    void wakeups_data()
    {
        QTest::addColumn<Snapshot>("before");
        QTest::addColumn<Snapshot>("after");
        QTest::addColumn<long long>("total");
        const Snapshot quiet{{{10, 10, "quellpad", 50}, {10, 11, "QDBusConnection", 7}}};
        QTest::newRow("nothing woke") << quiet << quiet << 0LL;
        QTest::newRow("a thread switched twice")
            << quiet << Snapshot{{{10, 10, "quellpad", 52}, {10, 11, "QDBusConnection", 7}}} << 2LL;
        // A pool thread that ended takes its switches with it: its end
        // counts once, instead of the total going down.
        QTest::newRow("a thread ended") << quiet << Snapshot{{{10, 10, "quellpad", 50}}} << 1LL;
        QTest::newRow("a thread came")
            << quiet
            << Snapshot{{{10, 10, "quellpad", 50}, {10, 11, "QDBusConnection", 7}, {10, 12, "pool", 3}}}
            << 3LL;
    }
    void wakeups()
    {
        QFETCH(Snapshot, before);
        QFETCH(Snapshot, after);
        QFETCH(long long, total);
        QCOMPARE(processstats::wakeupsBetween(before, after).total, total);
    }
};

Q_DECLARE_METATYPE(Snapshot)

QTEST_GUILESS_MAIN(ProcessStatsTest)
#include "tst_processstats.moc"
