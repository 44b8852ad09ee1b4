// The bootstrap over several machines: each shard fits its share of the
// replicates (replicate i belongs to shard (i - 1) mod N) and stores them, with
// everything that makes them one run, in a partial file in a folder; the merge
// reads the N partial files back and gives the replicates of one unsharded run
// with the same seed, bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/core/bootstrap.h"
#include "common/core/shards.h"

namespace lumbrith::analysis {

// What the shards of one bootstrap run share, and the replicates of one shard
// (or, merged, all of them).
struct BootstrapShard {
    std::string prefix;  // the survey, PREFIX.leg and PREFIX.sig
    std::string survey;  // checksum of the survey's files
    int replicates = 0;  // B
    std::uint64_t seed = 0;
    std::vector<Parameter> free;  // the free list, in the fit's order
    ParameterValues estimates;    // the full-data estimate
    double logL = 0;              // its minimum and result code
    int ifail = 0;
    std::size_t circle_legs = 0, single_legs = 0;
    // Drawn within strata: checksum of the strata and areas files; empty
    // without strata.
    std::string strata;
    shards::Shard slot;
    std::vector<int> numbers;  // replicate numbers, 1-based, of `fits`
    std::vector<ReplicateFit> fits;
};

// Shard `slot` of a run over the survey `prefix` (checksum `survey`): its
// replicates out of `fits` (B places, as run_bootstrap gives them) with the
// run's settings, legs, full-data estimate `full` and its fit.
BootstrapShard make_shard(const std::string& prefix, const std::string& survey, const BootstrapSettings& bs,
                          const SurveyUnits& units, const Packing& full, const Fit& fit,
                          const std::vector<ReplicateFit>& fits, const std::string& strata = {});

// What the table, CSV, JSON and histogram of a merged run are made from: the
// full-data estimate and free list in `full`, B and the seed in `bs`, the
// number of legs of each kind in `units` (legs without records) and the
// full-data fit.
void unpack_merged(const BootstrapShard& merged, Packing& full, BootstrapSettings& bs, SurveyUnits& units, Fit& fit);

// Checksum of PREFIX.leg and PREFIX.sig (and the covariates file, when named).
bool survey_checksum(const std::string& prefix, const std::string& covariates, std::string& checksum,
                     std::string* error);

// Checksum of the strata and areas files of a bootstrap within strata.
bool strata_checksum(const std::string& strata, const std::string& areas, std::string& checksum, std::string* error);

// DIR/bootstrap.shard-K-of-N.
std::string bootstrap_shard_path(const std::string& folder, const shards::Shard& slot);

// The partial file of a shard, written whole under a temporary name; the
// folder is made when it is not there.
bool write_bootstrap_shard(const std::string& folder, const BootstrapShard& shard, std::string* error);

// Reads every partial file in `folder`, checks that they are the N shards of
// one run over the survey as it is now, and puts all B replicates in order
// into `merged` (its `slot` is 0 of 1). False with one line per fault, naming
// the shard and its file; nothing is merged then.
bool merge_bootstrap_shards(const std::string& folder, BootstrapShard& merged, std::string* error);

}  // namespace lumbrith::analysis
