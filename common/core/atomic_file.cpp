#include "common/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <vector>

namespace lumbrith::files {

namespace {

bool fail(const std::string& path, int code, std::string* error) {
    if (error) *error = path + ": cannot be written: " + std::strerror(code);
    return false;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool write_atomically(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty() || path.back() == '/') return fail(path, EISDIR, error);
    std::string temp = path + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return fail(path, errno, error);
    temp.assign(name.data());
    int code = 0;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && code == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR) code = errno;
        } else if (n == 0) {
            code = EIO;
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // The file is created 0600; it gets the mode an ordinary new file would.
    if (code == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) code = errno;
    }
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        return fail(path, code, error);
    }
    // The rename is made durable with the folder's own entry.
    const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // What was asked for must be there now, whole.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(path, errno, error);
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != bytes.size()) {
        if (error) *error = path + ": cannot be written: the file found afterwards is not the one written";
        return false;
    }
    return true;
}

bool read_whole(const std::string& path, std::string* bytes, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        if (error) *error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            if (error) *error = path + ": cannot be read: " + std::strerror(code);
            return false;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace lumbrith::files
