#pragma once

#include <QString>

namespace platform {

// One of the backend's helper programs: found beside the program (a build
// tree's program, a portable folder), else where an install puts the
// helpers (libexec/quellpad/ of the program's own prefix), else (tests, the
// benchmark) as the build tree made it. Empty when none is there.
QString findHelperProgram(const QString &name, const QString &builtPath);

// Where an install puts the helper of this name, seen from the running
// program: it need not be there.
QString installedHelperProgram(const QString &name);

} // namespace platform
