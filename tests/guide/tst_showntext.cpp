// Names and addresses from the account service, as the guide and the menu
// show them inside their own sentences.

#include "main/guide/ShownText.h"

#include <QTest>

class ShownTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownAsTheyAre_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("shown"); // between the isolate's marks
        QTest::newRow("plain address") << "ada@example.com"
                                       << "ada@example.com";
        // Shown with the override, this reads as another address.
        QTest::newRow("right-to-left override")
            << QStringLiteral("ada\u202Emoc.elgoog@example.com") << "adamoc.elgoog@example.com";
        QTest::newRow("embedding and isolate marks")
            << QStringLiteral("\u202Bada\u202C\u2067x\u2069\u200F") << "adax";
        QTest::newRow("NUL and control characters")
            << QStringLiteral("ad") + QChar(0) + QStringLiteral("a\t\n\x1b[31m") << "ada[31m";
        QTest::newRow("right-to-left name kept") << "דנה"
                                                 << "דנה";
        QTest::newRow("accents and emoji kept") << "Zoë 👍"
                                                << "Zoë 👍";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shownAsTheyAre()
    {
        QFETCH(QString, from);
        QFETCH(QString, shown);
        const QString result = shownText(from);
        QVERIFY(result.startsWith(QChar(0x2068)));
        QVERIFY(result.endsWith(QChar(0x2069)));
        QCOMPARE(result.mid(1, result.size() - 2), shown);
    }
};

QTEST_GUILESS_MAIN(ShownTextTest)
#include "tst_showntext.moc"
