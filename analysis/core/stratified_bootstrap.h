// The bootstrap of the survey's answers: sampling units resampled within each
// stratum, every replicate refitted (run_bootstrap), and from each replicate's
// strip widths and hazard parameters the density and abundance of every
// stratum and of the whole area, g(0) and the mean detection probability
// within the strip. A replicate's legs are drawn again from the seed and its
// number, exactly as its fit drew them, so the answers come out the same for
// any number of threads and from the replicates of merged shards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/core/abundance.h"
#include "analysis/core/abundance_report.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/strata.h"

namespace lumbrith::analysis {

// Places every leg of `units` in its stratum and sampling unit and groups them
// into the pools the replicates are drawn from, stratum by stratum in the order
// of strata.names: where the strata file names units, the units of the stratum
// (a leg without a unit is one of its own); where it names none, the stratum's
// circle-back legs and its single legs, each drawn as the whole survey's legs
// are drawn without strata. False (with a message) when a leg has no line in
// the strata file.
bool draw_within_strata(SurveyUnits& units, const Strata& strata, std::string* error);

// One replicate's answers.
struct ReplicateAnswers {
    bool ok = false;                         // its fit succeeded and its legs could be drawn again
    std::vector<double> density, abundance;  // the strata in order, then the total
    double g0_good = 0, g0_moderate = 0, mean_good = 0, mean_moderate = 0;
};

// The answers of replicate `replicate` (1..B) with fit `fit`, for the strata
// of `sizes` in order.
ReplicateAnswers replicate_answers(const SurveyUnits& units, std::uint64_t seed, int replicate, const ReplicateFit& fit,
                                   const std::vector<StratumSize>& sizes);

// The answers of every replicate; result i - 1 is replicate i.
std::vector<ReplicateAnswers> all_replicate_answers(const SurveyUnits& units, std::uint64_t seed,
                                                    const std::vector<ReplicateFit>& fits,
                                                    const std::vector<StratumSize>& sizes);

// Standard error (divisor n - 1) and 95 % percentile interval over the
// replicates that gave answers; empty with fewer than two.
struct Spread {
    std::optional<double> se, low, high;
};

struct AnswersSummary {
    int used = 0;
    std::vector<Spread> density, abundance;  // the strata in order, then the total
    Spread g0_good, g0_moderate, mean_good, mean_moderate;
};

AnswersSummary summarise_answers(const std::vector<ReplicateAnswers>& answers, std::size_t strata);

// The bootstrap SE and interval of D and N beside the analytic ones of each row.
void add_bootstrap(AbundanceTable& table, const AnswersSummary& s);

// The replicates' answers as extra columns of the replicate CSV:
// density_STRATUM, abundance_STRATUM for each stratum, density_total,
// abundance_total, g0_good, g0_moderate, mean_strip_good, mean_strip_moderate.
ExtraColumns answer_columns(const std::vector<ReplicateAnswers>& answers, const std::vector<StratumSize>& sizes);

struct FitResult;

// What a bootstrap with --strata adds to the run's output: the analytic table
// of the full-data fit `r` with the bootstrap's SE and intervals beside it, the
// spread of g(0) and of the mean detection probability within the strip, the
// replicates' answers as CSV columns, the printed text, and the JSON members
// ",\n  \"abundance\": {...},\n  \"g0_bootstrap\": {...}".
struct BootstrapAnswers {
    AbundanceTable table;
    AnswersSummary summary;
    ExtraColumns columns;
    std::string text, json;
};

BootstrapAnswers bootstrap_answers(const StrataRun& strata, const SurveyUnits& units, std::uint64_t seed,
                                   const std::vector<ReplicateFit>& fits, const FitResult& r, int free);

}  // namespace lumbrith::analysis
