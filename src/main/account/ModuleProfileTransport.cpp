// The program's transport: the HTTP client is in the network module, loaded
// by the first request and kept loaded from then on.

#include "main/account/ProfileTransport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace {

using MakeTransport = ProfileTransport *(*)();

// Beside the program (a build, a copy with its helpers), where an install
// puts it, then where this build made it.
QStringList moduleCandidates()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/" QUELLPAD_NETWORK_MODULE_NAME),
            programDir +
                QStringLiteral("/" QUELLPAD_NETWORK_MODULE_INSTALLED "/" QUELLPAD_NETWORK_MODULE_NAME),
            QStringLiteral(QUELLPAD_NETWORK_MODULE_BUILD_PATH)};
}

struct LoadedModule {
    MakeTransport make = nullptr;
    QString failure;
};

const LoadedModule &loadedModule()
{
    static const LoadedModule module = [] {
        LoadedModule loaded;
        QString reason = QStringLiteral("it is not installed");
        for (const QString &path : moduleCandidates()) {
            if (!QFileInfo::exists(path))
                continue;
            // Never unloaded: the transports it makes live in its code.
            auto *library = new QLibrary(path);
            if (auto make =
                    reinterpret_cast<MakeTransport>(library->resolve("quellpadMakeProfileTransport"))) {
                loaded.make = make;
                return loaded;
            }
            reason = library->errorString();
            delete library;
        }
        loaded.failure = QStringLiteral("Quellpad could not load its network module: %1.").arg(reason);
        return loaded;
    }();
    return module;
}

// Ends every request with the reason the module is missing.
class UnavailableProfileTransport final : public ProfileTransport {
public:
    explicit UnavailableProfileTransport(QString failure) : failure_(std::move(failure)) {}

    void send(const QUrl &, const QString &, const ProfileRequest::Limits &,
              ProfileRequest::Completion completion) override
    {
        QTimer::singleShot(
            0, &context_,
            [failure = failure_, completion = std::move(completion)] {
                completion(AccountError::message(failure));
            });
    }

private:
    QString failure_;
    QObject context_;
};

} // namespace

std::unique_ptr<ProfileTransport> makeProfileTransport()
{
    const LoadedModule &module = loadedModule();
    if (module.make)
        return std::unique_ptr<ProfileTransport>(module.make());
    return std::make_unique<UnavailableProfileTransport>(module.failure);
}
