// quellpad-input-access: run as root through pkexec when the user allows
// Quellpad input access. Takes nothing from its caller (no argument, no
// environment, no input): it writes Quellpad's own udev rule, and nothing
// else, then has udev apply it to the input devices present.

#include "helpers/quellpad-input-access/InputAccessRule.h"
#include "platform/linux/helperprocess/WholeDescriptorIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "quellpad-input-access: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// Runs udevadm with these arguments, in an empty environment.
bool udevadm(const char *const *arguments)
{
    const char *program = nullptr;
    for (const char *candidate : {"/usr/bin/udevadm", "/bin/udevadm", "/sbin/udevadm", "/usr/sbin/udevadm"}) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (!program)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        char *argv[8] = {const_cast<char *>(program)};
        for (int i = 0; arguments[i] && i < 6; ++i)
            argv[i + 1] = const_cast<char *>(arguments[i]);
        char *environment[] = {const_cast<char *>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
        ::execve(program, argv, environment);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **)
{
    if (argc > 1) {
        std::fprintf(stderr, "quellpad-input-access: takes no arguments\n");
        return 2;
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "quellpad-input-access: must run as root (through pkexec)\n");
        return 1;
    }
    ::umask(022);
    const std::string directory = platform::inputAccessRulesDirectory;
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
        return fail(directory.c_str());

    // Written aside and renamed into place: udev never reads half a rule.
    std::string temporary = directory + "/." + platform::inputAccessRuleName + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(temporary.c_str());
    const bool written =
        ::fchmod(fd, 0644) == 0 &&
        platform::writeAll(fd, platform::inputAccessRule, sizeof platform::inputAccessRule - 1) &&
        ::fsync(fd) == 0;
    ::close(fd);
    const std::string rule = directory + '/' + platform::inputAccessRuleName;
    if (!written || ::rename(temporary.c_str(), rule.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return fail(rule.c_str());
    }

    // Applied to the devices present now; udev applies it to later ones by
    // itself. The session's access follows as soon as udev is done.
    const char *reload[] = {"control", "--reload", nullptr};
    const char *trigger[] = {"trigger", "--subsystem-match=input", "--action=change", nullptr};
    const char *settle[] = {"settle", "--timeout=10", nullptr};
    if (!udevadm(reload) || !udevadm(trigger)) {
        std::fprintf(stderr, "quellpad-input-access: udevadm failed\n");
        return 1;
    }
    udevadm(settle);
    return 0;
}
