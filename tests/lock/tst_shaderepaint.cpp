// A key that changes the progress repaints the letter boxes that turn lit
// or dim and nothing else, and what that repaint leaves on screen is
// exactly the picture a full repaint draws.

#include "main/lock/ShadeView.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

namespace {

// Notes the region of every paint the shade gets.
class PaintRegions : public QObject {
public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

QImage full(QSize size, int matched, qreal ratio)
{
    ShadeView view;
    view.resize(size);
    view.setMatched(matched);
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    view.render(&image);
    return image;
}

} // namespace

class TestShadeRepaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void partialRepaintDrawsTheFullPicture_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<qreal>("ratio");
        for (qreal ratio : {1.0, 2.0}) {
            QTest::addRow("0 to 1 @%gx", ratio) << 0 << 1 << ratio;
            QTest::addRow("3 to 4 @%gx", ratio) << 3 << 4 << ratio;
            QTest::addRow("4 to 0 @%gx", ratio) << 4 << 0 << ratio;
            QTest::addRow("2 to 1 @%gx", ratio) << 2 << 1 << ratio;
        }
    }
    void partialRepaintDrawsTheFullPicture()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(qreal, ratio);
        const QSize size(1280, 800);
        ShadeView view;
        view.resize(size);
        view.setMatched(from);
        QImage screen(size * ratio, QImage::Format_RGB32);
        screen.setDevicePixelRatio(ratio);
        view.render(&screen);
        const QRect changed = view.boxesChangedBetween(from, to);
        view.setMatched(to);
        // Only the part the key changed is drawn again, over what was there.
        // (Rendering a region starts at the offset given: it goes where it is.)
        view.render(&screen, changed.topLeft(), QRegion(changed));
        QCOMPARE(screen, full(size, to, ratio));
    }

    // The boxes are drawn once and then copied: a copy made for one
    // fraction of a device pixel is never shown at another, where drawing
    // anew gives other pixels.
    void boxesDrawnAfreshWhereThePixelGridShifts_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("1x, moved by one") << 1.0 << QPoint(1, 1);
        QTest::newRow("1.5x, half a device pixel") << 1.5 << QPoint(1, 1);
        QTest::newRow("2x, whole device pixels") << 2.0 << QPoint(3, 1);
    }
    void boxesDrawnAfreshWhereThePixelGridShifts()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPoint, offset);
        const QSize size(801, 601);
        const auto drawn = [&](ShadeView &view) {
            QImage image((size + QSize(4, 4)) * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            view.render(&image, offset);
            return image;
        };
        for (int matched : {0, 2}) {
            ShadeView used;
            used.resize(size);
            used.setMatched(matched);
            // Its boxes are kept as drawn at the origin first.
            QImage atOrigin(size * ratio, QImage::Format_RGB32);
            atOrigin.setDevicePixelRatio(ratio);
            used.render(&atOrigin);
            ShadeView fresh;
            fresh.resize(size);
            fresh.setMatched(matched);
            QCOMPARE(drawn(used), drawn(fresh));
        }
    }

    void keyRepaintsOnlyTheBoxesItChanges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("boxes");
        QTest::newRow("first letter") << 0 << 1 << 1;
        QTest::newRow("a wrong key after two") << 2 << 0 << 2;
        QTest::newRow("the whole word") << 0 << 4 << 4;
    }
    void keyRepaintsOnlyTheBoxesItChanges()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, boxes);
        ShadeView view;
        view.resize(1280, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setMatched(from);
        PaintRegions paints;
        view.installEventFilter(&paints);
        QTest::qWait(50);
        paints.regions.clear();

        view.setMatched(to);
        QTRY_VERIFY(!paints.regions.isEmpty());
        const QRect painted = paints.regions.constFirst().boundingRect();
        QVERIFY2(view.letterRow().contains(painted), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(painted.x())
                                                                    .arg(painted.y())
                                                                    .arg(painted.width())
                                                                    .arg(painted.height())));
        // The changed ones of the four 60-point boxes 12 apart, from the first.
        QVERIFY(painted.width() <= boxes * 60 + (boxes - 1) * 12 + 4);
        QVERIFY(painted.width() >= boxes * 60);
        QVERIFY(painted.height() <= 60 + 4);
        QCOMPARE(painted.left(), view.letterRow().left());
    }
};

QTEST_MAIN(TestShadeRepaint)
#include "tst_shaderepaint.moc"
