// Helpers shared by the fuzz harnesses: a scratch folder per process for the
// readers that take a path, and a check that stops the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace lumbrith::fuzz {

// A folder of this process for the files a harness writes; under /dev/shm when
// it exists, so that the many small writes stay in memory.
const std::string& scratch_dir();

// Writes `bytes` to `name` in the scratch folder and returns its path.
std::string write_scratch(const std::string& name, std::string_view bytes);

// Aborts the run (libFuzzer keeps the input) when `ok` is false.
inline void require(bool ok, const char* what, const std::string& detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// True when `message` starts with "PATH:LINE: " for a line number from 1.
bool names_file_and_line(const std::string& message, const std::string& path);

}  // namespace lumbrith::fuzz
