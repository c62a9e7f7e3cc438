#pragma once

// A system library the program loads when it first needs it rather than at
// start: GIO brings several libraries with it that neither the launch nor
// most of a session uses. It is never unloaded, since GIO leaves threads
// running in its code.

#include <QLibrary>
#include <QString>

#include <optional>

namespace platform {

class OnDemandLibrary {
public:
    // The user's table of calls, filled by resolveAll(library, calls) at the
    // first use and kept from then on; null when the library or one of the
    // calls is missing.
    template <typename Calls, typename ResolveAll>
    static const Calls *calls(const char *name, int majorVersion, ResolveAll resolveAll)
    {
        static const std::optional<Calls> loaded = [&]() -> std::optional<Calls> {
            OnDemandLibrary library(name, majorVersion);
            Calls table;
            if (library.library_.load() && resolveAll(library, table))
                return table;
            return std::nullopt;
        }();
        return loaded ? &*loaded : nullptr;
    }

    // Points function at the library's symbol; false when it has none. The
    // pointer's type comes from the library's own header.
    template <typename Function> bool resolve(const char *symbol, Function *&function)
    {
        function = reinterpret_cast<Function *>(library_.resolve(symbol));
        return function != nullptr;
    }

private:
    OnDemandLibrary(const char *name, int majorVersion) : library_(QString::fromLatin1(name), majorVersion) {}

    QLibrary library_;
};

} // namespace platform
