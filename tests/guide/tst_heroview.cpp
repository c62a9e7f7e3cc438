// The hero banner offscreen at scale 1 and 2: its diagonal gradient from
// bright at the lower-left corner to deep at the upper-right one, the glow
// 112 points below the top whatever the height, and the sparkles whose
// centres follow the size while their own size stays.

#include "GuideRender.h"
#include "main/guide/Brand.h"
#include "main/guide/HeroView.h"
#include "main/guide/Symbols.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

const QColor bright(74, 116, 245), blue(43, 79, 216), deep(22, 44, 143);
const QPointF direction(0.5, -std::sqrt(3.0) / 2); // −60°: right and up on screen

// Where a point lies along the gradient, 0 at the lower-left corner, 1 at the upper-right.
qreal along(const QSizeF &size, const QPointF &point)
{
    const qreal length = size.width() * direction.x() - size.height() * direction.y();
    const QPointF centre(size.width() / 2, size.height() / 2);
    return QPointF::dotProduct(point - centre, direction) / length + 0.5;
}

// The banner's colour at a point, sparkles aside: the gradient and the glow over it.
QColor background(const QSizeF &size, const QPointF &point, bool glowing = true)
{
    const qreal t = std::clamp(along(size, point), 0.0, 1.0);
    const QColor gradient =
        t < 0.45 ? between(bright, blue, t / 0.45) : between(blue, deep, (t - 0.45) / 0.55);
    const qreal distance = QLineF(point, QPointF(size.width() / 2, 112)).length();
    return composed(Qt::white, glowing && distance < 150 ? 0.28 * (1 - distance / 150) : 0, gradient);
}

struct Sparkle {
    qreal fx, fy, size, alpha;
};
const Sparkle sparkles[] = {{0.16, 0.26, 18, 0.55}, {0.85, 0.20, 22, 0.60}, {0.10, 0.62, 11, 0.40},
                            {0.90, 0.58, 13, 0.45}, {0.72, 0.08, 9, 0.35},  {0.29, 0.10, 8, 0.30}};

bool nearSparkle(const QSizeF &size, const QPointF &point)
{
    return std::any_of(
        std::begin(sparkles), std::end(sparkles),
        [&](const Sparkle &s) {
            return QLineF(point, QPointF(s.fx * size.width(), s.fy * size.height())).length() < s.size;
        });
}

// Columns around a sparkle's centre, along its middle row, where it shows.
std::pair<qreal, qreal> sparkleExtent(const QImage &image, const QSizeF &size, const Sparkle &sparkle)
{
    const qreal dpr = image.devicePixelRatio();
    const QPointF centre(sparkle.fx * size.width(), sparkle.fy * size.height());
    qreal left = centre.x(), right = centre.x();
    for (int x = int((centre.x() - 20) * dpr); x < int((centre.x() + 20) * dpr); ++x) {
        const qreal lx = (x + 0.5) / dpr;
        if (!near(colourAt(image, lx, centre.y()), background(size, QPointF(lx, centre.y())), 12)) {
            left = std::min(left, lx);
            right = std::max(right, lx);
        }
    }
    return {left, right};
}

QImage renderHero(const QSize &size, qreal dpr)
{
    HeroView hero;
    hero.resize(size);
    return renderAt(hero, dpr);
}

} // namespace

