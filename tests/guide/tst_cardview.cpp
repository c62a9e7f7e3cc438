// The card offscreen at scale 1 and 2, light and dark: filled with the card
// colour, top corners rounded with radius 26, bottom corners square, and
// nothing painted outside that shape.

#include "GuideRender.h"
#include "main/guide/Brand.h"
#include "main/guide/CardView.h"

#include <QTest>

// Renders a CardView onto transparency and compares every pixel with a shape computed
// independently from the radius of 26. Each row sets the shared appearance before it creates the
// card, then classifies pixels by their distance from the corner arcs: clear outside, card colour
// inside. Transparency as the background is what lets alpha 0 prove that nothing was painted
// there.
class TestCardView : public QObject {
    Q_OBJECT

    FixedAppearance appearance;

private Q_SLOTS:
    // The appearance is a member, so it outlives all rows while Brand points to it.
    void initTestCase() { Brand::setAppearance(&appearance); }
    void cleanupTestCase() { Brand::setAppearance(nullptr); }

    void shape_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            for (const qreal dpr : {1.0, 2.0}) {
                const char *look = dark ? "dark" : "light";
                QTest::addRow("420x300 @%gx %s", dpr, look) << QSize(420, 300) << dpr << dark;
                // At 30 high, only 4 points remain below the 26-point corners, so bottom corners
                // rounded by mistake would have little room to hide.
                QTest::addRow("just taller than a corner @%gx %s", dpr, look)
                    << QSize(200, 30) << dpr << dark;
            }
        }
    }
    void shape()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, dpr);
        QFETCH(bool, dark);
        appearance.dark = dark;
        CardView card;
        card.resize(size);
        const QImage image = renderAt(card, dpr);
        savePicture(image, QStringLiteral("card %1x%2 @%3x %4")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(dpr)
                               .arg(dark ? "dark" : "light"));
        const QColor fill = dark ? QColor(0x17, 0x18, 0x1D) : QColor(Qt::white);
        const qreal w = size.width(), h = size.height();

        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The pixel's centre in points: at dpr 2, x = 0 gives 0.25.
                const QPointF point((x + 0.5) / dpr, (y + 0.5) / dpr);
                // Distance outside the shape: beyond the arcs in the top corner squares, else inside.
                qreal outside = -1;
                if (point.y() < 26 && (point.x() < 26 || point.x() > w - 26)) {
                    const QPointF centre(point.x() < 26 ? 26 : w - 26, 26);
                    // For point (0.5, 0.5) the centre is (26, 26), the distance about 36.06 and
                    // the result about 10.06, well outside. Elsewhere the initial -1 stays, which
                    // passes for inside below.
                    outside = QLineF(point, centre).length() - 26;
                }
                const QColor pixel = image.pixelColor(x, y);
                const QByteArray where = QStringLiteral("(%1, %2) is %3")
                                             .arg(point.x())
                                             .arg(point.y())
                                             .arg(pixel.name(QColor::HexArgb))
                                             .toLatin1();
                // Pixels within 0.75 points of the arc are not judged, as antialiasing blends
                // them.
                if (outside > 0.75)
                    QVERIFY2(pixel.alpha() == 0, where);
                else if (outside < -0.75)
                    QVERIFY2(near(pixel, fill, 1), where);
            }
        }
        // Square at the bottom, to the last pixel of each corner.
        QCOMPARE(colourAt(image, 0, h - 0.01), fill);
        QCOMPARE(colourAt(image, w - 0.01, h - 0.01), fill);
    }
};

QTEST_MAIN(TestCardView)
#include "tst_cardview.moc"
