// Writing a whole file so that a reader sees either the old file or the new
// one, never a part: the bytes go to a temporary name in the same folder, are
// flushed to the disk, and the temporary file is then renamed over the final
// name. A full disk, a file-size limit, a folder that cannot be written or has
// vanished leaves the old file as it was and removes the temporary one.
#pragma once

#include <string>
#include <string_view>

namespace lumbrith::files {

// Writes `bytes` to `path` as described above and checks that the file is
// there afterwards. On failure returns false and sets `error` (may be null) to
// "PATH: cannot be written: REASON", with the operating system's reason.
bool write_atomically(const std::string& path, std::string_view bytes, std::string* error);

// The whole content of `path`; false with "PATH: cannot be read: REASON".
bool read_whole(const std::string& path, std::string* bytes, std::string* error);

}  // namespace lumbrith::files
