// The miniature panel offscreen at scale 1 and 2, light and dark: 64 high
// with no width of its own; the bar, the status icons 30 apart, the
// highlighted keyboard, the clock; the caption's place, also when the hint
// is narrower than it; and a glyph that does not load leaving the others
// where they were.

#include "GuideRender.h"
#include "main/guide/Brand.h"
#include "main/guide/MenuBarHint.h"
#include "main/guide/Symbols.h"
#include "platform/texts.h"

#include <QDirIterator>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The bounding box, in points, of what differs from the colour under it by
// more than threshold inside area.
QRectF inkBox(const QImage &image, const QRectF &area, const QColor &under, int threshold)
{
    const qreal dpr = image.devicePixelRatio();
    qreal left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (int y = std::max(0, int(area.top() * dpr)); y < std::min(image.height(), int(area.bottom() * dpr));
         ++y) {
        for (int x = std::max(0, int(area.left() * dpr));
             x < std::min(image.width(), int(area.right() * dpr)); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int difference =
                std::max({std::abs(pixel.red() - under.red()), std::abs(pixel.green() - under.green()),
                          std::abs(pixel.blue() - under.blue()), std::abs(pixel.alpha() - under.alpha())});
            if (difference > threshold) {
                left = std::min(left, x / dpr);
                right = std::max(right, (x + 1) / dpr);
                top = std::min(top, y / dpr);
                bottom = std::max(bottom, (y + 1) / dpr);
            }
        }
    }
    return right < left ? QRectF() : QRectF(QPointF(left, top), QPointF(right, bottom));
}

QImage renderHint(int width, qreal dpr)
{
    MenuBarHint hint;
    hint.resize(width, 64);
    return renderAt(hint, dpr);
}

const QString caption = QStringLiteral("Quellpad lives in your panel");

} // namespace

class TestMenuBarHint : public QObject {
    Q_OBJECT

    FixedAppearance appearance;
    QWidget probe;

    QColor barFill() { return Brand::outlineHover(&probe); }

private Q_SLOTS:
    void initTestCase() { Brand::setAppearance(&appearance); }
    void cleanupTestCase() { Brand::setAppearance(nullptr); }
    void init() { appearance.dark = false; }
    void cleanup() { Symbols::setDirectory(QString()); }

    void naturalSize()
    {
        MenuBarHint hint;
        QVERIFY(hint.sizeHint().width() < 0);
        QCOMPARE(hint.sizeHint().height(), 64);
        QCOMPARE(hint.minimumSizeHint().height(), 64);
        // In a layout it takes the width it is given and stays 64 high.
        QWidget holder;
        auto *layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *inLayout = new MenuBarHint;
        layout->addWidget(inLayout);
        layout->addStretch();
        holder.resize(348, 300);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QCOMPARE(inLayout->size(), QSize(348, 64));
    }

