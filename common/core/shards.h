// Splitting a long run (the samples of a user.txt, the replicates of a
// bootstrap) into N shards that run on separate machines, and checking that a
// set of partial files is whole before they are merged.
//
// Shard K (0-based) of N takes the items numbered 1, 2, ... whose number n has
// (n - 1) mod N = K: a fixed split that needs no count of the items up front
// and gives every shard the same share of early and late items.
//
// A partial file is a text file of lines "KEY VALUE"; numbers whose value the
// merge must reproduce exactly are written in C99 hexadecimal floating point
// (%a), lines to be printed again are stored as printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumbrith::shards {

struct Shard {
    int k = 0;  // this shard, 0-based
    int n = 1;  // number of shards
};

// "K/N" with whole numbers 0 <= K < N; false with a message naming `option`
// and the text otherwise.
bool parse_shard(const std::string& option, const std::string& text, Shard& slot, std::string* error);

// True when item `number` (1-based) belongs to `slot`'s shard.
inline bool takes(const Shard& slot, int number) { return (number - 1) % slot.n == slot.k; }

// "BASE.shard-K-of-N": the partial file name of a shard.
std::string partial_name(const std::string& base, const Shard& slot);

// The files in `folder` named BASE.shard-K-of-N, sorted by name (an empty
// folder: the current one, and the names alone); false with a message when the
// folder cannot be listed.
bool find_partials(const std::string& folder, const std::string& base, std::vector<std::string>& paths,
                   std::string* error);

// SHA-256 of `bytes` as 64 hexadecimal digits.
std::string checksum(std::string_view bytes);

// A double as %a text, read back to the same bits by `read_double`.
std::string hex_double(double v);
bool read_double(const std::string& text, double& v);

// A partial file, read: its lines by key, in order.
struct Partial {
    std::string path;
    Shard slot;
    std::string source;                                      // checksum of what the shard was made from
    std::string run;                                         // whatever else must agree between the shards of one run
    std::vector<std::pair<std::string, std::string>> lines;  // KEY, rest of the line (after one space)
};

// Reads a partial file of kind `kind` (its first line is "KIND partial"); it
// must hold "shard K N" and "source CHECKSUM" and end with "end". False with
// "PATH: line L: reason" otherwise.
bool read_partial(const std::string& path, const std::string& kind, Partial& partial, std::string* error);

// The first line and the "shard" and "source" lines of a partial file.
std::string partial_head(const std::string& kind, const Shard& slot, const std::string& source);

// Checks that `parts` are the N shards of one run made from the source whose
// checksum is `source` (described as `source_name` in messages): every shard
// 0..N-1 there once, all with the same N and `run`, and each made from that
// source. False with one message line per fault, each naming the shard and its
// file; a missing shard is named with the file it would be in,
// partial_name(`base_path`, slot).
bool check_set(const std::vector<Partial>& parts, const std::string& source, const std::string& source_name,
               const std::string& base_path, std::string* error);

}  // namespace lumbrith::shards
