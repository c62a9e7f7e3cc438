#include "platform/linux/accountstore/SecretServiceStore.h"

#include "platform/linux/OnDemandLibrary.h"

#include <libsecret/secret.h>

#include <optional>

namespace platform {

namespace {

// libsecret's calls, from the library loaded at the first keyring access;
// null when it cannot be loaded, and then nothing is found or stored.
struct LibSecret {
    decltype(&secret_password_lookup_binary_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_store_binary_sync) store = nullptr;
    decltype(&secret_value_new) newValue = nullptr;
    decltype(&secret_value_get) valueBytes = nullptr;
    decltype(&secret_value_unref) unrefValue = nullptr;

    static const LibSecret *get()
    {
        return OnDemandLibrary::calls<LibSecret>(
            "secret-1", 0,
            [](OnDemandLibrary &library, LibSecret &calls) {
                return library.resolve("secret_password_lookup_binary_sync", calls.lookup) &&
                       library.resolve("secret_password_clear_sync", calls.clear) &&
                       library.resolve("secret_password_store_binary_sync", calls.store) &&
                       library.resolve("secret_value_new", calls.newValue) &&
                       library.resolve("secret_value_get", calls.valueBytes) &&
                       library.resolve("secret_value_unref", calls.unrefValue);
            });
    }
};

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

// Takes ownership of a GError, if any; true when there was one.
bool failed(GError *error)
{
    if (!error)
        return false;
    g_error_free(error);
    return true;
}

} // namespace

std::optional<QByteArray> SecretServiceStore::copyMatching(const QString &service, const QString &account)
{
    const LibSecret *secret = LibSecret::get();
    if (!secret)
        return std::nullopt;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret->lookup(schema(), nullptr, &error, "service", serviceText.constData(),
                                        "account", accountText.constData(), nullptr);
    if (failed(error) || !value) {
        if (value)
            secret->unrefValue(value);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = secret->valueBytes(value, &length);
    QByteArray data(bytes, static_cast<qsizetype>(length));
    secret->unrefValue(value);
    return data;
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    const LibSecret *secret = LibSecret::get();
    if (!secret)
        return false;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    // False without an error only means there was nothing to remove.
    secret->clear(schema(), nullptr, &error, "service", serviceText.constData(), "account",
                  accountText.constData(), nullptr);
    return !failed(error);
}

bool SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    const LibSecret *secret = LibSecret::get();
    if (!secret)
        return false;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const QByteArray label = QStringLiteral("Quellpad sign-in (%1)").arg(account).toUtf8();
    SecretValue *value = secret->newValue(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored =
        secret->store(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
                      "service", serviceText.constData(), "account", accountText.constData(), nullptr);
    secret->unrefValue(value);
    return !failed(error) && stored;
}

} // namespace platform
