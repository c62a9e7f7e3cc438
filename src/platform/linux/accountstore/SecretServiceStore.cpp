#include "platform/linux/accountstore/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <functional>
#include <string>

namespace platform {

namespace {

// Named after the application, so that the keyring's own tools show whose
// items these are.
const SecretSchema *schema()
{
    static const SecretSchema quellpadSchema = {
        QUELLPAD_APP_ID,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &quellpadSchema;
}

// Where every keyring call runs and reports, kept for the whole run: a call
// given up on may still report there while a later call runs it.
GMainContext *keyringContext()
{
    static GMainContext *const context = g_main_context_new();
    return context;
}

// One call as its callback sees it. A call whose wait has ended without it
// is left to the callback, which then frees it.
struct PendingCall {
    GAsyncResult *result = nullptr;
    bool givenUp = false;
};

void callFinished(GObject *, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<PendingCall *>(data);
    if (call->givenUp) {
        delete call;
        return;
    }
    call->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean deadlinePassed(gpointer late)
{
    *static_cast<bool *>(late) = true;
    return G_SOURCE_REMOVE;
}

using StartCall = std::function<void(GCancellable *, GAsyncReadyCallback, gpointer)>;

// Starts one asynchronous GLib call on the keyring's context and runs that
// context alone until the call reports or the deadline (monotonic time, in
// microseconds) has passed; Qt's events wait meanwhile, so nothing of the
// program runs inside the wait. A call that has not reported by then is
// cancelled. The result, or null when the call did not report in time.
GAsyncResult *callBounded(const StartCall &start, gint64 deadline)
{
    GMainContext *context = keyringContext();
    g_main_context_push_thread_default(context);
    GCancellable *cancellable = g_cancellable_new();
    auto *call = new PendingCall;
    start(cancellable, callFinished, call);

    bool late = false;
    const gint64 left = std::max<gint64>(0, deadline - g_get_monotonic_time());
    GSource *timer = g_timeout_source_new(guint((left + 999) / 1000));
    g_source_set_callback(timer, deadlinePassed, &late, nullptr);
    g_source_attach(timer, context);
    while (!call->result && !late)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);

    if (!call->result) {
        // A cancelled call reports in the context's next turns, without
        // waiting on the service; what it leaves reports during a later call.
        g_cancellable_cancel(cancellable);
        while (!call->result && g_main_context_iteration(context, FALSE)) {
        }
    }
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);

    GAsyncResult *result = call->result;
    if (result)
        delete call;
    else
        call->givenUp = true;
    return result;
}

// The session bus libsecret talks over, opened before it is and held for
// the run, so that libsecret finds this connection and not one of its own
// making: GIO's shared connection ends the whole process when the bus goes
// away, where losing the keyring should only mean that no token is found.
// Null when there is no bus to reach in time, or the one held is gone;
// else the connection held, still owned here.
GDBusConnection *sessionBusReady(gint64 deadline)
{
    static GDBusConnection *held = nullptr;
    GAsyncResult *result =
        callBounded([](GCancellable *cancellable, GAsyncReadyCallback finished,
                       gpointer call) { g_bus_get(G_BUS_TYPE_SESSION, cancellable, finished, call); },
                    deadline);
    if (!result)
        return nullptr;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_finish(result, &error);
    g_object_unref(result);
    if (!bus) {
        g_error_free(error);
        return nullptr;
    }
    if (g_dbus_connection_is_closed(bus)) {
        // The bus went away: libsecret's service on it and this hold are
        // let go, so that a later call reaches a bus that has come back.
        secret_service_disconnect();
        g_object_unref(bus);
        if (held)
            g_object_unref(held);
        held = nullptr;
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (bus == held) {
        g_object_unref(bus);
    } else {
        if (held)
            g_object_unref(held);
        held = bus;
    }
    return held;
}

// Who owns the Secret Service's name now; empty when nobody does or the bus
// did not say in time.
std::string secretServiceOwner(GDBusConnection *bus, gint64 deadline)
{
    GAsyncResult *result = callBounded(
        [bus](GCancellable *cancellable, GAsyncReadyCallback finished, gpointer call) {
            g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetNameOwner",
                                   g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(s)"),
                                   G_DBUS_CALL_FLAGS_NONE, -1, cancellable, finished, call);
        },
        deadline);
    if (!result)
        return {};
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(bus, result, &error);
    g_object_unref(result);
    if (!reply) {
        g_error_free(error);
        return {};
    }
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string name = owner ? owner : "";
    g_variant_unref(reply);
    return name;
}

// One of libsecret's calls, all within bound.
GAsyncResult *keyringCall(const StartCall &start, std::chrono::milliseconds bound)
{
    const gint64 deadline =
        g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(bound).count();
    GDBusConnection *bus = sessionBusReady(deadline);
    if (!bus)
        return nullptr;
    // libsecret keeps the service it opened, and the session it opened with
    // it, for the whole run: a keyring daemon that was restarted since knows
    // neither, and every call would fail until the program is restarted.
    // The service is let go when another process owns its name now.
    static std::string knownOwner;
    const std::string owner = secretServiceOwner(bus, deadline);
    if (!knownOwner.empty() && owner != knownOwner)
        secret_service_disconnect();
    knownOwner = owner;
    return callBounded(start, deadline);
}

// Takes ownership of a GError, if any; true when there was one.
bool failed(GError *error)
{
    if (!error)
        return false;
    g_error_free(error);
    return true;
}

} // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds bound) : bound_(bound)
{
}

std::optional<QByteArray> SecretServiceStore::copyMatching(const QString &service, const QString &account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GAsyncResult *result = keyringCall(
        [&](GCancellable *cancellable, GAsyncReadyCallback finished, gpointer call) {
            secret_password_lookup(schema(), cancellable, finished, call, "service", serviceText.constData(),
                                   "account", accountText.constData(), nullptr);
        },
        bound_);
    if (!result)
        return std::nullopt;
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_finish(result, &error);
    g_object_unref(result);
    if (failed(error) || !value) {
        if (value)
            secret_value_unref(value);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    // An empty item reads back as an empty array, never as a null one.
    if (data.isNull())
        data = QByteArray("");
    return data;
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GAsyncResult *result = keyringCall(
        [&](GCancellable *cancellable, GAsyncReadyCallback finished, gpointer call) {
            secret_password_clear(schema(), cancellable, finished, call, "service", serviceText.constData(),
                                  "account", accountText.constData(), nullptr);
        },
        bound_);
    if (!result)
        return false;
    GError *error = nullptr;
    // False without an error only means there was nothing to remove.
    secret_password_clear_finish(result, &error);
    g_object_unref(result);
    return !failed(error);
}

bool SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const QByteArray label = QStringLiteral("Quellpad sign-in (%1)").arg(account).toUtf8();
    SecretValue *value = secret_value_new(data.constData(), gssize(data.size()), "text/plain");
    GAsyncResult *result = keyringCall(
        [&](GCancellable *cancellable, GAsyncReadyCallback finished, gpointer call) {
            secret_password_store_binary(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                         cancellable, finished, call, "service", serviceText.constData(),
                                         "account", accountText.constData(), nullptr);
        },
        bound_);
    secret_value_unref(value);
    if (!result)
        return false;
    GError *error = nullptr;
    const gboolean stored = secret_password_store_finish(result, &error);
    g_object_unref(result);
    return !failed(error) && stored;
}

} // namespace platform
