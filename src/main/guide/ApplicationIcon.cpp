#include "main/guide/ApplicationIcon.h"

// The resources of a static library are linked in only when asked for. At
// file scope: the macro declares the initialiser in the enclosing namespace.
static void initGuideIconResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(onboarding);
        return true;
    }();
    (void)done;
}

QIcon applicationIcon()
{
    initGuideIconResources();
    return QIcon(QStringLiteral(":/guide/app-icon.svg"));
}