    void picture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            for (const qreal dpr : {1.0, 2.0})
                for (const int width : {460, 348})
                    QTest::addRow("%d @%gx %s", width, dpr, dark ? "dark" : "light") << width << dpr << dark;
        }
    }
    void picture()
    {
        QFETCH(int, width);
        QFETCH(qreal, dpr);
        QFETCH(bool, dark);
        appearance.dark = dark;
        QCOMPARE(platform::systemTexts().statusBarHintCaption, caption);
        const QImage image = renderHint(width, dpr);
        savePicture(image,
                    QStringLiteral("hint %1 @%2x %3").arg(width).arg(dpr).arg(dark ? "dark" : "light"));
        const qreal w = width, iconX = w - 128;

        // The bar: 6 to 36 high, filled, with a one-point stroke; nothing above it.
        QCOMPARE(colourAt(image, w * 0.4, 3).alpha(), 0);
        QCOMPARE_COLOUR(colourAt(image, w * 0.4, 21), barFill(), 1);
        if (dpr > 1) {
            QCOMPARE_COLOUR(colourAt(image, w * 0.4, 6.25), Brand::outline(&probe), 1);
            QCOMPARE_COLOUR(colourAt(image, w * 0.4, 35.75), Brand::outline(&probe), 1);
        }

        // The status icons, centred on the bar's middle, 30 apart from W − 88.
        for (int i = 0; i < 3; ++i) {
            const qreal x = w - 88 + 30 * i;
            const QRectF ink = inkBox(image, QRectF(x - 14, 8, 28, 26), barFill(), 16);
            QVERIFY2(!ink.isEmpty(), qPrintable(QString::number(i)));
            QVERIFY2(std::abs(ink.center().x() - x) <= 1 && std::abs(ink.center().y() - 21) <= 1,
                     qPrintable(QStringLiteral("icon %1 centred at (%2, %3)")
                                    .arg(i)
                                    .arg(ink.center().x())
                                    .arg(ink.center().y())));
        }

        // The highlight box: blue at 0.14 over the bar, a blue stroke of 1.5.
        QCOMPARE_COLOUR(colourAt(image, iconX - 12, 12), composed(Brand::blue(), 0.14, barFill()), 2);
        if (dpr > 1) {
            QCOMPARE_COLOUR(colourAt(image, iconX - 17, 21), Brand::blue(), 2);
            QCOMPARE_COLOUR(colourAt(image, iconX, 9.25), Brand::blue(), 2);
        }
        // The keyboard inside it, centred on the icon's place, in the link colour.
        const QColor boxFill = composed(Brand::blue(), 0.14, barFill());
        const QRectF keyboard = inkBox(image, QRectF(iconX - 15, 11, 30, 20), boxFill, 40);
        QVERIFY(std::abs(keyboard.center().x() - iconX) <= 1 && std::abs(keyboard.center().y() - 21) <= 1);
        QVERIFY(keyboard.width() > 14 && keyboard.height() > 8);

        // The clock from x 14, its line centred on the bar's middle.
        const QFontMetricsF clock(Brand::systemFont(11, QFont::Medium));
        const QRectF time = inkBox(image, QRectF(10, 12, 90, 18), barFill(), 30);
        QVERIFY2(std::abs(time.left() - (14 + clock.leftBearing(QLatin1Char('T')))) <= 1,
                 qPrintable(QString::number(time.left())));
        QVERIFY(time.top() >= 21 - clock.height() / 2 && time.bottom() <= 21 + clock.height() / 2 + 0.5);

        // The caption from y 44, at captionLeft: here against the right edge.
        const QFontMetricsF metrics(Brand::systemFont(11.5, QFont::DemiBold));
        const qreal tw = metrics.horizontalAdvance(caption);
        const qreal x = MenuBarHint::captionLeft(w, tw);
        const QRectF text = inkBox(image, QRectF(0, 38, w, 26), Qt::transparent, 40);
        QVERIFY2(std::abs(text.left() - x) <= 2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(text.left()).arg(x)));
        QVERIFY(text.right() <= w && text.right() >= w - 3);
        QVERIFY(text.top() >= 44 && text.bottom() <= 44 + metrics.height() + 0.5);
    }

    void captionPlace_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("textWidth");
        QTest::addColumn<qreal>("left");
        // Centred 40 right of the icon (W − 128) when that fits, else ending at the right edge.
        QTest::newRow("fits centred") << 460.0 << 100.0 << 322.0;
        QTest::newRow("just fits centred") << 460.0 << 176.0 << 284.0;
        QTest::newRow("moved left to the edge") << 460.0 << 250.0 << 210.0;
        QTest::newRow("narrower than the caption") << 100.0 << 250.0 << -150.0;
    }
    void captionPlace()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, textWidth);
        QFETCH(qreal, left);
        QCOMPARE(MenuBarHint::captionLeft(width, textWidth), left);
    }

    void narrowHintCutsTheCaptionOnTheLeft_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("140") << 140;
        QTest::newRow("100") << 100;
    }
    void narrowHintCutsTheCaptionOnTheLeft()
    {
        QFETCH(int, width);
        const QImage image = renderHint(width, 2);
        savePicture(image, QStringLiteral("hint %1 narrow").arg(width));
        const QFontMetricsF metrics(Brand::systemFont(11.5, QFont::DemiBold));
        QVERIFY(metrics.horizontalAdvance(caption) > width);
        // One line from y 44, running from beyond the left edge to the right edge.
        const QRectF text = inkBox(image, QRectF(0, 38, width, 26), Qt::transparent, 40);
        QVERIFY(text.left() < 2);
        QVERIFY(text.right() <= width && text.right() >= width - 3);
        QVERIFY(text.top() >= 44 && text.bottom() <= 44 + metrics.height() + 0.5);
    }

    void missingGlyphLeavesTheOthersInPlace()
    {
        const QImage whole = renderHint(460, 2);
        QTemporaryDir folder;
        for (QDirIterator it(QStringLiteral(":/symbols")); it.hasNext();) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String("battery.75percent.svg")))
                QVERIFY(QFile::copy(path, folder.filePath(QFileInfo(path).fileName())));
        }
        Symbols::setDirectory(folder.path());
        const QImage without = renderHint(460, 2);
        const auto band = [](const QImage &image, qreal centre) {
            return image.copy(QRectF(QPointF(centre - 14, 0) * 2, QSizeF(28, 64) * 2).toRect());
        };
        // wifi at W − 88 and the magnifying glass at W − 28 as before; the gap stays empty.
        QCOMPARE(band(without, 372), band(whole, 372));
        QCOMPARE(band(without, 432), band(whole, 432));
        QVERIFY(band(without, 402) != band(whole, 402));
        QVERIFY(inkBox(without, QRectF(388, 8, 28, 26), barFill(), 16).isEmpty());
    }
};

QTEST_MAIN(TestMenuBarHint)
#include "tst_menubarhint.moc"
