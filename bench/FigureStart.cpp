// exec -> tray icon registered, and idle memory, the program against a bare
// Qt tray app that links the same Qt modules (bare-tray.cpp), started in
// turn: from the moment each is exec'd until the panel hears of its item;
// then, a while later, USS and PSS summed over it and every helper process
// it has.

#include "Figures.h"
#include "ProcessStats.h"
#include "support/ChildProcess.h"

namespace {

constexpr int idleAfterIconMs = 2000;

struct Starts {
    Samples ms, ussMiB, pssMiB;
    int failures = 0;
};

void readIdle(pid_t pid, Starts &out)
{
    sleepMs(idleAfterIconMs);
    if (const auto tree = processstats::memoryOfTree(pid)) {
        out.ussMiB.add(tree->memory.ussKiB / 1024.0);
        out.pssMiB.add(tree->memory.pssKiB / 1024.0);
    }
}

} // namespace

void startFigures(Bench &bench)
{
    Report &report = bench.report;
    Session &session = bench.session;
    Starts program, bare;
    for (int round = 0; round < bench.rounds; ++round) {
        if (session.startProgram() && session.lastStartMs()) {
            program.ms.add(*session.lastStartMs());
            readIdle(session.programPid(), program);
        } else {
            ++program.failures;
        }
        session.stopProgram();

        QProcess app;
        if (const auto ms = session.startAndTimeOther(app, QStringLiteral(QUELLPAD_BARE_TRAY))) {
            bare.ms.add(*ms);
            readIdle(pid_t(app.processId()), bare);
        } else {
            ++bare.failures;
        }
        stopProcess(app);
    }
    const bool complete = program.failures == 0 && bare.failures == 0;
    const std::string missing =
        complete ? std::string()
                 : format(" (%d and %d starts without an icon)", program.failures, bare.failures);
    report.figure("start-tray",
                  format("exec -> tray icon registered (ms, min / median / max of %zu)", program.ms.size()),
                  format("quellpad %s, bare Qt tray app %s, %s%s", program.ms.spread(1).c_str(),
                         bare.ms.spread(1).c_str(), ratioText(program.ms.median(), bare.ms.median()).c_str(),
                         missing.c_str()),
                  "<= 1.2x the bare app", complete && program.ms.median() <= 1.2 * bare.ms.median());
    report.figure("idle-memory",
                  format("memory idle %d s after the icon, summed over the program and its helpers (MiB, "
                         "min / median / max of %zu)",
                         idleAfterIconMs / 1000, program.pssMiB.size()),
                  format("PSS quellpad %s, bare Qt tray app %s, %s; USS quellpad %s, bare %s, %s",
                         program.pssMiB.spread(1).c_str(), bare.pssMiB.spread(1).c_str(),
                         ratioText(program.pssMiB.median(), bare.pssMiB.median()).c_str(),
                         program.ussMiB.spread(1).c_str(), bare.ussMiB.spread(1).c_str(),
                         ratioText(program.ussMiB.median(), bare.ussMiB.median()).c_str()),
                  "PSS <= 1.2x the bare app",
                  complete && !bare.pssMiB.empty() && program.pssMiB.median() <= 1.2 * bare.pssMiB.median());
    // The figures after this one find the program running.
    session.startProgram();
}
