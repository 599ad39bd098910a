/*
 * Checks the 22-character text form of global ids against hand-computed bytes, the round trip
 * between that text and the 16 UUID bytes, and how decoding treats foreign characters and short or
 * long inputs. Each known pair is checked both ways: text decoded through the global_id
 * constructor, and bytes encoded through the codec directly. Ids made without text must carry the
 * version-4 and variant bits and stay distinct, both across a million draws and across threads.
 * The project's Mersenne twister must match std::mt19937 output for output once it is seeded by
 * hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/global_id.h"
#include "parse/model/global_id_codec.h"
#include "parse/model/mersenne_twister.h"

namespace {

using korvane::global_id;

// Reads 32 hex digits, two per byte, into the 16 bytes in order.
boost::uuids::uuid bytes_of(const std::string& hex) {
    boost::uuids::uuid bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
        bytes.data[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

// An id converts both to its text and to its bytes; these helpers pick each conversion explicitly.
std::string text_of(const global_id& id) { return static_cast<const std::string&>(id); }
const boost::uuids::uuid& uuid_of(const global_id& id) {
    return static_cast<const boost::uuids::uuid&>(id);
}

struct known_pair {
    const char* text;
    const char* formatted;
};

// Worked out by hand from the layout: byte 0 in two digits, then five 24-bit
// groups in four digits each.
const known_pair known_pairs[] = {
    {"0000000000000000000000", "00000000-0000-0000-0000-000000000000"},
    {"3$$$$$$$$$$$$$$$$$$$$$", "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    {"000G8310K61mW92WiC3GuF", "00010203-0405-0607-0809-0a0b0c0d0e0f"},
    {"3muTB3jAMMXtXfMaiyBHuF", "f0e1d2c3-b4a5-9687-7869-5a4b3c2d1e0f"},
    {"0IFaLdw9j2qwHMGcOK5q00", "123e4567-e89b-42d3-a456-426614174000"},
    {"2000000000000000000001", "80000000-0000-0000-0000-000000000001"},
};

// Strips the dashes of the 8-4-4-4-12 form, leaving the 32 hex digits that bytes_of reads.
std::string hex_digits(const std::string& formatted) {
    std::string hex = formatted;
    hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
    return hex;
}

TEST(GlobalId, DecodesKnownTexts) {
    for (const auto& p : known_pairs) {
        const global_id id(p.text, korvane::logger::root());
        EXPECT_EQ(text_of(id), p.text);
        EXPECT_EQ(id.formatted(), p.formatted) << p.text;
        EXPECT_EQ(uuid_of(id), bytes_of(hex_digits(p.formatted))) << p.text;
    }
}

TEST(GlobalId, EncodesKnownBytes) {
    for (const auto& p : known_pairs) {
        const auto bytes = bytes_of(hex_digits(p.formatted));
        EXPECT_EQ(korvane::global_id_codec::encode(bytes), p.text);
        EXPECT_EQ(korvane::global_id_codec::format_uuid(bytes), p.formatted);
    }
}

TEST(GlobalId, EncodingAndDecodingAreInverse) {
    // The fixed seed 7 makes the 2000 random byte patterns the same on every run.
    std::mt19937 numbers(7);
    for (int i = 0; i < 2000; ++i) {
        boost::uuids::uuid bytes{};
        for (auto& b : bytes.data) b = static_cast<std::uint8_t>(numbers());
        const std::string text = korvane::global_id_codec::encode(bytes);
        ASSERT_EQ(text.size(), global_id::length);
        // Byte 0 needs 8 bits, but its two digits could hold 12; with 64 values per digit, as in
        // "40" below, the first digit is at most 255 / 64 = 3.
        ASSERT_NE(std::string("0123").find(text[0]), std::string::npos) << text;
        ASSERT_EQ(korvane::global_id_codec::decode(text), bytes) << text;
        ASSERT_EQ(korvane::global_id_codec::encode(korvane::global_id_codec::decode(text)), text);
    }
}

TEST(GlobalId, RejectsCharactersOutsideTheAlphabet) {
    const std::string valid = "3muTB3jAMMXtXfMaiyBHuF";
    // The set covers punctuation, the zero byte and a byte above 127.
    const char bad[] = {' ', '-', '+', '.', '/', '=', '\0', '\xc3'};
    // Positions 0 and 1 are the two digits of byte 0, 2 starts the first group, 9 ends the second
    // group and 21 is the last character.
    for (std::size_t position : {0u, 1u, 2u, 9u, 21u}) {
        for (char c : bad) {
            std::string text = valid;
            text[position] = c;
            try {
                global_id id(text, korvane::logger::root());
                ADD_FAILURE() << "decoded " << text;
            } catch (const korvane::exception& e) {
                EXPECT_STREQ(e.what(), "Failed to decode GlobalId");
            }
        }
    }
}

TEST(GlobalId, LengthRules) {
    const std::string full = "3muTB3jAMMXtXfMaiyBHuF";
    // Characters past the 22nd are ignored, even ones outside the alphabet,
    // and the text form is the input unchanged.
    for (const char* tail : {"AB", "--", " +"}) {
        const global_id longer(full + tail, korvane::logger::root());
        EXPECT_EQ(text_of(longer), full + tail);
        EXPECT_EQ(longer.formatted(), "f0e1d2c3-b4a5-9687-7869-5a4b3c2d1e0f");
    }
    // 18 to 21 characters: the last group is decoded from what is there.
    const global_id eighteen(full.substr(0, 18), korvane::logger::root());
    EXPECT_EQ(eighteen.formatted(), "f0e1d2c3-b4a5-9687-7869-5a4b3c000000");
    // With 20 characters the two digits present in the fifth group land in its low-order bits,
    // giving 0002d1 instead of 2d1e0f.
    const global_id twenty(full.substr(0, 20), korvane::logger::root());
    EXPECT_EQ(twenty.formatted(), "f0e1d2c3-b4a5-9687-7869-5a4b3c0002d1");
    // Shorter than 18: the last group would begin past the end.
    for (std::size_t length : {0u, 1u, 2u, 10u, 17u}) {
        EXPECT_THROW(global_id(full.substr(0, length), korvane::logger::root()), std::out_of_range)
            << length;
    }
}

TEST(GlobalId, FirstDigitsAbove255KeepTheirLowBits) {
    // "40" is 4 * 64 = 256: byte 0 becomes 0 and encoding does not give the
    // input back.
    const global_id id("4000000000000000000000", korvane::logger::root());
    EXPECT_EQ(id.formatted(), "00000000-0000-0000-0000-000000000000");
}

TEST(GlobalId, NewIdsAreVersion4WithTheRfcVariant) {
    for (int i = 0; i < 10000; ++i) {
        const global_id id;
        const std::string& f = id.formatted();
        ASSERT_EQ(f.size(), 36u);
        // In the 8-4-4-4-12 form, index 14 is the first digit of the third group, which holds the
        // version. Index 19 is the first digit of the fourth group, whose top bits 10 allow only
        // 8, 9, a or b.
        ASSERT_EQ(f[14], '4') << f;
        ASSERT_NE(std::string("89ab").find(f[19]), std::string::npos) << f;
        // The stored text must be the encoding of the stored bytes, and parsing that text again
        // must give the same formatted UUID.
        ASSERT_EQ(text_of(id), korvane::global_id_codec::encode(uuid_of(id)));
        ASSERT_EQ(global_id(text_of(id), korvane::logger::root()).formatted(), f);
    }
}

TEST(GlobalId, AMillionNewIdsDoNotRepeat) {
    std::vector<boost::uuids::uuid> ids;
    ids.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) ids.push_back(korvane::global_id_codec::make_random());
    // Sorting puts equal ids next to each other, so adjacent_find finds any repeat in one pass.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(GlobalId, ThreadsMakingIdsAtOnceGetDistinctIds) {
    constexpr int threads = 4, per_thread = 50000;
    std::vector<std::vector<boost::uuids::uuid>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread appends only to its own vector, so the lists need no lock; the joins below
        // finish every write before the lists are merged.
        workers.emplace_back([&made, t] {
            for (int i = 0; i < per_thread; ++i) made[t].push_back(uuid_of(global_id()));
        });
    }
    for (auto& w : workers) w.join();
    std::vector<boost::uuids::uuid> all;
    for (const auto& ids : made) all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(GlobalId, CopiesAreIndependentValues) {
    global_id a("0IFaLdw9j2qwHMGcOK5q00", korvane::logger::root());
    const global_id b = a;
    a = global_id("3$$$$$$$$$$$$$$$$$$$$$", korvane::logger::root());
    EXPECT_EQ(text_of(b), "0IFaLdw9j2qwHMGcOK5q00");
    EXPECT_EQ(b.formatted(), "123e4567-e89b-42d3-a456-426614174000");
    EXPECT_EQ(text_of(a), "3$$$$$$$$$$$$$$$$$$$$$");
}

// The standard's seeding of mt19937 from one number, done by hand, gives a
// state our engine takes as it is; both must then produce the same numbers.
korvane::mersenne_twister::state standard_state(std::uint32_t seed) {
    korvane::mersenne_twister::state words;
    words[0] = seed;
    for (std::uint32_t i = 1; i < words.size(); ++i) {
        // 1812433253 is the multiplier the standard uses to seed mt19937 from one value; each word
        // is built from the one before plus its index.
        words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + i;
    }
    return words;
}

TEST(MersenneTwister, MatchesTheStandardEngine) {
    for (std::uint32_t seed : {5489u, 0u, 12345u, 0xFFFFFFFFu}) {
        korvane::mersenne_twister ours(standard_state(seed));
        std::mt19937 standard(seed);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(ours(), standard()) << seed << " at " << i;
    }
    // The standard's own check: the 10000th output of the default seed.
    korvane::mersenne_twister ours(standard_state(5489u));
    std::uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) last = ours();
    // The standard requires the 10000th output of a default-seeded mt19937 to be 4123659995.
    EXPECT_EQ(last, 4123659995u);
}

TEST(MersenneTwister, AStateThatWouldStayZeroIsReplaced) {
    std::vector<std::uint32_t> first_outputs;
    for (std::uint32_t word0 : {0u, 0x7FFFFFFFu, 0x80000000u}) {
        korvane::mersenne_twister::state words{};
        words[0] = word0;
        korvane::mersenne_twister engine(words);
        std::uint32_t any = 0;
        // 1248 outputs span two full regenerations of the 624-word state, so a state left at zero
        // would give only zeros here.
        for (int i = 0; i < 1248; ++i) any |= engine();
        EXPECT_NE(any, 0u) << word0;
        korvane::mersenne_twister again(words);
        first_outputs.push_back(again());
    }
    // All three start from the guarded state: only the lower 31 bits of
    // word 0 never reach the output.
    EXPECT_EQ(first_outputs[0], first_outputs[1]);
    EXPECT_EQ(first_outputs[0], first_outputs[2]);

    // A state with any other bit set is kept.
    korvane::mersenne_twister::state words{};
    // A single set bit in word 1 gives a nonzero state that must run as given, so within two
    // regenerations its output has to differ from the guarded state's.
    words[1] = 1;
    korvane::mersenne_twister kept(words);
    korvane::mersenne_twister::state guarded{};
    guarded[0] = 0x80000000u;
    korvane::mersenne_twister replaced(guarded);
    bool differ = false;
    for (int i = 0; i < 1248 && !differ; ++i) differ = kept() != replaced();
    EXPECT_TRUE(differ);
}

}  // namespace
