#include "main/Website.h"
#include "main/lock/ShadeView.h"
#include "main/lock/UnlockMatcher.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Any channel above this counts as drawn; the background is exactly 0.
constexpr int inkThreshold = 8;

bool isInk(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > inkThreshold;
}

QImage render(ShadeView &view, QSize size)
{
    view.resize(size);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage render(QSize size, int matched)
{
    ShadeView view;
    view.setMatched(matched);
    return render(view, size);
}

void save(const QImage &image, const QString &name)
{
    const QString dir = QDir::current().filePath(QStringLiteral("shadeview"));
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A horizontal band of the picture: rows [top, bottom) and what is drawn there.
struct Band {
    const char *what;
    int top;
    int bottom;
    int brightest; // the brightest grey drawn there: the element's grey at full coverage
};

struct Ink {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1, brightest = 0;
    bool any() const { return right >= 0; }
};

Ink inkIn(const QImage &image, int top, int bottom)
{
    Ink ink;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (isInk(p)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.brightest = std::max(ink.brightest, qGray(p));
            }
        }
    }
    return ink;
}

int grey(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    // Everything on the shade is a grey: the three channels agree.
    if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
        return -1;
    return qRed(p);
}

// Darkest and brightest grey in the square of half-width r around (x, y).
std::pair<int, int> greyRange(const QImage &image, int x, int y, int r)
{
    int darkest = 255, brightest = 0;
    for (int yy = y - r; yy <= y + r; ++yy) {
        for (int xx = x - r; xx <= x + r; ++xx) {
            const int g = qGray(image.pixel(xx, yy));
            darkest = std::min(darkest, g);
            brightest = std::max(brightest, g);
        }
    }
    return {darkest, brightest};
}

// Left and right edge columns of each box, found along row y: a box starts at
// the first drawn column and ends at the last drawn column within its width.
QList<std::pair<int, int>> boxEdges(const QImage &image, int y)
{
    QList<std::pair<int, int>> boxes;
    int x = 0;
    while (x < image.width()) {
        if (!isInk(image.pixel(x, y))) {
            ++x;
            continue;
        }
        const int left = x;
        int right = left;
        for (int xx = left; xx < std::min(left + 66, image.width()); ++xx)
            if (isInk(image.pixel(xx, y)))
                right = xx;
        boxes.append({left, right});
        x = right + 1;
    }
    return boxes;
}

// A line of text as the shade is to show it, drawn alone on black: the
// application's font at that pixel size and weight, white at that opacity,
// centred on the point both ways.
QImage textAlone(QSize size, const QString &text, int pixelSize, QFont::Weight weight, qreal alpha,
                 QPointF centre)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, float(alpha)));
    const QFontMetricsF metrics(font, &image);
    const qreal w = metrics.horizontalAdvance(text);
    const qreal h = metrics.height();
    painter.drawText(QPointF(centre.x() - w / 2, centre.y() - h / 2 + metrics.ascent()), text);
    return image;
}

} // namespace

class TestShadeView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void picture_data();
    void picture();
    void textsAsWritten_data();
    void textsAsWritten();
    void sameArrangementAroundCentre();
    void missingSparklesLeaveTheRestUnchanged();
    void repaintsOnlyWhenMatchedChanges();
};

void TestShadeView::picture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("matched");
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(800, 600)}) {
        for (int matched = 0; matched <= 3; ++matched) {
            const QByteArray name = QByteArray::number(size.width()) + 'x' +
                                    QByteArray::number(size.height()) + " matched " +
                                    QByteArray::number(matched);
            QTest::newRow(name.constData()) << size << matched;
        }
    }
}

