// The guide's palette and fonts: hex values to colours, the light and dark
// values chosen by the stated appearance or else by the palette, the change
// notification, and the rounded font with its fallback.

#include "GuideRender.h"
#include "main/guide/Brand.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks colours and fonts from Brand against literal expected values. The table pairs each colour
// getter with a light and a dark hex value, and lightAndDark() runs every entry under four
// conditions, turning the expected value into a colour with Brand::fromHex(), which hexValues()
// checks by itself. The appearance that decides between light and dark is state shared through
// Brand::setAppearance(): a test that needs one installs its own local object, and cleanup() takes
// it out again. The font test depends on which families the run has installed.
struct NamedColour {
    const char *name;
    QColor (*colour)(const QWidget *);
    std::uint32_t light;
    std::uint32_t dark;
};

// The three blues take no widget, so captureless lambdas adapt them to the pointer type of the
// other getters; their two values are equal because they do not follow the appearance.
const NamedColour colours[] = {
    {"blue", [](const QWidget *) { return Brand::blue(); }, 0x2B4FD8, 0x2B4FD8},
    {"blueDeep", [](const QWidget *) { return Brand::blueDeep(); }, 0x162C8F, 0x162C8F},
    {"blueBright", [](const QWidget *) { return Brand::blueBright(); }, 0x4A74F5, 0x4A74F5},
    {"card", Brand::card, 0xFFFFFF, 0x17181D},
    {"ink", Brand::ink, 0x14161C, 0xF3F4F7},
    {"muted", Brand::muted, 0x6B7080, 0x9A9FAD},
    {"outline", Brand::outline, 0xD9DCE5, 0x343742},
    {"outlineFill", Brand::outlineFill, 0xFFFFFF, 0x202229},
    {"outlineHover", Brand::outlineHover, 0xF4F6FB, 0x282B33},
    {"link", Brand::link, 0x2B4FD8, 0x7C9BFF},
};

QPalette paletteWithWindow(const QColor &window)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

} // namespace

class TestBrand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every data row too, so no later row or test reads through a pointer to an
    // appearance that lived on a finished test's stack.
    void cleanup() { Brand::setAppearance(nullptr); }

    void hexValues_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("2B4FD8") << 0x2B4FD8u << 43 << 79 << 216;
        // Bits above the low 24 must be ignored: this gives the same 43, 79, 216 as the row
        // before, from the bytes 2B, 4F and D8.
        QTest::newRow("top byte set") << 0xFF2B4FD8u << 43 << 79 << 216;
        QTest::newRow("white") << 0x00FFFFFFu << 255 << 255 << 255;
        QTest::newRow("only the top byte") << 0xFF000000u << 0 << 0 << 0;
    }
    void hexValues()
    {
        QFETCH(uint, value);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const QColor colour = Brand::fromHex(value);
        // Checked apart from the channels, since redF() and its siblings convert an HSV colour,
        // for example, and would hide a wrong spec.
        QCOMPARE(colour.spec(), QColor::Rgb);
        // Each channel is its byte over 255, exactly; the alpha is always 1.
        QCOMPARE(colour.redF(), float(red / 255.0));
        QCOMPARE(colour.greenF(), float(green / 255.0));
        QCOMPARE(colour.blueF(), float(blue / 255.0));
        QCOMPARE(colour.alphaF(), 1.0f);
        // No appearance is stated here and the widget is null, so the first, light value is
        // expected. Picking the second, 0, would give black and fail every row except the one
        // whose colour is black anyway.
        QCOMPARE(Brand::dynamic(value, 0, nullptr), colour);
    }

    void lightAndDark_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("decidedBy");
        QTest::addColumn<bool>("dark");
        // Ten colours under four conditions make 40 rows; a row carries the index into the table,
        // so its name and its values come from the same entry.
        for (int i = 0; i < int(std::size(colours)); ++i) {
            for (const auto &[decidedBy, dark] : {std::pair{"stated", false}, std::pair{"stated", true},
                                                  std::pair{"palette", false}, std::pair{"palette", true}}) {
                const QByteArray row =
                    QByteArray(colours[i].name) + ", " + decidedBy + (dark ? " dark" : " light");
                QTest::newRow(row.constData()) << i << QString::fromLatin1(decidedBy) << dark;
            }
        }
    }
    void lightAndDark()
    {
        QFETCH(int, index);
        QFETCH(QString, decidedBy);
        QFETCH(bool, dark);
        const NamedColour &named = colours[index];
        FixedAppearance appearance;
        QWidget widget;
        if (decidedBy == QLatin1String("stated")) {
            // A stated preference wins over a palette that says the opposite.
            appearance.dark = dark;
            widget.setPalette(paletteWithWindow(dark ? Qt::white : QColor(0x20, 0x20, 0x20)));
        } else {
            // No stated preference: the lightness of the palette's window colour decides.
            widget.setPalette(paletteWithWindow(dark ? QColor(0x2A, 0x2A, 0x2E) : QColor(0xEF, 0xEF, 0xEF)));
        }
        // Installed in the palette rows as well, where its dark member stays as constructed; that
        // state has to count as no preference, or the palette would not be asked.
        Brand::setAppearance(&appearance);
        QCOMPARE(Brand::isDark(&widget), dark);
        QCOMPARE(named.colour(&widget), Brand::fromHex(dark ? named.dark : named.light));
    }

    void changeOfStatedAppearanceIsAnnounced()
    {
        FixedAppearance appearance;
        Brand::setAppearance(&appearance);
        // The spy starts after setAppearance(), so the count of 1 covers only what set() brings
        // about.
        QSignalSpy changed(Brand::notifier(), SIGNAL(changed()));
        appearance.set(true);
        QCOMPARE(changed.count(), 1);
        QWidget widget;
        QCOMPARE(Brand::card(&widget), Brand::fromHex(0x17181D));
    }

    void roundedFont()
    {
        // Being set is enough, even to an empty value.
        const bool noRoundedFont = qEnvironmentVariableIsSet("QUELLPAD_EXPECT_NO_ROUNDED_FONT");
        const QStringList families = QFontDatabase::families();
        const bool anyRounded = std::any_of(families.begin(), families.end(), [](const QString &family) {
            return family == QLatin1String("Quicksand") ||
                   family.contains(QLatin1String("Rounded"), Qt::CaseInsensitive);
        });
        // The run is the one it claims to be: with the rounded family, or without any.
        QCOMPARE(anyRounded, !noRoundedFont);

        // QFontInfo tells the font that was matched, not the one requested, so a fallback shows up
        // in family().
        const QFontInfo rounded(Brand::rounded(22, QFont::Bold));
        const QFontInfo system(Brand::systemFont(22, QFont::Bold));
        QCOMPARE(rounded.pixelSize(), 22);
        QVERIFY(rounded.bold());
        if (noRoundedFont) {
            QCOMPARE(rounded.family(), system.family());
        } else {
            QCOMPARE(rounded.family(), QStringLiteral("Quicksand"));
            QVERIFY(system.family() != rounded.family());
        }
        // Sizes are points of the design, one a device independent pixel.
        QCOMPARE(system.pixelSize(), 22);
        QCOMPARE(QFontInfo(Brand::systemFont(15, QFont::DemiBold)).pixelSize(), 15);
    }
};

QTEST_MAIN(TestBrand)
#include "tst_brand.moc"
