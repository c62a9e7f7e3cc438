// A program that holds input through the evdev tap as Quellpad does, for the
// tests that stop or kill it or run it as another user: it says "trusted"
// or "untrusted" (the trust query), then "held" once the tap is enabled, or
// "refused" and the failure's number; and, when its tap is disabled under
// it, "freed" (the watchdog gave input back) or "disabled", then "enabled"
// once the callback has asked for the tap again, as a callback that does not
// look would.

#include "platform/linux/input/evdev/EvdevInputControl.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

platform::EvdevInputControl *control = nullptr;
platform::EventTap *heldTap = nullptr;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

platform::InputEvent *holdInput(platform::TapProxy *, std::uint32_t type, platform::InputEvent *event, void *)
{
    if (type == platform::TapDisabledByTimeout && heldTap) {
        say(control->tapWasFreed(*heldTap) ? "freed" : "disabled");
        control->tapEnable(*heldTap, true);
        say("enabled");
        return event;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::EvdevInputControl input;
    control = &input;
    say(input.isProcessTrusted() ? "trusted" : "untrusted");
    auto tap = input.tapCreate(&holdInput, nullptr);
    if (!tap) {
        std::printf("refused %d\n", static_cast<int>(input.tapFailure()));
        std::fflush(stdout);
        return 1;
    }
    heldTap = tap.get();
    auto source = input.createRunLoopSource(*tap);
    input.addToMainRunLoop(*source);
    input.tapEnable(*tap, true);
    say("held");
    return app.exec();
}
