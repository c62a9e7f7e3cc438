/*
 * Coming to the front, either as a program or with one window, adds a word to a list the test
 * owns, so its order can be checked against whatever else the test logs there.
 */
#pragma once

// A desktop that only notes when the program was brought to the front.

#include "platform/desktop.h"

#include <QStringList>

class RecordingDesktop : public platform::Desktop {
public:
    explicit RecordingDesktop(QStringList &log) : log_(log) {}

    std::unique_ptr<platform::RunningApplication> frontmostApplication() override { return nullptr; }
    void activate(platform::RunningApplication &) override {}
    void activateIgnoringOtherApps() override { log_.append(QStringLiteral("activate")); }
    bool openUrl(const QUrl &) override { return false; }
    void whenStatusItemCanShow(std::function<void()> ready) override { ready(); }
    void bringToFront(QWidget &) override { log_.append(QStringLiteral("bringToFront")); }
    void askForInputPermission() override {}

private:
    // Held by reference: the list must outlive this object.
    QStringList &log_;
};
