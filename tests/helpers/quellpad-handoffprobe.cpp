// quellpad-handoffprobe: stands in for a second Quellpad process in tests.
//   quellpad-handoffprobe ARGS...    starts as program entry does: exit 0
//                                    when ARGS were a callback handed on,
//                                    2 when another instance runs (it was
//                                    asked to show itself), 1 when this
//                                    process would be the running instance
//   quellpad-handoffprobe --serve [--exhaust MS]
//                                    tries to own the hand-off; prints
//                                    "listening" (then serves until killed,
//                                    printing "received URL" for each
//                                    callback) or "refused" and exits 1.
//                                    With --exhaust it then holds every free
//                                    file descriptor for MS milliseconds,
//                                    printing "exhausted" and "released".

#include "platform/linux/web/CallbackHandoffServer.h"
#include "platform/web.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Opens /dev/null until the process may open nothing more.
std::vector<int> takeEveryDescriptor()
{
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    return taken;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication application(argc, argv);
        platform::CallbackHandoffServer server;
        const bool listening = server.listen();
        say(listening ? "listening" : "refused");
        if (!listening)
            return 1;
        QObject::connect(&server, &platform::CallbackHandoffServer::callbackReceived,
                         [](const QUrl &url) { say("received " + url.toEncoded()); });
        if (argc == 4 && std::strcmp(argv[2], "--exhaust") == 0) {
            // Everything set up before the descriptors go: a sanitizer's
            // first look at a type needs a descriptor of its own.
            auto taken = std::make_shared<std::vector<int>>();
            QTimer::singleShot(std::atoi(argv[3]), &application, [taken] {
                for (int fd : *taken)
                    ::close(fd);
                say("released");
            });
            *taken = takeEveryDescriptor();
            say("exhausted");
        }
        return application.exec();
    }
    // As program entry does it: before any application object exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    switch (platform::deliverCallbackToRunningInstance(arguments)) {
    case platform::InstanceRole::CallbackHandedOn:
        return 0;
    case platform::InstanceRole::AlreadyRunning:
        return 2;
    case platform::InstanceRole::Running:
        return 1;
    }
    return 1;
}
