#pragma once

#include <QString>

namespace platform {

// One of the backend's helper programs: found beside the program, else
// (tests, the benchmark) as the build tree made it. Empty when neither is
// there.
QString findHelperProgram(const QString &name, const QString &builtPath);

} // namespace platform
