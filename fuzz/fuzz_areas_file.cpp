// The areas file, read against the strata North, South and East. An accepted
// file gives every stratum one area > 0 in the strata's order; a refusal
// names the file and leaves the areas as they were.
#include <cmath>
#include <vector>

#include "analysis/core/strata.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith::fuzz;
    using namespace lumbrith::analysis;
    Strata strata;
    strata.names = {"North", "South", "East"};
    const std::string path = "areas.txt";
    std::vector<StratumArea> areas{{"before", 1}};
    std::string error;
    if (!read_areas_text(std::string(as_text(data, size)), path, strata, areas, &error)) {
        require(error.rfind(path + ":", 0) == 0, "a refusal that does not name the areas file", error);
        require(areas.size() == 1 && areas[0].stratum == "before", "a refusal changed the areas");
        return 0;
    }
    require(areas.size() == strata.names.size(), "an accepted file without every stratum");
    for (std::size_t i = 0; i < areas.size(); ++i) {
        require(areas[i].stratum == strata.names[i], "the areas out of the strata's order");
        require(std::isfinite(areas[i].area_km2) && areas[i].area_km2 > 0, "an area that is not more than 0");
    }
    return 0;
}
