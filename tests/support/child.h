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

#include <fstream>
#include <functional>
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
    int signal = 0;       // the signal that ended it otherwise
    std::string err;      // what it wrote to standard error
};

inline void enter_limits(const ChildLimits& limits) {
    if (!limits.folder.empty() && ::chdir(limits.folder.c_str()) != 0) ::_exit(121);
    if (limits.file_size > 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(122);
    }
    if (limits.uid >= 0 && (::setgid(static_cast<gid_t>(limits.uid)) != 0 ||
                            ::setuid(static_cast<uid_t>(limits.uid)) != 0))
        ::_exit(123);
}

inline ChildOutcome wait_child(pid_t pid, const std::string& err_file) {
    ChildOutcome o;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    o.exited = WIFEXITED(status);
    o.status = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    o.err = text.str();
    ::unlink(err_file.c_str());
    return o;
}

inline std::string child_err_file() {
    static int n = 0;
    return "/tmp/lumbrith_child_err_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

// Starts `program` with `args`; its standard error goes to `err_file`.
inline pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                           const ChildLimits& limits, const std::string& err_file) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) ::dup2(fd, 2);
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
    const std::string err = child_err_file();
    return wait_child(start_program(program, args, limits, err), err);
}

// Runs `body` in a forked child; its return value is the exit status. The body
// reports its message through `message`, which reaches the outcome's `err`.
inline ChildOutcome run_in_child(const std::function<int(std::string& message)>& body,
                                 const ChildLimits& limits = {}) {
    const std::string err = child_err_file();
    const pid_t pid = ::fork();
    if (pid == 0) {
        enter_limits(limits);
        std::string message;
        const int status = body(message);
        std::ofstream(err) << message;
        ::_exit(status);
    }
    return wait_child(pid, err);
}

// The uid of an unprivileged user for tests run as root, else -1 (the test
// itself is unprivileged).
inline int unprivileged_uid() {
    if (::geteuid() != 0) return -1;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? static_cast<int>(nobody->pw_uid) : 65534;
}

}  // namespace lumbrith::testing

namespace lumbrith::testing {

// Starts `body` in a forked child and returns at once; end it with kill() and
// collect it with wait_child(pid, err_file).
inline pid_t start_in_child(const std::function<int(std::string& message)>& body, const std::string& err_file,
                            const ChildLimits& limits = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        enter_limits(limits);
        std::string message;
        const int status = body(message);
        std::ofstream(err_file) << message;
        ::_exit(status);
    }
    return pid;
}

}  // namespace lumbrith::testing