class TestHeroView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Symbols::setDirectory(QString()); }

    void gradient_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("dpr");
        for (const qreal dpr : {1.0, 2.0}) {
            QTest::addRow("420x286 @%gx", dpr) << QSize(420, 286) << dpr;
            QTest::addRow("600x200 @%gx", dpr) << QSize(600, 200) << dpr;
        }
    }
    void gradient()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, dpr);
        const QImage image = renderHero(size, dpr);
        savePicture(image, QStringLiteral("hero %1x%2 @%3x").arg(size.width()).arg(size.height()).arg(dpr));
        const qreal pixel = 0.5 / dpr;
        // Every pixel is painted, opaque.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                QCOMPARE(image.pixelColor(x, y).alpha(), 255);
        QCOMPARE_COLOUR(colourAt(image, pixel, size.height() - pixel), bright, 2);
        QCOMPARE_COLOUR(colourAt(image, size.width() - pixel, pixel), deep, 2);
        // The middle stop: blue along the line 0.45 of the way, where neither
        // glow nor sparkle lies.
        const QPointF across(-direction.y(), direction.x());
        const QPointF onStop =
            QPointF(size.width() / 2.0, size.height() / 2.0) +
            direction * ((0.45 - 0.5) * (size.width() * direction.x() - size.height() * direction.y()));
        int checked = 0;
        for (qreal s = -400; s <= 400; s += 5) {
            const QPointF point = onStop + across * s;
            if (!QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1).contains(point) ||
                QLineF(point, QPointF(size.width() / 2.0, 112)).length() < 152 || nearSparkle(size, point))
                continue;
            QCOMPARE_COLOUR(colourAt(image, point.x(), point.y()), blue, 3);
            ++checked;
        }
        QVERIFY(checked > 0);
    }

    void glow_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("as tall as the guide's") << 286;
        QTest::newRow("lower than the glow's centre") << 80;
    }
    void glow()
    {
        QFETCH(int, height);
        const QSize size(420, height);
        const QImage image = renderHero(size, 2);
        // Centred 112 below the top, radius 150, white from 0.28 to nothing.
        for (const QPointF &point :
             {QPointF(210, std::min(112.0, height - 0.25)), QPointF(210, height - 40.25),
              QPointF(150.25, 50.25), QPointF(300.25, 20.25)}) {
            if (nearSparkle(size, point))
                continue;
            QCOMPARE_COLOUR(colourAt(image, point.x(), point.y()), background(size, point), 2);
        }
        // Beyond the radius the gradient alone.
        const QPointF outside(210 + 155.25, std::min(112.0, height - 0.25));
        QCOMPARE_COLOUR(colourAt(image, outside.x(), outside.y()), background(size, outside), 2);
        // And the glow does show where it lies.
        const QPointF lowest(210, std::min(112.0, height - 0.25));
        QVERIFY(!near(colourAt(image, lowest.x(), lowest.y()), background(size, lowest, false), 8));
    }

    void sparklesFollowTheSize()
    {
        const QSize sizes[] = {QSize(420, 286), QSize(630, 429)};
        std::pair<qreal, qreal> widths[std::size(sparkles)];
        for (int round = 0; round < 2; ++round) {
            const QSize size = sizes[round];
            const QImage image = renderHero(size, 2);
            for (std::size_t i = 0; i < std::size(sparkles); ++i) {
                const Sparkle &sparkle = sparkles[i];
                const QPointF centre(sparkle.fx * size.width(), sparkle.fy * size.height());
                // White at the sparkle's own alpha at its centre, over the banner.
                QCOMPARE_COLOUR(colourAt(image, centre.x(), centre.y()),
                                composed(Qt::white, sparkle.alpha, background(size, centre)), 6);
                const auto [left, right] = sparkleExtent(image, size, sparkle);
                // Centred on its point, and as wide as its size, in points.
                QVERIFY2(std::abs((left + right) / 2 - centre.x()) <= 0.75, qPrintable(QString::number(i)));
                QVERIFY2(right - left > sparkle.size * 0.6 && right - left <= sparkle.size,
                         qPrintable(QStringLiteral("%1: %2").arg(i).arg(right - left)));
                if (round == 0)
                    widths[i] = {left, right};
                else
                    QVERIFY(std::abs((right - left) - (widths[i].second - widths[i].first)) <= 1);
            }
        }
    }

    void missingSparkleLeavesTheBanner()
    {
        QTemporaryDir empty;
        Symbols::setDirectory(empty.path());
        const QSize size(420, 286);
        const QImage image = renderHero(size, 1);
        for (const Sparkle &sparkle : sparkles) {
            const QPointF centre(sparkle.fx * size.width(), sparkle.fy * size.height());
            QCOMPARE_COLOUR(colourAt(image, centre.x(), centre.y()), background(size, centre), 2);
        }
    }
};

QTEST_MAIN(TestHeroView)
#include "tst_heroview.moc"
