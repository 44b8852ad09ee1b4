// user.txt through the reader and the engine's packing check.
#include <string>

#include "common/core/user_file.h"
#include "engine/packing.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith;
    using namespace lumbrith::fuzz;
    const std::string path = write_scratch("user.txt", as_text(data, size));
    userfile::Reader reader(path);
    require(reader.is_open(), "user.txt cannot be opened", path);
    static userfile::Sample s;  // 20000 places each: kept between inputs
    for (int n = 0; n < 8; ++n) {
        if (!reader.next(s)) {
            const std::string& error = reader.error();
            if (error.empty()) break;
            // "FILE:LINE: FIELD: what"
            require(names_file_and_line(error, path), "a refusal without the file and line", error);
            const std::size_t field = error.find(": ") + 2;
            const std::size_t what = error.find(": ", field);
            require(what != std::string::npos && what > field, "a refusal without the field", error);
            break;
        }
        // Every sample the engine's packing check refuses for its tables or
        // its free list has been found by the reader at its line and field,
        // with the same IFAIL: otherwise its refusal could not name them.
        std::string why;
        const int code = check_packing(s.iuser[11], s.iuser.data(), s.user.data(), &why);
        if (code == 6 || code == 7)
            require(s.unfit_code == code && s.unfit_line >= s.first_line && !s.unfit_field.empty(),
                    "a sample the packing check refuses, not found by the reader at its line and field",
                    "sample at line " + std::to_string(s.first_line) + ": IFAIL " + std::to_string(code) + " (" + why +
                        "), reader " + std::to_string(s.unfit_code) + " (" + s.unfit_why + ")");
    }
    return 0;
}
