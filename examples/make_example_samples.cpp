// Writes the bundled example user.txt: simulated circle-back surveys (60
// circles and two effort legs each, default model parameters), one sample per
// survey, packed as Quorvel packs them.
//   make_example_samples OUT [SAMPLES] [SEED]
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/core/user_file.h"
#include "tests/support/survey.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_example_samples OUT [SAMPLES] [SEED]\n";
        return 2;
    }
    const std::string out = argv[1];
    const int samples = argc > 2 ? std::atoi(argv[2]) : 8;
    const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2026;
    lumbrith::testing::SimulationSettings settings;
    settings.leg_km = 100;
    for (int k = 0; k < samples; ++k) {
        const auto p = lumbrith::testing::simulate_survey(settings, seed + k).pack();
        std::string error;
        if (!lumbrith::userfile::write_user_file(out, k == 0, p.iuser.data(), p.ni(), p.user.data(), p.nu(), &error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    return 0;
}
