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

// Letter box i of "kelp" on a shade of that size: 60 square, their left
// edges 72 apart from 138 left of the centre, the top 10 below it.
QRect box(QSize size, int i)
{
    return QRect(size.width() / 2 - 138 + 72 * i, size.height() / 2 + 10, 60, 60);
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestShadeRepaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyRepaintsOnlyTheBoxesItChanges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<qreal>("ratio");
        for (qreal ratio : {1.0, 2.0}) {
            QTest::addRow("first letter @%gx", ratio) << 0 << 1 << ratio;
            QTest::addRow("last letter @%gx", ratio) << 3 << 4 << ratio;
            QTest::addRow("a wrong key after two @%gx", ratio) << 2 << 0 << ratio;
            QTest::addRow("one letter back @%gx", ratio) << 2 << 1 << ratio;
            QTest::addRow("the whole word at once @%gx", ratio) << 0 << 4 << ratio;
            QTest::addRow("the whole word undone @%gx", ratio) << 4 << 0 << ratio;
        }
    }
    void keyRepaintsOnlyTheBoxesItChanges()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(qreal, ratio);
        const QSize size(1280, 800);
        ShadeView view;
        view.resize(size);
        view.setMatched(from);
        PaintRegions paints;
        view.installEventFilter(&paints);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The first paint is the whole shade; what comes after it is the key's.
        QTRY_VERIFY(!paints.regions.isEmpty());
        paints.regions.clear();

        view.setMatched(to);
        QTRY_VERIFY(!paints.regions.isEmpty());
        const QRegion painted = paints.regions.constFirst();
        QRect changed;
        for (int i = 0; i < 4; ++i) {
            const bool changes = i >= std::min(from, to) && i < std::max(from, to);
            if (changes) {
                QVERIFY2(painted.contains(box(size, i)),
                         qPrintable(QStringLiteral("box %1 not repainted").arg(i)));
                changed = changed.united(box(size, i));
            } else {
                QVERIFY2(!painted.intersects(box(size, i).adjusted(3, 3, -3, -3)),
                         qPrintable(QStringLiteral("box %1 repainted").arg(i)));
            }
        }
        // The boxes' antialiased edges, and nothing of the texts around them.
        QVERIFY2(changed.adjusted(-3, -3, 3, 3).contains(painted.boundingRect()),
                 qPrintable(text(painted.boundingRect())));

        // Drawn again over what was there, the key's region leaves on screen
        // the picture a full paint draws. (Rendering a region starts at the
        // offset given: it goes where it is.)
        QImage screen = full(size, from, ratio);
        view.render(&screen, painted.boundingRect().topLeft(), painted);
        QCOMPARE(screen, full(size, to, ratio));
    }
};

QTEST_MAIN(TestShadeRepaint)
#include "tst_shaderepaint.moc"
