/*
 * Feeds key sequences to unlockStep one key at a time and checks whether the last key unlocks, how
 * much of the word is matched and, in two of the tests, what the record holds. The record is all
 * that passes between keys: the typed result of one step is the input of the next. Both
 * table-driven tests go through typeKeys, which also reports an unlock that came before the last
 * key.
 */
#include "main/lock/UnlockMatcher.h"

#include <QTest>

// Each row types keys (one key's characters per list entry) into an empty
// record, as right after cleaning starts, and checks the last step.
class UnlockMatcherTest : public QObject {
    Q_OBJECT

    // Types keys into an empty record, as right after cleaning starts. A key
    // written "active/latin" types those in the active layout and in the
    // keymap's Latin layout.
    static UnlockStep typeKeys(const QStringList &keys, bool *unlockedEarly)
    {
        QString record;
        // Value-initialised because the loop reads step.unlock before the first key has assigned
        // it.
        UnlockStep step{};
        for (const QString &key : keys) {
            // Looks at the step of the previous key, so an unlock on the last key doesn't count as
            // early. The flag is only ever set, so the caller must pass it in as false.
            if (step.unlock)
                *unlockedEarly = true;
            const QStringList parts = key.split(u'/');
            // "k/" splits into "k" and an empty Latin part and still takes the two-layout call;
            // "k" and "" give one part and take the other.
            step = parts.size() == 2 ? unlockStep(record, exitWord(), parts[0], parts[1])
                                     : unlockStep(record, exitWord(), key);
            record = step.typed;
        }
        return step;
    }

private Q_SLOTS:
    void lastStep_data()
    {
        // Names and types here must match the QFETCH lines in lastStep, or the test aborts at run
        // time.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unlock");
        QTest::addColumn<int>("matched");

        QTest::newRow("k") << QStringList{"k"} << "k" << false << 1;
        QTest::newRow("ke") << QStringList{"k", "e"} << "ke" << false << 2;
        QTest::newRow("kel") << QStringList{"k", "e", "l"} << "kel" << false << 3;
        // In rows that unlock, the matched value is a filler: lastStep doesn't compare it.
        QTest::newRow("kelp") << QStringList{"k", "e", "l", "p"} << "kelp" << true << 0;
        QTest::newRow("upper case") << QStringList{"K", "E", "L", "P"} << "kelp" << true << 0;
        // After "kek" the longest ending that also begins the word is the final "k", hence 1 and
        // not 0.
        QTest::newRow("kek falls back to k") << QStringList{"k", "e", "k"} << "kek" << false << 1;
        QTest::newRow("second k restarts") << QStringList{"k", "k", "e", "l", "p"} << "kelp" << true << 0;
        QTest::newRow("wrong letter") << QStringList{"k", "e", "x"} << "kex" << false << 0;
        QTest::newRow("space breaks the word") << QStringList{"k", "e", " "} << "ke " << false << 0;
        // The left arrow's character, as macOS gives it.
        QTest::newRow("arrow breaks the word")
            << QStringList{"k", "e", "\uF702", "l", "p"} << "e\uF702lp" << false << 0;
        // The fifth key makes "xkelp"; the oldest character goes, which leaves "kelp".
        QTest::newRow("older characters dropped")
            << QStringList{"x", "k", "e", "l", "p"} << "kelp" << true << 0;
        QTest::newRow("kell") << QStringList{"k", "e", "l", "l"} << "kell" << false << 0;
        QTest::newRow("many k then elp")
            << QStringList{"k", "k", "k", "k", "k", "k", "e", "l", "p"} << "kelp" << true << 0;
        QTest::newRow("one key, whole word") << QStringList{"kelp"} << "kelp" << true << 0;
        QTest::newRow("multi-character key completes") << QStringList{"k", "elp"} << "kelp" << true << 0;
        QTest::newRow("multi-character key, partial") << QStringList{"xk", "e"} << "xke" << false << 2;
        // A key without characters keeps both the record and the progress: still "k" and 1.
        QTest::newRow("no characters") << QStringList{"k", ""} << "k" << false << 1;
        QTest::newRow("nothing typed") << QStringList{""} << "" << false << 0;
        // A letter made of a base and a combining accent is one character:
        // it counts once and is dropped as a whole.
        QTest::newRow("combining accent is one character")
            << QStringList{"e\u0301", "k", "e", "l"} << "e\u0301kel" << false << 3;
        // The accent merges with the p into one character that differs from a plain p, so the word
        // isn't completed. The record has five UTF-16 units but four characters, so nothing is
        // dropped.
        QTest::newRow("accent attaches to the letter before")
            << QStringList{"k", "e", "l", "p\u0301"} << "kelp\u0301" << false << 0;
        QTest::newRow("non-Latin letters") << QStringList{"к", "е", "л"} << "кел" << false << 0;
        QTest::newRow("emoji is one character")
            << QStringList{"k", "e", "l", "\U0001F44D"} << "kel\U0001F44D" << false << 0;
    }
    void lastStep()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, typed);
        QFETCH(bool, unlock);
        QFETCH(int, matched);

        bool early = false;
        const UnlockStep step = typeKeys(keys, &early);
        // Checked first, since later keys overwrite step and would hide a premature unlock.
        QVERIFY2(!early, "unlocked before the last key");
        QCOMPARE(step.typed, typed);
        QCOMPARE(step.unlock, unlock);
        if (!unlock)
            QCOMPARE(step.matched, matched);
    }

    // Each key is "active/latin": what it types in the active layout and in
    // the keymap's Latin layout.
    void withLatinLayout_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("unlock");
        QTest::addColumn<int>("matched");
        QTest::newRow("russian keys marked kelp") << QStringList{"л/k", "у/e", "д/l", "з/p"} << true << 0;
        QTest::newRow("greek, partial") << QStringList{"κ/k", "ε/e"} << false << 2;
        QTest::newRow("mixed with latin typed") << QStringList{"k/", "у/e", "l/", "з/p"} << true << 0;
        // The active letters spell k, e, l, p while the Latin ones give r, d, k, l, so preferring
        // Latin would fail this row.
        QTest::newRow("active letter wins when it fits")
            << QStringList{"k/r", "e/d", "l/k", "p/l"} << true << 0;
        QTest::newRow("latin k restarts the word") << QStringList{"л/k", "у/e", "л/k"} << false << 1;
        // The first key matches through its Latin k; then neither ф nor a continues or restarts
        // the word, so progress drops from 1 to 0.
        QTest::newRow("neither fits") << QStringList{"л/k", "ф/a"} << false << 0;
    }
    void withLatinLayout()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, unlock);
        QFETCH(int, matched);
        bool early = false;
        const UnlockStep step = typeKeys(keys, &early);
        QVERIFY2(!early, "unlocked before the last key");
        QCOMPARE(step.unlock, unlock);
        if (!unlock)
            QCOMPARE(step.matched, matched);
    }

    void recordKeepsAtMostFourCharacters()
    {
        // With "abcd" full, e pushes out a and f pushes out b, leaving "cdef".
        QString record;
        for (const char *key : {"a", "b", "c", "d", "e", "f"})
            record = unlockStep(record, exitWord(), QString::fromUtf8(key)).typed;
        QCOMPARE(record, QStringLiteral("cdef"));
    }
};

QTEST_GUILESS_MAIN(UnlockMatcherTest)
#include "tst_unlockmatcher.moc"
