#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QScreen;
class QWidget;

// Shade windows made while nothing is cleaned, one per screen: created on the
// window system, sized to their screen and not shown, so that a start of
// cleaning only has to map them. Each holds no image until it is shown.
class ReadyShades final : public QObject {
    Q_OBJECT

public:
    // make builds the window for a screen, native and sized to it, unshown.
    explicit ReadyShades(std::function<QWidget *(QScreen *)> make, QObject *parent = nullptr);
    // Those still held go with the holder.
    ~ReadyShades() override;

    // One ready window for every screen: those of screens that went or
    // changed their geometry are dropped, missing ones made.
    void prepare();
    // The window made for screen, now the caller's; nullptr when none fits
    // (the screen is new, or changed since).
    QWidget *take(QScreen *screen);
    // Drops every window held.
    void clear();
    qsizetype count() const { return shades_.size(); }

private:
    static bool fits(const QWidget &shade, const QScreen *screen);

    std::function<QWidget *(QScreen *)> make_;
    QList<QPointer<QWidget>> shades_;
};
