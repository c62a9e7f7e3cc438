/*
 * Keeps bare pointers to waiting sessions it does not own, so a session has to take itself off the
 * list before it dies, as its destructor does.
 */
#include "platform/linux/web/CallbackDispatcher.h"

#include "platform/linux/web/BrowserAuthenticationSession.h"

#include <algorithm>

namespace platform {

void CallbackDispatcher::add(BrowserAuthenticationSession *session)
{
    // Keeps a session listed once; adding it again makes it the newest.
    remove(session);
    waiting_.push_back(session);
}

void CallbackDispatcher::remove(BrowserAuthenticationSession *session)
{
    std::erase(waiting_, session);
}

bool CallbackDispatcher::dispatch(const QUrl &callback)
{
    const auto found = std::find_if(waiting_.rbegin(), waiting_.rend(), [&](BrowserAuthenticationSession *s) {
        return callback.scheme().compare(s->callbackScheme(), Qt::CaseInsensitive) == 0;
    });
    if (found == waiting_.rend())
        return false;
    // deliver() removes the session and may destroy it through its completion.
    (*found)->deliver(callback);
    return true;
}

} // namespace platform
