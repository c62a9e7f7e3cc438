// quellpad-bench: the program on the user's path, beside a minimal X11 lock,
// the floor and Debian's screen lockers on the same X server. Prints one
// line a figure, timings as min / median / max, each against its goal as
// PASS or MISS, with the host's load average when it was printed. Needs
// DISPLAY and a private session bus that starts no services of its own
// (scripts/bench.sh runs it on Xvfb with 1, 2, 4 and 8 monitors).
//
//   quellpad-bench [--only=memory,lock,keys,start] [--rounds=N]
//
// memory  a fresh start's memory idle and through its first cleaning, and
//         its wake-ups
// lock    click -> input taken, click -> black, unlock -> input free
// keys    a key -> its box lit, and CPU per key
// start   exec -> tray icon, and idle memory, against the bare tray app

#include "Figures.h"
#include "ProcessStats.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QList<QByteArray> groups = {"memory", "lock", "keys", "start"};
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--only="))
            groups = argument.mid(7).split(',');
        else if (argument.startsWith("--rounds="))
            rounds = std::max(1, argument.mid(9).toInt());
    }

    ScreenWatch watch;
    Typist typist;
    if (!watch.isUsable() || !typist.isUsable()) {
        std::fprintf(stderr, "quellpad-bench: needs an X server with XTEST and 32-bit pixels (DISPLAY)\n");
        return 1;
    }
    Report report(watch.monitorCount());
    std::printf("%s, load average %.2f at the start\n", report.monitorsText().c_str(),
                processstats::loadAverage());
    std::fflush(stdout);
    Session session;
    if (!session.start())
        return 1;
    // The pointer where a person's would be, away from the boxes.
    typist.moveTo(40, 40);
    typist.sync();

    Bench bench{session, watch, typist, report, rounds};
    if (groups.contains("memory"))
        memoryFigures(bench);
    if (!session.programRunning() && !session.startProgram()) {
        std::printf("the program's icon did not register: %s\n", session.programLog().constData());
        return 1;
    }
    if (groups.contains("lock"))
        lockFigures(bench);
    if (groups.contains("keys"))
        keyFigures(bench);
    if (groups.contains("start"))
        startFigures(bench);
    session.stopProgram();
    std::printf("overall, %s: %s\n", report.monitorsText().c_str(), report.allPassed() ? "PASS" : "MISS");
    return 0;
}
