// The two helpers the tree base class offers its back-ends.

#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "korvane/geometry/conversion/tree.h"

namespace korvane::geom {

namespace {

// A directed edge from vertex index `from` to `to`, as one number.
std::uint64_t directed_edge(int from, int to) {
    return (std::uint64_t{static_cast<std::uint32_t>(from)} << 32) | static_cast<std::uint32_t>(to);
}

}  // namespace

std::string tree::uint8_to_b64(const std::vector<unsigned char>& bytes) const {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
        text.append(digits, 2);
    }
    return text;
}

bool tree::is_manifold(const std::vector<int>& indices) {
    // A trailing one or two indices make no triangle; reading a third past
    // them would leave the list.
    if (indices.size() % 3 != 0) return false;
    // The edges still waiting for their opposite, stored reversed: the edge
    // a later triangle must walk to close them.
    std::unordered_set<std::uint64_t> open_edges;
    const auto walk = [&](int from, int to) {
        if (open_edges.erase(directed_edge(from, to)) == 0)
            open_edges.insert(directed_edge(to, from));
    };
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        walk(indices[i], indices[i + 1]);
        walk(indices[i + 1], indices[i + 2]);
        walk(indices[i + 2], indices[i]);
    }
    return open_edges.empty();
}

}  // namespace korvane::geom