void TestShadeView::picture()
{
    QFETCH(QSize, size);
    QFETCH(int, matched);
    const QImage image = render(size, matched);
    save(image, QStringLiteral("shade-%1x%2-matched%3").arg(size.width()).arg(size.height()).arg(matched));
    QCOMPARE(image.size(), size);

    const int w = size.width(), h = size.height();
    const int cx = w / 2, cy = h / 2;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(image.pixel(corner), qRgb(0, 0, 0));

    // Letter boxes: 60 wide, 72 apart, top edge 10 below the centre, 60 high.
    const int scanRow = cy + 53; // on the straight sides, below the letters
    const QList<std::pair<int, int>> boxes = boxEdges(image, scanRow);
    QCOMPARE(boxes.size(), 4);
    const int offsets[] = {-138, -66, 6, 78};
    for (int i = 0; i < 4; ++i) {
        const auto [left, right] = boxes[i];
        QVERIFY2(std::abs(left - (cx + offsets[i])) <= 1,
                 qPrintable(QStringLiteral("box %1 left edge at cx%2").arg(i).arg(left - cx)));
        QVERIFY2(std::abs(right - (left + 59)) <= 1,
                 qPrintable(QStringLiteral("box %1 is %2 wide").arg(i).arg(right - left + 1)));
        // The top and bottom edges: the centre column is drawn from cy+10 to cy+69 only.
        const int mid = left + 30;
        QVERIFY(!isInk(image.pixel(mid, cy + 8)));
        QVERIFY(isInk(image.pixel(mid, cy + 10)));
        QVERIFY(isInk(image.pixel(mid, cy + 69)));
        QVERIFY(!isInk(image.pixel(mid, cy + 71)));

        const int letterX = left + 30, letterY = cy + 40;
        const auto [darkest, brightest] = greyRange(image, letterX, letterY, 6);
        if (i < matched) {
            // Filled at white 90 % (grey 230) wherever the letter is not.
            for (const QPoint p :
                 {QPoint(left + 6, cy + 16), QPoint(left + 53, cy + 16), QPoint(left + 6, cy + 63),
                  QPoint(left + 53, cy + 63), QPoint(left + 30, cy + 60)}) {
                const int g = grey(image, p.x(), p.y());
                QVERIFY2(std::abs(g - 230) <= 2, qPrintable(QStringLiteral("box %1 fill %2").arg(i).arg(g)));
            }
            QVERIFY2(darkest < 30,
                     qPrintable(QStringLiteral("typed letter %1 darkest %2").arg(i).arg(darkest)));
        } else {
            // An outline at white 22 % (grey 56) on black.
            const int stroke = grey(image, left, scanRow);
            QVERIFY2(std::abs(stroke - 56) <= 3,
                     qPrintable(QStringLiteral("box %1 outline %2").arg(i).arg(stroke)));
            QCOMPARE(grey(image, left + 6, scanRow), 0);
            QCOMPARE(grey(image, left + 53, cy + 16), 0);
            // The letter in white 55 % (grey 140) with black around it.
            QCOMPARE(darkest, 0);
            QVERIFY2(brightest >= 120 && brightest <= 142,
                     qPrintable(QStringLiteral("untyped letter %1 brightest %2").arg(i).arg(brightest)));
        }
    }

    // Everything else sits in its own band, drawn in its own grey.
    const Band bands[] = {
        {"sparkles", cy - 150, cy - 110, 128},  {"title", cy - 92, cy - 52, 217},
        {"locked line", cy - 46, cy - 22, 115}, {"boxes", cy + 10, cy + 70, matched > 0 ? 230 : 140},
        {"hint", cy + 94, cy + 114, 89},        {"footer", h - 54, h - 34, 77},
    };
    int previousBottom = 0;
    for (const Band &band : bands) {
        const Ink between = inkIn(image, previousBottom, band.top);
        QVERIFY2(
            !between.any(),
            qPrintable(
                QStringLiteral("ink above the %1 at row %2").arg(QLatin1String(band.what)).arg(between.top)));
        const Ink ink = inkIn(image, band.top, band.bottom);
        QVERIFY2(ink.any(), band.what);
        // Centred on the vertical axis (within the glyphs' side bearings).
        QVERIFY2(std::abs(ink.left + ink.right + 1 - 2 * cx) <= 6,
                 qPrintable(QStringLiteral("%1 spans %2..%3")
                                .arg(QLatin1String(band.what))
                                .arg(ink.left)
                                .arg(ink.right)));
        QVERIFY2(
            ink.brightest <= band.brightest + 2 && ink.brightest >= band.brightest * 8 / 10,
            qPrintable(QStringLiteral("%1 brightest %2").arg(QLatin1String(band.what)).arg(ink.brightest)));
        previousBottom = band.bottom;
    }
    QVERIFY(!inkIn(image, previousBottom, h).any());
}

// Each line reads exactly as written: its band of the picture is the line
// drawn alone, pixel for pixel, so a changed letter shows.
void TestShadeView::textsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QFont::Weight>("weight");
    QTest::addColumn<qreal>("alpha");
    // The centre's height: from the middle of the screen, or from its bottom.
    QTest::addColumn<int>("fromCentre");
    QTest::addColumn<int>("fromBottom");
    QTest::newRow("title") << "Quellpad" << 34 << QFont::DemiBold << 0.85 << -72 << 0;
    QTest::newRow("locked line") << "Your keyboard and touchpad are locked. Wipe away." << 17 << QFont::Normal
                                 << 0.45 << -34 << 0;
    QTest::newRow("hint") << QStringLiteral("Type “") + exitWord() + QStringLiteral("” to unlock") << 14
                          << QFont::Normal << 0.35 << 104 << 0;
    QTest::newRow("footer") << website() + QStringLiteral("  ·  by Tarnwick Technologies") << 13
                            << QFont::Medium << 0.30 << 0 << 44;
}

