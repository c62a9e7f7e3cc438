// quellpad-helperprobe: finds the backend's helper programs as the program
// does, from wherever the test put this probe (the bin/ folder of an
// install, a portable folder). Prints one line per name given: the path
// found, or "-" for none.
//
//   quellpad-helperprobe <helper name>...

#include "platform/linux/helperprocess/HelperProgram.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    for (int i = 1; i < argc; ++i) {
        // No build tree to fall back on: only what lies around the probe counts.
        const QString found = platform::findHelperProgram(QString::fromLocal8Bit(argv[i]), {});
        std::printf("%s\n", found.isEmpty() ? "-" : qPrintable(found));
    }
    return 0;
}
