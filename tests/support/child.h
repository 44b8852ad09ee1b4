// Child processes for the fault tests: a program or a piece of the test run in
// a process of its own under a file-size limit, as another user, or killed
// part way.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lumbrith::testing {

struct ChildLimits {
    // RLIMIT_FSIZE in bytes; 0 = none. SIGXFSZ is ignored, so a write past the
    // limit fails with EFBIG (as on a full disk) instead of killing the child.
    long file_size = 0;
    // Run as this user (a test run as root cannot be stopped by file modes);
    // -1 = as the test.
    int uid = -1;
    std::string folder;  // working folder; empty = the test's
};

struct ChildOutcome {
    bool exited = false;  // ended by exit(), with `status`
    int status = -1;
    int signal = 0;   // the signal that ended it otherwise
    std::string err;  // what it wrote to standard error
};

inline void enter_limits(const ChildLimits& limits) {
    if (!limits.folder.empty() && ::chdir(limits.folder.c_str()) != 0) ::_exit(121);
    if (limits.file_size > 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(122);
    }
    if (limits.uid >= 0 &&
        (::setgid(static_cast<gid_t>(limits.uid)) != 0 || ::setuid(static_cast<uid_t>(limits.uid)) != 0))
        ::_exit(123);
}

// The child's standard error goes into a pipe (a file would fall under the
// child's own file-size limit) and is read by wait_child().
inline int& child_err_fd(pid_t pid) {
    static std::map<pid_t, int> fds;
    return fds[pid];
}

// Forks; the child's standard error is the write end of a pipe.
inline pid_t fork_with_err_pipe() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        return 0;
    }
    ::close(fds[1]);
    child_err_fd(pid) = fds[0];
    return pid;
}

inline ChildOutcome wait_child(pid_t pid) {
    ChildOutcome o;
    const int fd = child_err_fd(pid);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        o.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.exited = WIFEXITED(status);
    o.status = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return o;
}

// Starts `program` with `args`; collect it with wait_child().
inline pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                           const ChildLimits& limits) {
    const pid_t pid = fork_with_err_pipe();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    enter_limits(limits);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

inline ChildOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                                const ChildLimits& limits = {}) {
    return wait_child(start_program(program, args, limits));
}

// Starts `body` in a forked child and returns at once; end it with kill() and
// collect it with wait_child(pid). The body's return value is the exit status;
// it reports its message through `message`, which reaches the outcome's `err`.
inline pid_t start_in_child(const std::function<int(std::string& message)>& body, const ChildLimits& limits = {}) {
    const pid_t pid = fork_with_err_pipe();
    if (pid == 0) {
        enter_limits(limits);
        std::string message;
        const int status = body(message);
        (void)!::write(2, message.data(), message.size());
        ::_exit(status);
    }
    return pid;
}

// Runs `body` in a forked child to its end (see start_in_child()).
inline ChildOutcome run_in_child(const std::function<int(std::string& message)>& body, const ChildLimits& limits = {}) {
    return wait_child(start_in_child(body, limits));
}

// The uid of an unprivileged user for tests run as root, else -1 (the test
// itself is unprivileged).
inline int unprivileged_uid() {
    if (::geteuid() != 0) return -1;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? static_cast<int>(nobody->pw_uid) : 65534;
}

}  // namespace lumbrith::testing
