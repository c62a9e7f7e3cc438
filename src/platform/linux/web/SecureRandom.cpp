#include "platform/web.h"

#include <QRandomGenerator>

#include <cerrno>
#include <sys/random.h>

namespace platform {

QByteArray secureRandomBytes(int count)
{
    if (count <= 0)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (n > 0) {
            filled += n;
        } else if (n < 0 && errno != EINTR) {
            // A kernel without getrandom: Qt's system generator reads
            // /dev/urandom, which is just as good.
            QRandomGenerator::system()->generate(bytes.begin() + filled, bytes.end());
            break;
        }
    }
    return bytes;
}

} // namespace platform
