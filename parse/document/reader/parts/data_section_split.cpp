// Candidate cuts of a data section (see data_section_split.h).

#include "parse/document/reader/parts/data_section_split.h"

#include <algorithm>
#include <cstring>

namespace korvane::impl {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the "#" at `at` opens an instance as far as bytes tell: what
// stands before it, back over blanks, is a ";" or the start of a line, and
// a digit follows it.
bool opens_instance(const char* bytes, std::uint64_t at, std::uint64_t end) {
    if (at + 1 >= end || !is_digit(bytes[at + 1])) return false;
    std::uint64_t before = at;
    bool line_start = false;
    while (before > 0 && is_blank(bytes[before - 1])) {
        if (bytes[before - 1] == '\n') line_start = true;
        --before;
    }
    if (before == 0) return false;
    return line_start || bytes[before - 1] == ';';
}

}  // namespace

std::uint64_t next_split_candidate(const char* bytes, std::uint64_t from, std::uint64_t end) {
    std::uint64_t at = from;
    while (at < end) {
        const void* found = std::memchr(bytes + at, '#', end - at);
        if (found == nullptr) return end;
        at = static_cast<std::uint64_t>(static_cast<const char*>(found) - bytes);
        if (opens_instance(bytes, at, end)) return at;
        ++at;
    }
    return end;
}

std::vector<std::uint64_t> split_candidates(const char* bytes, std::uint64_t begin,
                                            std::uint64_t end, std::size_t parts,
                                            bool every_instance) {
    std::vector<std::uint64_t> cuts;
    if (end <= begin + 1) return cuts;
    if (every_instance) {
        for (std::uint64_t at = next_split_candidate(bytes, begin, end); at < end;
             at = next_split_candidate(bytes, at + 1, end)) {
            if (at > begin) cuts.push_back(at);
        }
        return cuts;
    }
    if (parts < 2) return cuts;
    // More parts than bytes: a share of one byte each, as far as they go.
    const std::uint64_t share = std::max<std::uint64_t>(1, (end - begin) / parts);
    for (std::size_t i = 1; i < parts; ++i) {
        const std::uint64_t from = begin + share * i;
        if (from >= end) break;
        if (!cuts.empty() && from <= cuts.back()) continue;
        const std::uint64_t at = next_split_candidate(bytes, from, end);
        if (at >= end) break;
        if (cuts.empty() || at > cuts.back()) cuts.push_back(at);
    }
    return cuts;
}

}  // namespace korvane::impl
