#include <cstddef>
#include <mutex>
#include <random>

#include "parse/model/global_id_codec.h"
#include "parse/model/mersenne_twister.h"

namespace korvane::global_id_codec {

namespace {

// The whole state comes from the system random device, one draw per word,
// so that every one of the 2^19937 states can be reached; seeding through a
// single 32-bit seed would allow only 2^32 sequences of ids.
mersenne_twister::state draw_seed() {
    std::random_device device;
    mersenne_twister::state words;
    for (auto& w : words) w = static_cast<std::uint32_t>(device());
    return words;
}

struct generator {
    std::mutex mutex;
    mersenne_twister engine{draw_seed()};
};

generator& process_generator() {
    static generator instance;
    return instance;
}

// Seeds the generator while the library loads rather than on the first id.
const bool seeded_at_load = (process_generator(), true);

void store_little_endian(std::uint8_t* out, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

}  // namespace

// The lock costs little next to the rest of making an id, and keeps ids
// made on several threads at once from racing on the engine's state (which
// could hand two callers the same id).
boost::uuids::uuid make_random() {
    (void)seeded_at_load;
    boost::uuids::uuid bytes{};
    {
        generator& g = process_generator();
        std::lock_guard<std::mutex> lock(g.mutex);
        for (std::size_t w = 0; w < 4; ++w) store_little_endian(bytes.data + 4 * w, g.engine());
    }
    bytes.data[6] = static_cast<std::uint8_t>((bytes.data[6] & 0x0F) | 0x40);
    bytes.data[8] = static_cast<std::uint8_t>((bytes.data[8] & 0x3F) | 0x80);
    return bytes;
}

}  // namespace korvane::global_id_codec
