// quellpad-handoff-probe: stands in for a second Quellpad process in tests.
//   quellpad-handoff-probe ARGS...   hands ARGS over as program entry does;
//                                    exit 0 when that took them, 1 when not
//   quellpad-handoff-probe --serve   tries to own the hand-off; prints
//                                    "listening" (then serves until killed)
//                                    or "refused" and exits 1

#include "platform/linux/CallbackHandoffServer.h"
#include "platform/web.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication application(argc, argv);
        platform::CallbackHandoffServer server;
        const bool listening = server.listen();
        std::puts(listening ? "listening" : "refused");
        std::fflush(stdout);
        return listening ? application.exec() : 1;
    }
    // As program entry does it: before any application object exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return platform::deliverCallbackToRunningInstance(arguments) ? 0 : 1;
}
