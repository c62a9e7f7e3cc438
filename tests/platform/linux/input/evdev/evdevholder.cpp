// A program that holds input through the evdev control as Quellpad does, for
// the tests that stop or kill it or run it as another user: it says
// "trusted" or "untrusted" (the permission query), then "held" once input is
// held, or "refused" and the failure's number; and, when its hold is
// switched off under it, "freed" (the watchdog gave input back) or
// "disabled", then "enabled" once the handler has asked for input again, as
// a handler that does not look would.

#include "platform/linux/input/evdev/EvdevInputControl.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

platform::InputHold *heldInput = nullptr;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

platform::EventFate handleInput(std::uint32_t type, platform::InputEvent &)
{
    if (type == platform::HoldSwitchedOff && heldInput) {
        say(heldInput->wasFreed() ? "freed" : "disabled");
        heldInput->takeAgain();
        say("enabled");
        return platform::EventFate::pass;
    }
    return platform::EventFate::swallow;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::EvdevInputControl input;
    say(input.hasInputPermission() ? "trusted" : "untrusted");
    auto hold = input.holdInput(&handleInput);
    if (!hold) {
        std::printf("refused %d\n", static_cast<int>(input.holdFailure()));
        std::fflush(stdout);
        return 1;
    }
    heldInput = hold.get();
    say("held");
    return app.exec();
}
