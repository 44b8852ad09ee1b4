#include "common/core/shards.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace lumbrith::shards {

namespace {

// A whole number of at most nine digits, without sign or blanks.
bool whole(const std::string& text, int& v) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    v = std::stoi(text);
    return true;
}

std::string shard_text(const Shard& s) { return "shard " + std::to_string(s.k) + " of " + std::to_string(s.n); }

// K and N from a name BASE.shard-K-of-N; false for any other name.
bool shard_of_name(const std::string& name, const std::string& base, Shard& slot) {
    const std::string prefix = base + ".shard-";
    if (name.rfind(prefix, 0) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const std::size_t of = rest.find("-of-");
    if (of == std::string::npos) return false;
    return whole(rest.substr(0, of), slot.k) && whole(rest.substr(of + 4), slot.n);
}

}  // namespace

bool parse_shard(const std::string& option, const std::string& text, Shard& slot, std::string* error) {
    const std::size_t slash = text.find('/');
    Shard s;
    const bool numbers =
        slash != std::string::npos && whole(text.substr(0, slash), s.k) && whole(text.substr(slash + 1), s.n);
    if (!numbers || s.n < 1 || s.k >= s.n) {
        if (error)
            *error = option + " " + text +
                     ": the shard must be K/N, whole numbers with 0 <= K < N (shard K, counted from 0, of N)";
        return false;
    }
    slot = s;
    return true;
}

std::string partial_name(const std::string& base, const Shard& slot) {
    return base + ".shard-" + std::to_string(slot.k) + "-of-" + std::to_string(slot.n);
}

bool find_partials(const std::string& folder, const std::string& base, std::vector<std::string>& paths,
                   std::string* error) {
    namespace fs = std::filesystem;
    paths.clear();
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) {
        if (error) *error = folder + ": cannot be listed: " + ec.message();
        return false;
    }
    for (const fs::directory_entry& e : it) {
        Shard slot;
        const std::string name = e.path().filename().string();
        if (shard_of_name(name, base, slot)) paths.push_back(folder.empty() ? name : e.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return true;
}

std::string checksum(std::string_view bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::string hex_double(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

bool read_double(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::string partial_head(const std::string& kind, const Shard& slot, const std::string& source) {
    return kind + " partial\nshard " + std::to_string(slot.k) + " " + std::to_string(slot.n) + "\nsource " + source +
           "\n";
}

bool read_partial(const std::string& path, const std::string& kind, Partial& partial, std::string* error) {
    const auto fail = [&](long line, const std::string& why) {
        if (error) *error = path + ": line " + std::to_string(line) + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(0, "cannot be read");
    partial = Partial{};
    partial.path = path;
    std::string line;
    long number = 0;
    bool have_shard = false, have_source = false, ended = false;
    while (std::getline(in, line)) {
        ++number;
        if (ended) return fail(number, "text after the closing \"end\" line");
        if (number == 1) {
            if (line != kind + " partial") return fail(1, "not a " + kind + " partial file");
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "end") {
            ended = true;
        } else if (key == "shard") {
            const std::size_t gap = rest.find(' ');
            if (gap == std::string::npos || !whole(rest.substr(0, gap), partial.slot.k) ||
                !whole(rest.substr(gap + 1), partial.slot.n) || partial.slot.n < 1 || partial.slot.k >= partial.slot.n)
                return fail(number, "shard: \"" + rest + "\" is not K N with 0 <= K < N");
            have_shard = true;
        } else if (key == "source") {
            partial.source = rest;
            have_source = true;
        } else {
            partial.lines.emplace_back(key, rest);
        }
    }
    if (number == 0) return fail(0, "empty, not a " + kind + " partial file");
    if (!have_shard) return fail(number, "no \"shard\" line");
    if (!have_source) return fail(number, "no \"source\" line");
    if (!ended) return fail(number, "cut short: no closing \"end\" line");
    return true;
}

bool check_set(const std::vector<Partial>& parts, const std::string& source, const std::string& source_name,
               const std::string& base_path, std::string* error) {
    std::vector<std::string> faults;
    if (parts.empty()) {
        if (error)
            *error = "no partial file " + base_path + ".shard-K-of-N: run the shards of " + source_name + " first";
        return false;
    }
    // The number of shards most files agree on; a file of another split is a stray.
    std::map<int, int> votes;
    for (const Partial& p : parts) ++votes[p.slot.n];
    int n = parts.front().slot.n;
    for (const auto& [count, files] : votes)
        if (files > votes[n]) n = count;

    std::size_t foreign = 0;
    bool foreign_agree = true;
    for (const Partial& p : parts)
        if (p.source != source) {
            foreign_agree = foreign_agree && p.source == parts.front().source;
            ++foreign;
        }
    const bool source_changed = foreign == parts.size() && foreign_agree;
    if (source_changed)
        faults.push_back(source_name +
                         " has changed since its shards were made (its checksum differs from the one "
                         "in every partial file): run the shards again");

    const Partial* reference = nullptr;
    for (const Partial& p : parts)
        if (p.slot.n == n && (p.source == source || source_changed)) {
            reference = &p;
            break;
        }
    std::map<int, std::vector<const Partial*>> by_shard;
    for (const Partial& p : parts) {
        if (p.slot.n != n) {
            faults.push_back(p.path + ": " + shard_text(p.slot) + " belongs to a split into " +
                             std::to_string(p.slot.n) + " shards, the other partial files to one into " +
                             std::to_string(n) + " (stray shard of another run: remove it)");
            continue;
        }
        if (p.source != source && !source_changed) {
            faults.push_back(p.path + ": " + shard_text(p.slot) + " is foreign: it was made from another " +
                             source_name + " (its checksum differs)");
            continue;
        }
        if (reference && p.run != reference->run) {
            faults.push_back(p.path + ": " + shard_text(p.slot) + " is foreign: it belongs to another run (" + p.run +
                             "; " + reference->path + ": " + reference->run + ")");
            continue;
        }
        by_shard[p.slot.k].push_back(&p);
    }
    for (const auto& [k, files] : by_shard)
        if (files.size() > 1) {
            std::string names;
            for (const Partial* p : files) names += (names.empty() ? "" : ", ") + p->path;
            faults.push_back(shard_text(Shard{k, n}) + " is repeated: " + names);
        }
    for (int k = 0; k < n; ++k)
        if (by_shard.find(k) == by_shard.end() &&
            std::none_of(parts.begin(), parts.end(), [&](const Partial& p) { return p.slot.k == k && p.slot.n == n; }))
            faults.push_back(shard_text(Shard{k, n}) + " is missing: no " + partial_name(base_path, Shard{k, n}));
    if (faults.empty()) return true;
    if (error) {
        error->clear();
        for (const std::string& f : faults) *error += (error->empty() ? "" : "\n") + f;
    }
    return false;
}

}  // namespace lumbrith::shards
