// The sighting file, run through the whole survey import.
#include "fuzz/fuzz_support.h"
#include "fuzz/survey_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith::fuzz;
    const std::string_view text = as_text(data, size);
    import_survey(SURVEY_LEGS, text, SURVEY_COVARIATES);
    return 0;
}
