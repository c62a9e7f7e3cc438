// The tray's keyboard symbol as the program loads it: the pixels drawn from
// its SVG while building, one picture per size a panel asks for.

#include "main/shell/KeyboardGlyph.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

class KeyboardGlyphTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySizeIsDrawnFromTheSymbol_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48})
            QTest::addRow("%d px", size) << size;
    }
    void everySizeIsDrawnFromTheSymbol()
    {
        QFETCH(int, size);
        const QIcon glyph = keyboardGlyph();
        // A size of its own, not one scaled from another: panels ask for these.
        QVERIFY(glyph.availableSizes().contains(QSize(size, size)));
        const QImage image = glyph.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));

        // Above the keyboard's body the picture is see-through; across its
        // middle it has the light face and the dark keys and outline.
        QCOMPARE(qAlpha(image.pixel(size / 2, 0)), 0);
        int light = 0, dark = 0;
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, size / 2);
            if (qAlpha(pixel) == 255 && qGray(pixel) > 220)
                ++light;
            else if (qAlpha(pixel) == 255 && qGray(pixel) < 60)
                ++dark;
        }
        QVERIFY2(light >= size / 8, qPrintable(QStringLiteral("%1 light pixels").arg(light)));
        QVERIFY2(dark >= 2, qPrintable(QStringLiteral("%1 dark pixels").arg(dark)));
    }
};

QTEST_MAIN(KeyboardGlyphTest)
#include "tst_keyboardglyph.moc"
