#include "main/account/Keychain.h"

#include "platform/accountstore.h"

#include <QStringDecoder>

namespace Keychain {

Query query(const QString &account)
{
    return {QStringLiteral(QUELLPAD_APP_ID), account};
}

std::optional<QString> read(platform::SecretStore &store, const QString &account)
{
    const Query item = query(account);
    const std::optional<QByteArray> data = store.copyMatching(item.service, item.account);
    if (!data)
        return std::nullopt;
    // Strict decoding: the token comes back byte for byte or not at all.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool save(platform::SecretStore &store, const QString &value, const QString &account)
{
    const Query item = query(account);
    // An absent item is the normal case, so the outcome of the removal says nothing.
    store.remove(item.service, item.account);
    return store.add(item.service, item.account, value.toUtf8());
}

} // namespace Keychain
