#pragma once

// Hands a received callback URL to the sign-in session waiting for it: the
// most recently started one whose callback scheme matches. With none waiting
// the URL is dropped.

#include <QUrl>

#include <vector>

namespace platform {

class BrowserAuthenticationSession;

class CallbackDispatcher {
public:
    void add(BrowserAuthenticationSession *session);
    void remove(BrowserAuthenticationSession *session);
    // True when a session took the URL.
    bool dispatch(const QUrl &callback);

private:
    std::vector<BrowserAuthenticationSession *> waiting_; // oldest first
};

} // namespace platform
