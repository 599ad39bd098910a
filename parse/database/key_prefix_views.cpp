/*
 * Stored-value codecs of the map views (a number in 8 bytes, an id list in 4 bytes per id) and the
 * id parser for instance keys.
 */
#include "parse/database/key_prefix_views.h"

#include <stdexcept>

std::string DefaultCodec<std::uint64_t>::encode(std::uint64_t value) {
    std::string bytes;
    korvane::impl::append_u64(bytes, value);
    return bytes;
}

std::uint64_t DefaultCodec<std::uint64_t>::decode(std::string_view bytes) {
    // Only the first 8 bytes are read, so longer input is accepted.
    if (bytes.size() < 8) throw std::runtime_error("Invalid data encountered");
    return korvane::impl::read_u64(bytes, 0);
}

std::string DefaultCodec<std::vector<std::uint32_t>>::encode(
    const std::vector<std::uint32_t>& ids) {
    std::string bytes;
    bytes.reserve(4 * ids.size());
    for (std::uint32_t id : ids) korvane::impl::append_u32(bytes, id);
    return bytes;
}

std::vector<std::uint32_t> DefaultCodec<std::vector<std::uint32_t>>::decode(
    std::string_view bytes) {
    // Integer division drops a remainder: 10 bytes give 2 ids, and the last 2 bytes are ignored.
    std::vector<std::uint32_t> ids(bytes.size() / 4);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = korvane::impl::read_u32(bytes, 4 * i);
    return ids;
}

namespace korvane::impl {

std::uint64_t instance_id_of_key(std::string_view key_after_prefix) {
    // With no "|", find gives npos and the whole text is parsed.
    return parse_key_number(key_after_prefix.substr(0, key_after_prefix.find('|')));
}

}  // namespace korvane::impl
