// quellpad-bench-pair: two lock programs that speak the lock probe's lines
// (LineLock.h), timed in turn on one X server: from the request to input
// taken, and to every monitor black, as another client sees it
// (ScreenWatch.h). For telling whether something on the way into cleaning is
// worth what it costs: build the lock probe with and without it, and run
//
//   quellpad-bench-pair ROUNDS PROBE_A PROBE_B
//
// on an X server with the monitors wanted (as scripts/bench.sh sets them
// up) and a session bus of its own. Each round locks and unlocks both, in
// an order that changes every round; a process's first cleaning is
// reported apart from the later ones.

#include "LineLock.h"
#include "Samples.h"
#include "ScreenWatch.h"
#include "Typist.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

struct Figures {
    std::optional<ScreenWatch::Timing> first;
    Samples grabbed, painted;
};

void print(const QString &program, const Figures &figures)
{
    std::printf("%s\n  first cleaning: input taken %.2f ms\n", qPrintable(program),
                figures.first->grabbedMs.value_or(-1));
    std::printf("  later (min / median / max, ms): input taken %s (%zu), black %s (%zu)\n",
                figures.grabbed.spread().c_str(), figures.grabbed.size(), figures.painted.spread().c_str(),
                figures.painted.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int rounds = arguments.size() == 4 ? arguments[1].toInt() : 0;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: quellpad-bench-pair ROUNDS PROBE_A PROBE_B\n");
        return 2;
    }
    const QString programs[2] = {arguments[2], arguments[3]};
    ScreenWatch watch;
    Typist typist;
    if (!watch.isUsable() || !typist.isUsable()) {
        std::fprintf(stderr, "no X server this can watch and type on\n");
        return 1;
    }
    // A panel shows the programs' status items, as on a desktop: without one
    // a program opens its guide a few seconds after it starts.
    QProcess panel;
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.start(QStringLiteral(QUELLPAD_SNI_WATCHER), {});
    if (waitForLineStartingWith(panel, "ready", 20000).isEmpty()) {
        std::fprintf(stderr, "the stand-in panel did not start\n");
        return 1;
    }
    LineLock locks[2];
    for (int i = 0; i < 2; ++i) {
        if (!locks[i].start(programs[i], {QStringLiteral("--idle")})) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(programs[i]));
            return 1;
        }
    }

    Figures figures[2];
    for (int round = 0; round <= rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int i = round % 2 ? 1 - turn : turn;
            // Both idle for a moment, as between two cleanings.
            if (!watch.waitUntilClear()) {
                std::fprintf(stderr, "round %d: the screen was not clear\n", round);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // One of the two is watched a round, in turn: reading the pixels
            // holds up the grab. A first cleaning (round 0) is timed to input.
            const auto watched = round % 2 ? ScreenWatch::Watch::black : ScreenWatch::Watch::input;
            const ScreenWatch::Timing timing = watch.time([&] { return locks[i].requestLock(); }, watched);
            if (!locks[i].waitForLocked() || !(timing.grabbedMs || timing.blackMs)) {
                std::fprintf(stderr, "round %d: %s did not lock\n", round, qPrintable(programs[i]));
                return 1;
            }
            if (!figures[i].first)
                figures[i].first = timing;
            else if (timing.grabbedMs)
                figures[i].grabbed.add(*timing.grabbedMs);
            else
                figures[i].painted.add(*timing.blackMs);
            // The shades painted, as a person would see them, before the word.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            typist.type("kelp");
            typist.sync();
        }
    }
    watch.waitUntilClear();
    for (int i = 0; i < 2; ++i)
        print(programs[i], figures[i]);
    panel.kill();
    panel.waitForFinished(5000);
    return 0;
}
