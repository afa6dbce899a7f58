// Child programs: running one and waiting for it, and handing the process over
// to another. Programs are taken from the current directory only (never
// searched along PATH) and started straight from their argument vector, never
// through a shell. Standard output is flushed first in both cases, so that what
// the user sees comes in the same order on a console, a pipe or a file.

#include "platform.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// "./name": a name without a directory is looked up nowhere but here.
std::string local_path(const char* program)
{
    return std::string("./") + program;
}

// The status of a finished child: the exit code of a normal end, the signal
// in the upper byte (always above 255) for an abnormal one.
int16_t status_of(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return static_cast<int16_t>(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return static_cast<int16_t>(WTERMSIG(waitStatus) << 8);
    return static_cast<int16_t>(0x7f00);
}

// With SIGCHLD ignored (which a process inherits from whoever started it) or
// SA_NOCLDWAIT set by a caller, the system reaps children itself and waitpid
// finds none: a child that ran would look like one that could not start. For
// the lifetime of this guard children are kept for waitpid; the caller's
// disposition is put back afterwards. A handler of the caller's own that
// lets children be waited for is left in place.
class ChildrenKept {
public:
    ChildrenKept()
    {
        if (sigaction(SIGCHLD, nullptr, &previous_) != 0)
            return;
        if (previous_.sa_handler != SIG_IGN && (previous_.sa_flags & SA_NOCLDWAIT) == 0)
            return;
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        changed_ = sigaction(SIGCHLD, &standard, nullptr) == 0;
    }
    ~ChildrenKept()
    {
        if (changed_)
            sigaction(SIGCHLD, &previous_, nullptr);
    }
    ChildrenKept(const ChildrenKept&) = delete;
    ChildrenKept& operator=(const ChildrenKept&) = delete;

private:
    struct sigaction previous_ {};
    bool changed_ = false;
};

}  // namespace

// posix_spawn reports a failed exec as its own result, so a program that is
// missing, not executable or not a program gives -1 and is never mistaken for
// a child that ran and failed.
namespace {

int16_t run_with(const char* program, const char* const* argv, char* const* env)
{
    std::fflush(stdout);
    std::string path = local_path(program);
    ChildrenKept kept;
    pid_t pid;
    int error = posix_spawn(&pid, path.c_str(), nullptr, nullptr,
                            const_cast<char* const*>(argv), env);
    if (error != 0) {
        errno = error;
        return -1;
    }
    int waitStatus;
    while (waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status_of(waitStatus);
}

}  // namespace

int16_t platform_run(const char* program, const char* const* argv)
{
    return run_with(program, argv, environ);
}

// The child's environment is the program's own with the lock's variable
// set; the descriptor is inheritable for the time of the run only.
int16_t platform_run_locked(const char* program, const char* const* argv, const PlatformLock& lock)
{
    if (lock.fd < 0)
        return run_with(program, argv, environ);
    std::string prefix = std::string(PLATFORM_LOCK_VARIABLE) + "=";
    std::string own = prefix + std::to_string(lock.fd);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0)
            env.push_back(*e);
    env.push_back(own.data());
    env.push_back(nullptr);
    int flags = fcntl(lock.fd, F_GETFD);
    if (flags >= 0)
        fcntl(lock.fd, F_SETFD, flags & ~FD_CLOEXEC);
    int16_t status = run_with(program, argv, env.data());
    int saved = errno;
    if (flags >= 0)
        fcntl(lock.fd, F_SETFD, flags);
    errno = saved;
    return status;
}

// The DOS order of program extensions. The errno left behind is that of the
// most telling failure: a candidate that exists but cannot run wins over the
// ones that are not there.
void platform_replace(const char* program, const char* const* argv)
{
    static const char* const extensions[] = {"", ".com", ".exe", ".bat"};
    std::fflush(stdout);
    int telling = ENOENT;
    for (const char* extension : extensions) {
        std::string path = local_path(program) + extension;
        execv(path.c_str(), const_cast<char* const*>(argv));
        if (errno != ENOENT && telling == ENOENT)
            telling = errno;
    }
    errno = telling;
}

const char* platform_error_text()
{
    return std::strerror(errno);
}
