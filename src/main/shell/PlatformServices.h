#pragma once

// The platform services the program talks to, borrowed from whoever created
// them: the build's own backend at program entry, fakes in tests.

#include "platform/accountstore.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/loginitem.h"
#include "platform/memory.h"
#include "platform/web.h"

#include <memory>

struct PlatformServices {
    platform::InputControl *input = nullptr;
    platform::ShadeLevel *shadeLevel = nullptr;
    platform::Desktop *desktop = nullptr;
    platform::SessionEvents *sessionEvents = nullptr;
    platform::SecretStore *secretStore = nullptr;
    platform::WebAuthentication *webAuthentication = nullptr;
    platform::LoginItem *loginItem = nullptr;
    platform::Files *files = nullptr;
    // None: nothing of the files' pages is given back.
    platform::ResidentFilePages *filePages = nullptr;
};

// Owns one of each service of the build's backend.
class PlatformBackend {
public:
    PlatformBackend();
    ~PlatformBackend();
    PlatformServices services() const;
    // The guide's colours follow it; the delegate does not need it.
    platform::Appearance *appearance() const { return appearance_.get(); }

private:
    std::unique_ptr<platform::InputControl> input_;
    std::unique_ptr<platform::ShadeLevel> shadeLevel_;
    std::unique_ptr<platform::Desktop> desktop_;
    std::unique_ptr<platform::SessionEvents> sessionEvents_;
    std::unique_ptr<platform::SecretStore> secretStore_;
    std::unique_ptr<platform::WebAuthentication> webAuthentication_;
    std::unique_ptr<platform::LoginItem> loginItem_;
    std::unique_ptr<platform::Files> files_;
    std::unique_ptr<platform::Appearance> appearance_;
    std::unique_ptr<platform::ResidentFilePages> filePages_;
};
