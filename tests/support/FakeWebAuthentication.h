/*
 * Stands in for the browser sign-in, with the test playing the user. createSession gives the
 * caller ownership of a Session and keeps a bare pointer in live, through which the test reaches
 * it. The test ends it with redirect, cancel or finish, and the stored completion carries the
 * result back. Sessions refer back to their factory, so it must outlive them.
 */
#pragma once

// A browser session driven by the test: it records the address it was given
// and ends when the test says so.

#include "platform/web.h"

#include <QList>
#include <QUrl>

#include <memory>

class FakeWebAuthentication : public platform::WebAuthentication {
public:
    class Session : public platform::WebAuthenticationSession {
    public:
        Session(FakeWebAuthentication &owner, QUrl address, QString callbackScheme, Completion completion)
            : url(std::move(address)), scheme(std::move(callbackScheme)), owner_(owner),
              completion_(std::move(completion))
        {
        }
        // Leaves live without a dangling pointer; an unfinished session goes without running its
        // completion.
        ~Session() override { owner_.live.removeOne(this); }

        bool start() override
        {
            started = true;
            return true;
        }
        void cancel() override
        {
            finish(std::nullopt,
                   platform::PlatformError{QString::fromLatin1(platform::webAuthenticationErrorDomain),
                                           platform::webAuthenticationCanceledLogin,
                                           QStringLiteral("The sign-in was cancelled in Quellpad.")});
        }
        // As the real session: the completion runs once at most.
        void finish(std::optional<QUrl> callback, std::optional<platform::PlatformError> error)
        {
            if (finished)
                return;
            // Set before the completion runs, so a cancel made from inside it returns at once.
            finished = true;
            completion_(std::move(callback), std::move(error));
        }
        // The callback is not compared with scheme, so a test can deliver any address.
        void redirect(const QString &callback) { finish(QUrl(callback), std::nullopt); }

        const QUrl url;
        const QString scheme;
        bool started = false;
        bool finished = false;

    private:
        FakeWebAuthentication &owner_;
        Completion completion_;
    };

    std::unique_ptr<platform::WebAuthenticationSession> createSession(const QUrl &url,
                                                                      const QString &callbackScheme,
                                                                      QWidget *anchor,
                                                                      Session::Completion completion) override
    {
        lastAnchor = anchor;
        auto session = std::make_unique<Session>(*this, url, callbackScheme, std::move(completion));
        live.append(session.get());
        ++created;
        return session;
    }

    // The sessions their owner still holds, oldest first.
    QList<Session *> live;
    // Does not drop when sessions go: two made and one destroyed leave created at 2, live with 1.
    int created = 0;
    QWidget *lastAnchor = nullptr;
};
