// The pill button drawn offscreen at scale 1 and 2: its fixed height, the
// shape kept clear of the bounds, the primary gradient in every state, the
// shadow below it, the outline fill and stroke, the disabled veil in light
// and dark, where the glyph and the title go, and hover and the pointing
// hand following the pointer, also while disabled.

#include "GuideRender.h"
#include "main/guide/Brand.h"
#include "main/guide/PillButton.h"
#include "main/guide/Symbols.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int width = 240;

// The colour of the primary gradient at height y: the starting colour along
// the bottom edge of the shape (y 47), the ending one along its top (y 1).
QColor gradientAt(const QColor &starting, const QColor &ending, qreal y)
{
    return between(starting, ending, std::clamp((47 - y) / 46, 0.0, 1.0));
}

const QColor blend(63, 103, 235);

void hover(PillButton &button)
{
    const QPointF inside(20, 24);
    QEnterEvent enter(inside, inside, button.mapToGlobal(inside));
    QApplication::sendEvent(&button, &enter);
}

// The button rendered alone, width × 48, onto transparency.
QImage renderButton(PillButton &button, qreal dpr)
{
    button.resize(width, 48);
    return renderAt(button, dpr);
}

// Device columns, left to right, where something differs clearly from the
// fill along the rows [top, bottom) and inside the stroke.
QList<int> inkColumns(const QImage &image, const QColor &fill, qreal top, qreal bottom)
{
    const qreal dpr = image.devicePixelRatio();
    QList<int> columns;
    for (int x = int(3 * dpr); x < image.width() - int(3 * dpr); ++x) {
        for (int y = int(top * dpr); y < int(bottom * dpr); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::max({std::abs(pixel.red() - fill.red()), std::abs(pixel.green() - fill.green()),
                          std::abs(pixel.blue() - fill.blue())}) > 60) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

} // namespace

class TestPillButton : public QObject {
    Q_OBJECT

    FixedAppearance appearance;
    QTemporaryDir glyphs;

private Q_SLOTS:
    void initTestCase()
    {
        // A glyph that fills its box, so its drawn edges are where it was placed.
        QVERIFY(glyphs.isValid());
        QFile block(glyphs.filePath(QStringLiteral("block.svg")));
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.write(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
            "<rect width=\"24\" height=\"24\"/></svg>");
        Brand::setAppearance(&appearance);
    }
    void cleanupTestCase() { Brand::setAppearance(nullptr); }
    void init() { appearance.dark = false; }
    void cleanup() { Symbols::setDirectory(QString()); }

    void heightIsFixedAt48()
    {
        QWidget holder;
        auto *layout = new QVBoxLayout(&holder);
        auto *button = new PillButton(QStringLiteral("Create free account"), PillButton::Style::primary);
        layout->addWidget(button);
        holder.resize(300, 200);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QCOMPARE(button->height(), 48);
        QCOMPARE(button->sizeHint().height(), 48);
        QCOMPARE(button->minimumSizeHint().height(), 48);
        // The title fits at rest and at the least.
        const qreal tw =
            QFontMetricsF(Brand::systemFont(15, QFont::DemiBold)).horizontalAdvance(button->text());
        QVERIFY(button->minimumSizeHint().width() > tw);
        QVERIFY(button->sizeHint().width() >= button->minimumSizeHint().width());
    }

    void shapeKeepsClearOfTheBounds_data()
    {
        QTest::addColumn<PillButton::Style>("style");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("dpr");
        for (const qreal dpr : {1.0, 2.0}) {
            QTest::addRow("primary @%gx", dpr) << PillButton::Style::primary << true << dpr;
            QTest::addRow("primary disabled @%gx", dpr) << PillButton::Style::primary << false << dpr;
            QTest::addRow("outline @%gx", dpr) << PillButton::Style::outline << true << dpr;
        }
    }
    void shapeKeepsClearOfTheBounds()
    {
        QFETCH(PillButton::Style, style);
        QFETCH(bool, enabled);
        QFETCH(qreal, dpr);
        PillButton button(QStringLiteral("Sign in"), style);
        button.setEnabled(enabled);
        const QImage image = renderButton(button, dpr);
        QWidget probe;
        const QColor stroke = Brand::outline(&probe);
        const int ring = int(dpr);
        // Within a point of the bounds there is no fill: nothing at all, or the
        // outer half of the outline's stroke, which leaves the outermost device
        // pixels clear at scale 2. (The primary's shadow is not the button's
        // own drawing; it lies beneath the button, see shadowFallsBelow.)
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool outermost = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
                if (!outermost && x >= ring && y >= ring && x < image.width() - ring &&
                    y < image.height() - ring)
                    continue;
                const QColor pixel = image.pixelColor(x, y);
                const QByteArray where = QStringLiteral("(%1, %2) is %3")
                                             .arg(x)
                                             .arg(y)
                                             .arg(pixel.name(QColor::HexArgb))
                                             .toLatin1();
                // What antialiasing lets through at the corners hardly counts.
                if (pixel.alpha() <= 2)
                    continue;
                QVERIFY2(style == PillButton::Style::outline, where);
                QVERIFY2(!outermost || dpr == 1, where);
                QVERIFY2(pixel.alpha() <= 129 || dpr > 1, where);
                QVERIFY2(near(QColor(pixel.red(), pixel.green(), pixel.blue()), stroke, 8), where);
            }
        }
        // Just inside, the shape is solid.
        QCOMPARE(colourAt(image, width / 2.0, 1.5).alpha(), 255);
        QCOMPARE(colourAt(image, 1.5, 24).alpha(), 255);
    }

    void primaryGradient_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<QColor>("starting");
        QTest::addColumn<QColor>("ending");
        QTest::addColumn<qreal>("dpr");
        const QColor blue(43, 79, 216), deep(22, 44, 143), bright(74, 116, 245);
        for (const qreal dpr : {1.0, 2.0}) {
            QTest::addRow("at rest @%gx", dpr) << false << false << blend << blue << dpr;
            QTest::addRow("hovering @%gx", dpr) << false << true << bright << blue << dpr;
            QTest::addRow("pressed @%gx", dpr) << true << false << blue << deep << dpr;
            QTest::addRow("pressed while hovering @%gx", dpr) << true << true << blue << deep << dpr;
        }
    }
    void primaryGradient()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, hovering);
        QFETCH(QColor, starting);
        QFETCH(QColor, ending);
        QFETCH(qreal, dpr);
        PillButton button(QStringLiteral("Start Quellpad"), PillButton::Style::primary);
        if (hovering)
            hover(button);
        button.setDown(pressed);
        QCOMPARE(button.hovering(), hovering);
        const QImage image = renderButton(button, dpr);
        // Down a column clear of the corners and the title, every row of the
        // shape has the gradient's colour for its height.
        for (int row = int(2 * dpr); row < int(46 * dpr); ++row) {
            const qreal y = (row + 0.5) / dpr;
            QCOMPARE_COLOUR(colourAt(image, 20, y), gradientAt(starting, ending, y), 2);
        }
        savePicture(image, QStringLiteral("pill primary %1%2 @%3x")
                               .arg(pressed ? QStringLiteral("pressed") : QStringLiteral("up"),
                                    hovering ? QStringLiteral(" hovering") : QString())
                               .arg(dpr));
    }

    void shadowFallsBelow_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("byLayout");
        QTest::addColumn<qreal>("dpr");
        for (const qreal dpr : {1.0, 2.0}) {
            QTest::addRow("enabled @%gx", dpr) << true << false << dpr;
            QTest::addRow("disabled @%gx", dpr) << false << false << dpr;
            QTest::addRow("put in a layout after it was made @%gx", dpr) << true << true << dpr;
        }
    }
    void shadowFallsBelow()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, byLayout);
        QFETCH(qreal, dpr);
        QWidget holder;
        holder.resize(300, 140);
        PillButton *button = nullptr;
        if (byLayout) {
            // Made without a parent, then moved into one by the layout, as the guide's steps do.
            button = new PillButton(QStringLiteral("Start Quellpad"), PillButton::Style::primary);
            auto *layout = new QVBoxLayout(&holder);
            layout->setContentsMargins(40, 40, 40, 52);
            layout->addWidget(button);
            holder.show();
            QVERIFY(QTest::qWaitForWindowExposed(&holder));
        } else {
            button = new PillButton(QStringLiteral("Create free account"), PillButton::Style::primary,
                                    QString(), &holder);
            button->setGeometry(40, 40, 220, 48);
        }
        button->setEnabled(enabled);
        QCOMPARE(button->geometry(), QRect(40, 40, 220, 48));
        const QImage image = renderAt(holder, dpr, Qt::white);
        savePicture(image, QStringLiteral("pill shadow %1%2 @%3x")
                               .arg(enabled ? "enabled" : "disabled", byLayout ? " in a layout" : "")
                               .arg(dpr));

        // How much blue a point of the white around the button has taken.
        const auto tint = [&image](qreal x, qreal y) {
            const QColor pixel = colourAt(image, x, y);
            return pixel.blue() - pixel.red();
        };
        const qreal below = tint(150, 92), above = tint(150, 36), beside = tint(32, 64);
        if (enabled) {
            // Blue, soft, and three points lower than the shape: more below than above.
            QVERIFY2(below > 12 && below < 60, qPrintable(QString::number(below)));
            QVERIFY2(above < below / 2,
                     qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
            QVERIFY(beside > 0);
            // Beneath the button, never over it.
            QCOMPARE_COLOUR(colourAt(image, 20 + 40, 24.5 + 40), gradientAt(blend, Brand::blue(), 24.5), 2);
        } else {
            QCOMPARE(colourAt(image, 150, 92), QColor(Qt::white));
            QCOMPARE(colourAt(image, 150, 36), QColor(Qt::white));
            QCOMPARE(colourAt(image, 32, 64), QColor(Qt::white));
        }
        // Hidden with the button.
        button->hide();
        QCOMPARE(colourAt(renderAt(holder, dpr, Qt::white), 150, 92), QColor(Qt::white));
    }

    void outlineLooks_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true})
            for (const char *state : {"at rest", "hovering", "pressed"})
                QTest::addRow("%s, %s", state, dark ? "dark" : "light") << QString::fromLatin1(state) << dark;
    }
    void outlineLooks()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        appearance.dark = dark;
        PillButton button(QStringLiteral("Sign in"), PillButton::Style::outline);
        if (state == QLatin1String("hovering"))
            hover(button);
        button.setDown(state == QLatin1String("pressed"));
        QWidget probe;
        const QColor fill =
            state == QLatin1String("at rest") ? Brand::outlineFill(&probe) : Brand::outlineHover(&probe);
        const QImage image = renderButton(button, 2);
        savePicture(image, QStringLiteral("pill outline %1 %2").arg(state, dark ? "dark" : "light"));
        QCOMPARE_COLOUR(colourAt(image, 20, 24), fill, 1);
        // The stroke, one point wide, centred on the shape's edge at 1.
        QCOMPARE_COLOUR(colourAt(image, width / 2.0, 0.75), Brand::outline(&probe), 1);
        QCOMPARE_COLOUR(colourAt(image, width / 2.0, 1.25), Brand::outline(&probe), 1);
        QCOMPARE_COLOUR(colourAt(image, 0.75, 24), Brand::outline(&probe), 1);
        // The title is drawn in ink: its darkest (or lightest) pixel is ink.
        const QColor ink = Brand::ink(&probe);
        int closest = 255;
        for (int y = 30; y < 66; ++y) {
            for (int x = 120; x < 360; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                closest = std::min(closest, std::max({std::abs(pixel.red() - ink.red()),
                                                      std::abs(pixel.green() - ink.green()),
                                                      std::abs(pixel.blue() - ink.blue())}));
            }
        }
        QVERIFY2(closest <= 6, qPrintable(QString::number(closest)));
    }

    void disabledVeil_data()
    {
        QTest::addColumn<PillButton::Style>("style");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            for (const bool hovering : {false, true}) {
                const char *look = dark ? "dark" : "light";
                const char *pointer = hovering ? ", hovering" : "";
                QTest::addRow("primary%s, %s", pointer, look)
                    << PillButton::Style::primary << hovering << dark;
                QTest::addRow("outline%s, %s", pointer, look)
                    << PillButton::Style::outline << hovering << dark;
            }
        }
    }
    void disabledVeil()
    {
        QFETCH(PillButton::Style, style);
        QFETCH(bool, hovering);
        QFETCH(bool, dark);
        appearance.dark = dark;
        PillButton button(QStringLiteral("Continue"), style);
        button.setEnabled(false);
        if (hovering)
            hover(button);
        QWidget probe;
        const qreal y = 24.5;
        QColor under;
        if (style == PillButton::Style::primary) {
            under = hovering ? gradientAt(Brand::blueBright(), Brand::blue(), y)
                             : gradientAt(blend, Brand::blue(), y);
        } else {
            under = hovering ? Brand::outlineHover(&probe) : Brand::outlineFill(&probe);
        }
        const QImage image = renderButton(button, 1);
        savePicture(image, QStringLiteral("pill disabled %1%2 %3")
                               .arg(style == PillButton::Style::primary ? "primary" : "outline",
                                    hovering ? " hovering" : "", dark ? "dark" : "light"));
        // The card colour at 0.45 over what the enabled button shows, in the dark 17181D.
        QCOMPARE(Brand::card(&probe), dark ? QColor(0x17, 0x18, 0x1D) : QColor(Qt::white));
        QCOMPARE_COLOUR(colourAt(image, 20, y), composed(Brand::card(&probe), 0.45, under), 2);
    }

    void glyphAndTitlePlacement_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("drawsGlyph");
        QTest::addColumn<qreal>("dpr");
        for (const qreal dpr : {1.0, 2.0}) {
            QTest::addRow("title alone @%gx", dpr)
                << QStringLiteral("Create free account") << QString() << false << dpr;
            QTest::addRow("glyph and title @%gx", dpr)
                << QStringLiteral("Continue with Google") << QStringLiteral("block") << true << dpr;
            QTest::addRow("glyph, empty title @%gx", dpr)
                << QString() << QStringLiteral("block") << true << dpr;
            QTest::addRow("glyph that does not load @%gx", dpr)
                << QStringLiteral("Continue with Google") << QStringLiteral("missing") << false << dpr;
        }
    }
    void glyphAndTitlePlacement()
    {
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(bool, drawsGlyph);
        QFETCH(qreal, dpr);
        Symbols::setDirectory(glyphs.path());
        PillButton button(title, PillButton::Style::outline, symbol);
        button.resize(300, 48);
        QWidget probe;
        const QImage image = renderAt(button, dpr);
        const QList<int> ink = inkColumns(image, Brand::outlineFill(&probe), 12, 36);
        QVERIFY(!ink.isEmpty());

        const QFontMetricsF metrics(Brand::systemFont(15, QFont::DemiBold), &button);
        const qreal tw = metrics.horizontalAdvance(title);
        const qreal midX = 150;
        const qreal left = ink.first() / dpr;
        const qreal slack = 1.0;
        if (drawsGlyph) {
            // The glyph's left edge at midX − (tw + 30) / 2, which is midX − 15 without a title.
            const qreal glyphLeft = midX - (tw + 30) / 2;
            QVERIFY2(std::abs(left - glyphLeft) <= slack,
                     qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(glyphLeft)));
            const auto titleInk =
                std::find_if(ink.begin(), ink.end(), [&](int x) { return x / dpr > glyphLeft + 25; });
            if (title.isEmpty()) {
                QVERIFY(titleInk == ink.end());
                QVERIFY(std::abs(ink.last() / dpr - (glyphLeft + 20)) <= slack);
            } else {
                // The title 30 points to the right of the glyph's left edge.
                QVERIFY(titleInk != ink.end());
                const qreal titleLeft = *titleInk / dpr - metrics.leftBearing(title.front());
                QVERIFY2(std::abs(titleLeft - (glyphLeft + 30)) <= slack,
                         qPrintable(QStringLiteral("%1 vs %2").arg(titleLeft).arg(glyphLeft + 30)));
            }
        } else {
            // Alone, the title is centred: its left edge at midX − tw / 2.
            const qreal titleLeft = left - metrics.leftBearing(title.front());
            QVERIFY2(std::abs(titleLeft - (midX - tw / 2)) <= slack,
                     qPrintable(QStringLiteral("%1 vs %2").arg(titleLeft).arg(midX - tw / 2)));
        }
    }

    void hoverFollowsThePointer_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void hoverFollowsThePointer()
    {
        QFETCH(bool, enabled);
        QWidget holder;
        holder.resize(300, 140);
        auto *button = new PillButton(QStringLiteral("Open System Settings"), PillButton::Style::primary,
                                      QString(), &holder);
        button->setGeometry(40, 40, 220, 48);
        button->setEnabled(enabled);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        const auto pointingHand = [button] {
            // Qt shows an enabled widget's own cursor; over a disabled one the
            // button puts the hand up itself.
            if (button->isEnabled())
                return button->cursor().shape() == Qt::PointingHandCursor &&
                       !QGuiApplication::overrideCursor();
            return QGuiApplication::overrideCursor() &&
                   QGuiApplication::overrideCursor()->shape() == Qt::PointingHandCursor;
        };

        QTest::mouseMove(&holder, QPoint(10, 10));
        QTRY_VERIFY(!button->hovering());
        QTest::mouseMove(&holder, QPoint(41, 41));
        QTRY_VERIFY(button->hovering());
        QVERIFY(pointingHand());
        QTest::mouseMove(&holder, QPoint(258, 86));
        QVERIFY(button->hovering());

        // Enabling or disabling under the pointer keeps the hand, and keeps hovering.
        button->setEnabled(!enabled);
        QVERIFY(button->hovering());
        QVERIFY(pointingHand());
        button->setEnabled(enabled);
        QVERIFY(pointingHand());

        QTest::mouseMove(&holder, QPoint(150, 100));
        QTRY_VERIFY(!button->hovering());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestPillButton)
#include "tst_pillbutton.moc"
