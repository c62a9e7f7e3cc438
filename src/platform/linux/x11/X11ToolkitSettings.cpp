/*
 * Puts one variable into the environment ahead of Qt's X11 connection and takes it out afterwards,
 * remembering in a flag whether it was set here.
 */
#include "platform/linux/x11/X11ToolkitSettings.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

namespace {

constexpr char noSharedImages[] = "QT_XCB_NO_MITSHM";

} // namespace

void X11ToolkitSettings::apply()
{
    if (qEnvironmentVariableIsSet(noSharedImages))
        return;
    set_ = qputenv(noSharedImages, QByteArrayLiteral("1"));
}

void X11ToolkitSettings::withdraw()
{
    if (set_)
        qunsetenv(noSharedImages);
    set_ = false;
}

} // namespace platform
