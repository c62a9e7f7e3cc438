#include "platform/linux/accountstore/SecretServiceStore.h"

#include <libsecret/secret.h>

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
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value =
        secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceText.constData(),
                                           "account", accountText.constData(), nullptr);
    if (failed(error) || !value) {
        if (value)
            secret_value_unref(value);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray data(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return data;
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError *error = nullptr;
    // False without an error only means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &error, "service", serviceText.constData(), "account",
                               accountText.constData(), nullptr);
    return !failed(error);
}

bool SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const QByteArray label = QStringLiteral("Quellpad sign-in (%1)").arg(account).toUtf8();
    SecretValue *value = secret_value_new(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error, "service",
        serviceText.constData(), "account", accountText.constData(), nullptr);
    secret_value_unref(value);
    return !failed(error) && stored;
}

} // namespace platform