void TestShadeView::textsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(QFont::Weight, weight);
    QFETCH(qreal, alpha);
    QFETCH(int, fromCentre);
    QFETCH(int, fromBottom);
    const QSize size(1280, 800);
    const QImage shade = render(size, 0);
    const qreal y = fromBottom ? size.height() - fromBottom : size.height() / 2.0 + fromCentre;
    const QImage alone = textAlone(size, text, pixelSize, weight, alpha, QPointF(size.width() / 2.0, y));
    const Ink ink = inkIn(alone, 0, alone.height());
    QVERIFY(ink.any());
    // The line's rows, with a few above and below it.
    const QRect band(0, ink.top - 4, size.width(), ink.bottom - ink.top + 9);
    const QImage drawn = shade.copy(band);
    const QImage expected = alone.copy(band);
    if (drawn != expected) {
        save(drawn, QStringLiteral("text-%1-drawn").arg(QLatin1String(QTest::currentDataTag())));
        save(expected, QStringLiteral("text-%1-expected").arg(QLatin1String(QTest::currentDataTag())));
    }
    QVERIFY2(drawn == expected, "the line drawn differs from the text as written");
}

// The same picture around the centre on every screen; only the footer moves.
void TestShadeView::sameArrangementAroundCentre()
{
    const QSize sizes[] = {QSize(1280, 800), QSize(1920, 1080), QSize(800, 600), QSize(1024, 1366)};
    const QRect aroundCentre(-380, -160, 760, 290); // relative to the centre: sparkles to hint
    const QRect footer(-300, -60, 600, 40);         // relative to the bottom centre
    std::optional<QImage> firstCentre, firstFooter;
    for (const QSize size : sizes) {
        const QImage image = render(size, 2);
        const QPoint centre(size.width() / 2, size.height() / 2);
        const QPoint bottomCentre(size.width() / 2, size.height());
        const QImage c = image.copy(aroundCentre.translated(centre));
        const QImage f = image.copy(footer.translated(bottomCentre));
        QVERIFY(inkIn(f, 0, f.height()).any());
        if (!firstCentre) {
            firstCentre = c;
            firstFooter = f;
            continue;
        }
        QVERIFY2(c == *firstCentre,
                 qPrintable(QStringLiteral("centre differs at %1x%2").arg(size.width()).arg(size.height())));
        QVERIFY2(f == *firstFooter,
                 qPrintable(QStringLiteral("footer differs at %1x%2").arg(size.width()).arg(size.height())));
    }
}

void TestShadeView::missingSparklesLeaveTheRestUnchanged()
{
    const QSize size(1280, 800);
    ShadeView withGlyph;
    ShadeView withoutGlyph(QStringLiteral(":/lock/no-such-glyph.svg"));
    withGlyph.setMatched(1);
    withoutGlyph.setMatched(1);
    const QImage full = render(withGlyph, size);
    const QImage bare = render(withoutGlyph, size);
    save(bare, QStringLiteral("shade-without-sparkles"));

    // The glyph: white at 50 % within its 40 x 40 box centred 130 above the centre.
    const int cx = size.width() / 2, cy = size.height() / 2;
    const QRect glyphBox(cx - 20, cy - 150, 40, 40);
    const Ink glyph = inkIn(full.copy(glyphBox), 0, 40);
    QVERIFY(glyph.any());
    QVERIFY2(glyph.brightest >= 120 && glyph.brightest <= 130, qPrintable(QString::number(glyph.brightest)));
    for (int y = glyphBox.top(); y <= glyphBox.bottom(); ++y)
        for (int x = glyphBox.left(); x <= glyphBox.right(); ++x)
            QCOMPARE(grey(bare, x, y), 0);

    // Outside the glyph's box the two pictures are the same pixel for pixel.
    int differing = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            if (!glyphBox.contains(x, y) && full.pixel(x, y) != bare.pixel(x, y))
                ++differing;
    }
    QCOMPARE(differing, 0);
    QVERIFY(full != bare);
}

namespace {

class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A marker widget next to the view is updated alongside each change; its
// repaint shows that pending updates have been flushed, so a missing or extra
// repaint of the view is seen without waiting for a time.
void TestShadeView::repaintsOnlyWhenMatchedChanges()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new ShadeView;
    auto *marker = new QWidget;
    marker->setFixedHeight(10);
    layout->addWidget(view);
    layout->addWidget(marker);
    window.resize(400, 300);
    QCOMPARE(view->matched(), 0);

    PaintCounter viewPaints, markerPaints;
    view->installEventFilter(&viewPaints);
    marker->installEventFilter(&markerPaints);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(viewPaints.paints > 0 && markerPaints.paints > 0);

    struct Step {
        int value;
        int repaints;
    };
    for (const Step step : {Step{0, 0}, Step{2, 1}, Step{2, 0}, Step{3, 1}, Step{0, 1}, Step{0, 0}}) {
        viewPaints.paints = 0;
        markerPaints.paints = 0;
        view->setMatched(step.value);
        marker->update();
        QTRY_COMPARE(markerPaints.paints, 1);
        QCOMPARE(view->matched(), step.value);
        QVERIFY2(
            viewPaints.paints == step.repaints,
            qPrintable(QStringLiteral("setMatched(%1): %2 repaints").arg(step.value).arg(viewPaints.paints)));
    }
}

QTEST_MAIN(TestShadeView)
#include "tst_shadeview.moc"
