#include "fuzz/fuzz_support.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace lumbrith::fuzz {

const std::string& scratch_dir() {
    // Never destroyed: the folder is removed at exit, after static destructors may have run.
    static const std::string& dir = *new std::string([] {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("lumbrith-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch_dir(), ignored);
        });
        return d.string();
    }());
    return dir;
}

std::string write_scratch(const std::string& name, std::string_view bytes) {
    const std::string path = scratch_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    require(static_cast<bool>(out), "cannot write a scratch file", path);
    return path;
}

bool names_file_and_line(const std::string& message, const std::string& path) {
    if (message.compare(0, path.size() + 1, path + ":") != 0) return false;
    std::size_t i = path.size() + 1;
    const std::size_t digits = i;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
    if (i == digits || message[digits] == '0') return false;
    return message.compare(i, 2, ": ") == 0;
}

}  // namespace lumbrith::fuzz
