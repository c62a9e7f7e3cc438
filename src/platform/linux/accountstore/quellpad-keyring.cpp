// quellpad-keyring: the program's way into the Secret Service. libsecret
// brings GIO, GObject, libgcrypt and a D-Bus worker thread with it, several
// megabytes that a program reading its token once at launch would keep for
// the rest of its life; in a process of its own they go with the answer.
//
//   quellpad-keyring lookup SERVICE ACCOUNT        the item's bytes on stdout
//   quellpad-keyring store SERVICE ACCOUNT LABEL   the item's bytes on stdin
//   quellpad-keyring clear SERVICE ACCOUNT
//
// Exit status: 0 done (found, stored, or removed or nothing to remove), 1 no
// such item, 2 anything else. The secret never travels in an argument, where
// any process could read it.

#include "platform/linux/WholeDescriptorIo.h"
#include "platform/linux/accountstore/KeyringHelperStatus.h"

#include <libsecret/secret.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using platform::KeyringHelperStatus;
using platform::readAll;
using platform::writeAll;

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

KeyringHelperStatus lookup(const char *service, const char *account)
{
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service,
                                                            "account", account, nullptr);
    if (failed(error)) {
        if (value)
            secret_value_unref(value);
        return KeyringHelperStatus::Failed;
    }
    if (!value)
        return KeyringHelperStatus::NoItem;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    const bool written = writeAll(STDOUT_FILENO, bytes, length);
    secret_value_unref(value);
    return written ? KeyringHelperStatus::Done : KeyringHelperStatus::Failed;
}

KeyringHelperStatus store(const char *service, const char *account, const char *label)
{
    std::string data;
    if (!readAll(STDIN_FILENO, data))
        return KeyringHelperStatus::Failed;
    SecretValue *value = secret_value_new(data.data(), gssize(data.size()), "text/plain");
    GError *error = nullptr;
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label, value, nullptr, &error,
                                          "service", service, "account", account, nullptr);
    secret_value_unref(value);
    return !failed(error) && stored ? KeyringHelperStatus::Done : KeyringHelperStatus::Failed;
}

KeyringHelperStatus clear(const char *service, const char *account)
{
    GError *error = nullptr;
    // False without an error only means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account", account, nullptr);
    return failed(error) ? KeyringHelperStatus::Failed : KeyringHelperStatus::Done;
}

KeyringHelperStatus run(int argc, char *argv[])
{
    if (argc < 4)
        return KeyringHelperStatus::Failed;
    const char *operation = argv[1];
    const char *service = argv[2];
    const char *account = argv[3];
    if (std::strcmp(operation, "lookup") == 0 && argc == 4)
        return lookup(service, account);
    if (std::strcmp(operation, "store") == 0 && argc == 5)
        return store(service, account, argv[4]);
    if (std::strcmp(operation, "clear") == 0 && argc == 4)
        return clear(service, account);
    return KeyringHelperStatus::Failed;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nobody is left to take the answer once the program is gone; a keyring
    // prompt it was waiting on must not outlive it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    return int(run(argc, argv));
}
