#include "main/guide/ApplicationIcon.h"

#include <QIconEngine>
#include <QPainter>

#include <utility>

// The resources of a static library are linked in only when asked for. At
// file scope: the macro declares the initialiser in the enclosing namespace.
static void initGuideIconResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(onboarding);
        return true;
    }();
    (void)done;
}

namespace {

// The icon is drawn from SVG, which Qt reads through a plugin of its own.
// Made at launch as every window's icon, it would load that plugin and
// parse the file before the status item shows, for windows that may never
// open: the file is read when a window first asks for a picture.
class DeferredSvgIconEngine final : public QIconEngine {
public:
    explicit DeferredSvgIconEngine(QString fileName) : fileName_(std::move(fileName)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The file is built into the program: asking whether there is an icon
    // need not read it.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredSvgIconEngine"); }
    QIconEngine *clone() const override { return new DeferredSvgIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!loaded_) {
            initGuideIconResources();
            icon_ = QIcon(fileName_);
            loaded_ = true;
        }
        return icon_;
    }

    QString fileName_;
    QIcon icon_;
    bool loaded_ = false;
};

} // namespace

QIcon applicationIcon()
{
    return QIcon(new DeferredSvgIconEngine(QStringLiteral(":/guide/app-icon.svg")));
}
