/*
 * Creates the platform services through their factories and lends them out as raw pointers, valid
 * only while the backend lives.
 */
#include "main/shell/PlatformServices.h"

PlatformBackend::PlatformBackend()
    : input_(platform::createInputControl()), shadeLevel_(platform::createShadeLevel()),
      desktop_(platform::createDesktop()), sessionEvents_(platform::createSessionEvents()),
      secretStore_(platform::createSecretStore()), webAuthentication_(platform::createWebAuthentication()),
      loginItem_(platform::createLoginItem()), files_(platform::createFiles()),
      appearance_(platform::createAppearance()), filePages_(platform::createResidentFilePages())
{
}

// The services are destroyed in reverse order of declaration: filePages_ first, input_ last.
PlatformBackend::~PlatformBackend() = default;

PlatformServices PlatformBackend::services() const
{
    // Filled by position, so the order here must match the fields of PlatformServices.
    return {input_.get(),         shadeLevel_.get(),  desktop_.get(),
            sessionEvents_.get(), secretStore_.get(), webAuthentication_.get(),
            loginItem_.get(),     files_.get(),       filePages_.get()};
}
