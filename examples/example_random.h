// Deterministic random numbers of the example generators: the engine's output
// is fixed by the standard, and the conversions are done here so that no
// library's distribution enters. A seed gives the same example everywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace lumbrith::examples {

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }  // [0, 1)
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    int integer(int a, int b) { return a + static_cast<int>(uniform() * (b - a + 1)); }  // a..b
    bool chance(double p) { return uniform() < p; }
    double exponential(double mean) { return -mean * std::log(1.0 - uniform()); }
    double normal(double mean, double sd) {
        const double u1 = 1.0 - uniform(), u2 = uniform();
        return mean + sd * std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }
    int poisson(double lambda) {
        const double limit = std::exp(-lambda);
        int k = 0;
        for (double p = uniform(); p > limit; p *= uniform()) ++k;
        return k;
    }
    // One of the values, each drawn with its weight's share of all the weights
    // (the weights need not sum to one).
    template <class T>
    T pick(const std::vector<std::pair<T, double>>& weighted) {
        double total = 0;
        for (const auto& w : weighted) total += w.second;
        double u = uniform() * total;
        for (const auto& [value, weight] : weighted) {
            if (u < weight) return value;
            u -= weight;
        }
        return weighted.back().first;
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace lumbrith::examples
