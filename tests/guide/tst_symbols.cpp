// Quellpad's glyphs: every one the guide draws loads, is as high as asked at
// either pixel ratio, and is one colour, the tint; a name that is unknown,
// a glyph that is missing or broken gives no picture.

#include "main/guide/Symbols.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Asks Symbols::pixmap for glyphs by name, height, tint and pixel ratio, and judges the pixmap
// that comes back: by size and pixels where a glyph is due, by isNull where none is. The folder
// the glyphs are read from is state that outlives a test, so the tests that point it at a
// temporary folder rely on cleanup to put it back.
class TestSymbols : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each data row, also when a failed check has returned early, so a
    // temporary folder never reaches the next row.
    void cleanup() { Symbols::setDirectory(QString()); }

    void glyph_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("dpr");
        for (const char *name : {"sparkle", "wifi", "battery.75percent", "magnifyingglass", "keyboard",
                                 "lock.fill", "checkmark.circle.fill", "google-g"})
            for (const qreal dpr : {1.0, 2.0})
                QTest::addRow("%s @%gx", name, dpr) << QString::fromLatin1(name) << dpr;
    }
    void glyph()
    {
        QFETCH(QString, name);
        QFETCH(qreal, dpr);
        // Four unequal channels, stored as 51, 102, 204 and alpha 153, so that a swapped channel
        // or a dropped alpha shows.
        const QColor tint = QColor::fromRgbF(0.2f, 0.4f, 0.8f, 0.6f);
        const QPixmap pixmap = Symbols::pixmap(name, 13, tint, dpr);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.devicePixelRatio(), dpr);
        QCOMPARE(pixmap.deviceIndependentSize().height(), 13.0);
        QCOMPARE(pixmap.height(), qRound(13 * dpr));
        QVERIFY(pixmap.width() > 0);

        // Drawn in the tint only: every pixel is the tint at some coverage
        // (compared premultiplied, as stored), and the fully covered part has
        // the tint's alpha.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int covered = 0, strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(row[x]);
                strongest = std::max(strongest, alpha);
                covered += alpha >= 64 ? 1 : 0;
                // Premultiplied, a channel is stored as channel × alpha / 255: at full coverage
                // blue is 204 × 153 / 255 = 122.4, stored as 122. The 1.5 allowed leaves room for
                // such rounding.
                const auto off = [alpha](int stored, int channel) {
                    return std::abs(stored - channel * alpha / 255.0);
                };
                QVERIFY2(off(qRed(row[x]), tint.red()) <= 1.5 && off(qGreen(row[x]), tint.green()) <= 1.5 &&
                             off(qBlue(row[x]), tint.blue()) <= 1.5,
                         qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(row[x], 8, 16)));
            }
        }
        QVERIFY2(covered > image.width() * image.height() / 10, "hardly anything drawn");
        // Some pixel must be fully covered, at about 153; a tint alpha applied twice would give
        // only about 92.
        QVERIFY(std::abs(strongest - tint.alpha()) <= 1);
    }

    void aspectKeepsTheGlyphsWidth()
    {
        // The battery is wider than high; its width follows the height asked for.
        const QPixmap small = Symbols::pixmap(QStringLiteral("battery.75percent"), 13, Qt::black, 1);
        const QPixmap large = Symbols::pixmap(QStringLiteral("battery.75percent"), 26, Qt::black, 1);
        QVERIFY(small.width() > small.height());
        // Whole pixels can cost one: a width of 20.4 rounds to 20, its double 40.8 to 41, not 40.
        QVERIFY(std::abs(large.width() - 2 * small.width()) <= 1);
    }

    void noPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown name") << QStringLiteral("no.such.glyph");
        QTest::newRow("empty name") << QString();
        // A name that glyph() loads, so here it is the folder that lacks it.
        QTest::newRow("missing file") << QStringLiteral("wifi");
        QTest::newRow("not an SVG") << QStringLiteral("broken");
        QTest::newRow("outside the folder") << QStringLiteral("../outside");
    }
    void noPicture()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile broken(folder.filePath(QStringLiteral("broken.svg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Cut off inside an attribute, so it is not well-formed XML.
        broken.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24");
        // Closing flushes the buffered text to disk before the glyph is read.
        broken.close();
        Symbols::setDirectory(folder.path());
        QVERIFY(Symbols::pixmap(name, 13, Qt::black, 1).isNull());
    }

    void glyphsAreReadAgainAfterTheFolderChanged()
    {
        // All three calls ask for the same picture, so one kept from the first call would show in
        // the second, and a remembered failure in the third.
        QVERIFY(!Symbols::pixmap(QStringLiteral("wifi"), 13, Qt::black, 1).isNull());
        QTemporaryDir empty;
        Symbols::setDirectory(empty.path());
        QVERIFY(Symbols::pixmap(QStringLiteral("wifi"), 13, Qt::black, 1).isNull());
        Symbols::setDirectory(QString());
        QVERIFY(!Symbols::pixmap(QStringLiteral("wifi"), 13, Qt::black, 1).isNull());
    }
};

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
