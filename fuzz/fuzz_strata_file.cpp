// The strata file, read against the legs of a small survey (circle-back legs
// 1 to 3, single legs 1 and 2). An accepted file puts every leg in exactly one
// stratum; a refusal names the file and leaves the strata as they were.
#include <map>
#include <utility>
#include <vector>

#include "analysis/core/strata.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith::fuzz;
    using namespace lumbrith::analysis;
    const std::vector<SurveyLeg> legs = {
        {LegKind::CircleBack, 1, 10, 1, 1, 2}, {LegKind::CircleBack, 2, 8, 1, 2, 0},
        {LegKind::CircleBack, 3, 4, 3, 2, 1},  {LegKind::Single, 1, 12, 2, 2, 1},
        {LegKind::Single, 2, 6, 1, 3, 0},
    };
    const std::string path = "strata.txt";
    Strata strata;
    strata.names = {"before"};
    std::string error;
    if (!read_strata_text(std::string(as_text(data, size)), path, legs, strata, &error)) {
        require(error.rfind(path + ":", 0) == 0, "a refusal that does not name the strata file", error);
        require(strata.names == std::vector<std::string>{"before"}, "a refusal changed the strata");
        return 0;
    }
    require(strata.legs.size() == legs.size(), "an accepted file without every leg once");
    std::map<std::pair<LegKind, int>, int> seen;
    for (const StratumLeg& l : strata.legs) {
        require(++seen[{l.kind, l.leg}] == 1, "a leg in two strata");
        require(!l.stratum.empty(), "a leg without a stratum");
        bool named = false;
        for (const std::string& n : strata.names) named = named || n == l.stratum;
        require(named, "a stratum missing from the names");
    }
    for (const SurveyLeg& l : legs) require(seen[{l.kind, l.number}] == 1, "a leg of the survey left out");
    return 0;
}
