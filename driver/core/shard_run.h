// try_Lumbrith over several machines: each shard estimates its share of the
// samples of a user.txt into a partial file beside it, and the merge prints,
// files and counts them exactly as one run over the whole file does.
#pragma once

#include <iosfwd>
#include <string>

#include "common/core/shards.h"
#include "driver/core/driver.h"

namespace lumbrith::driver {

// The partial file of shard `slot` of `path`: beside it, named
// FILE.shard-K-of-N (user.txt -> user.txt.shard-0-of-4).
std::string shard_path_for(const std::string& path, const shards::Shard& slot);

// Estimates the samples of shard `slot` of `options.path` and writes them,
// with FILE's checksum and everything the merge needs, to the partial file,
// which appears whole or not at all. Refuses a split into more shards than
// FILE has samples. Prints the partial file's name on `out`, messages on `err`;
// returns the exit status (EXIT_DONE also when samples were left out: the
// merge reports them).
int run_shard(const Options& options, const shards::Shard& slot, std::ostream& out, std::ostream& err);

// Gathers the partial files of `options.path`, checks that they are the N
// shards of one split of this very file (none missing, repeated, foreign, and
// FILE unchanged since), and then gives through `sink` and in the results file
// exactly what a single run gives, with its histogram counts in the outcome.
// On a fault nothing is printed but the messages naming the shards, nothing is
// written, and the exit status is EXIT_BAD_INPUT.
Outcome merge_shards(const Options& options, Sink& sink);
Outcome merge_shards(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace lumbrith::driver
