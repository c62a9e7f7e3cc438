#pragma once

// A system library the program loads when it first needs it rather than at
// start: libsecret and GIO bring a dozen libraries with them that neither
// the launch nor most of a session uses. Each user keeps one instance for
// the program's life: the library is never unloaded, since GIO leaves
// threads running in its code.

#include <QLibrary>
#include <QString>

namespace platform {

class OnDemandLibrary {
public:
    OnDemandLibrary(const char *name, int majorVersion) : library_(QString::fromLatin1(name), majorVersion) {}

    bool load() { return library_.isLoaded() || library_.load(); }

    // Points function at the library's symbol; false when it has none. The
    // pointer's type comes from the library's own header.
    template <typename Function> bool resolve(const char *symbol, Function *&function)
    {
        function = reinterpret_cast<Function *>(library_.resolve(symbol));
        return function != nullptr;
    }

private:
    QLibrary library_;
};

} // namespace platform
