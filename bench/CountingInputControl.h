/*
 * Wraps another input control and passes each call on to it with the same arguments and result.
 * The one exception is shieldPictures(), which puts a counting layer around the object it gets
 * back. Those layers write their counts straight into the shared `shown` table, so this control
 * has to outlive the picture objects it hands out.
 */
#pragma once

// The program's input control with one addition: it counts, per shield,
// how often a kept picture is put in a place that showed another one, so
// the benchmark sees what a key redraws where the window system keeps the
// pictures (no paint events happen there at all).

#include "platform/input.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class CountingInputControl final : public platform::InputControl {
public:
    // Only a reference is kept, so `real` must outlive this object.
    explicit CountingInputControl(platform::InputControl &real) : real_(real) {}

    // Pictures changed in a place of each shield since the last reset.
    QHash<const QWidget *, int> shown;
    // Clears the totals but not what each layer remembers as showing, so the first change after a
    // reset still counts.
    void reset() { shown.clear(); }

    std::unique_ptr<platform::EventTap> tapCreate(platform::TapCallback callback, void *userInfo) override
    {
        return real_.tapCreate(callback, userInfo);
    }
    platform::TapFailure tapFailure() const override { return real_.tapFailure(); }
    void tapEnable(platform::EventTap &tap, bool enable) override { real_.tapEnable(tap, enable); }
    std::unique_ptr<platform::TapSource> createRunLoopSource(platform::EventTap &tap) override
    {
        return real_.createRunLoopSource(tap);
    }
    void addToMainRunLoop(platform::TapSource &source) override { real_.addToMainRunLoop(source); }
    void removeFromMainRunLoop(platform::TapSource &source) override { real_.removeFromMainRunLoop(source); }
    void invalidate(platform::EventTap &tap) override { real_.invalidate(tap); }
    std::uint32_t openHIDSystem() override { return real_.openHIDSystem(); }
    void getCapsLockState(std::uint32_t connection, bool *on) override
    {
        real_.getCapsLockState(connection, on);
    }
    void setCapsLockState(std::uint32_t connection, bool on) override
    {
        real_.setCapsLockState(connection, on);
    }
    bool isProcessTrusted() override { return real_.isProcessTrusted(); }
    bool isProcessTrustedWithPrompt() override { return real_.isProcessTrustedWithPrompt(); }
    void associateMouseAndCursorPosition(bool associated) override
    {
        real_.associateMouseAndCursorPosition(associated);
    }
    void hideCursor() override { real_.hideCursor(); }
    void unhideCursor() override { real_.unhideCursor(); }
    void setShieldingLevel(QWidget &window) override { real_.setShieldingLevel(window); }
    bool isShielding(const QWidget &window) override { return real_.isShielding(window); }
    std::unique_ptr<platform::ShieldPictures> shieldPictures(QWidget &window) override
    {
        auto pictures = real_.shieldPictures(window);
        // Null is passed on, so the caller gets the same answer as from the real control.
        if (!pictures)
            return nullptr;
        return std::make_unique<Counted>(std::move(pictures), &window, shown);
    }

private:
    class Counted final : public platform::ShieldPictures {
    public:
        Counted(std::unique_ptr<platform::ShieldPictures> real, const QWidget *shield,
                QHash<const QWidget *, int> &shown)
            : real_(std::move(real)), shield_(shield), shown_(shown)
        {
        }
        // The real object's number is returned unchanged; show() compares these numbers, not
        // pixels.
        int keep(const QImage &picture) override { return real_->keep(picture); }
        void show(int place, const QPoint &at, int picture) override
        {
            // The first picture in a place is not a change, nor is the same one shown again, even
            // at another point. Pictures 3, 3, 5 in place 0 add one.
            if (showing_.contains(place) && showing_.value(place) != picture)
                ++shown_[shield_];
            // Must follow the comparison, which needs the previous picture.
            showing_.insert(place, picture);
            real_->show(place, at, picture);
        }

    private:
        std::unique_ptr<platform::ShieldPictures> real_;
        // Serves only as a key and is never dereferenced.
        const QWidget *shield_;
        QHash<const QWidget *, int> &shown_;
        // Place to the picture number last shown there; starts empty for each new layer.
        QHash<int, int> showing_;
    };

    platform::InputControl &real_;
};
