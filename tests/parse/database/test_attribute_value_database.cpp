/*
 * Tests for reading stored attributes back through `attribute_value`: its kind, null test, element
 * count and conversions to each C++ type. The `reads` fixture owns one `database_world` and reads
 * instance 9 of `every_kind`. It writes either through the library's encoder (`set`,
 * `store_samples`) or as raw bytes (`put_raw`), so that malformed or hand-built encodings reach
 * the decoder. The tests check round trips of each sample and default values when the stored kind
 * differs from the requested type. They also check "Invalid data encountered" on truncated values,
 * and that lists that stop decoding keep their complete leading elements.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "korvane/parse/attribute_value.h"
#include "parse/database/database_keys.h"
#include "parse/model/record_storage.h"
#include "tests/parse/database/database_samples.h"
#include "tests/parse/database/little_endian.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane;
using boost::logic::tribool;
using test::bitset;
using test::database_world;
using test::for_each_stored_sample;

// All fixture reads and writes use this instance, so attribute indexes alone pick the key.
constexpr std::size_t read_instance_number = 9;
// `size()` returns this largest `size_t` for a value that is not a list, including nothing stored.
constexpr std::size_t no_elements = std::numeric_limits<std::size_t>::max();

using korvane::test::le64;

struct reads : ::testing::Test {
    database_world world{"DB_READ_SCHEMA"};

    // A fresh `attribute_value` is built on each call, so each read sees whatever was stored last.
    attribute_value at(std::size_t index) const {
        return attribute_value(world.storage.get(), read_instance_number, world.every_kind, index);
    }
    template <typename T>
    void set(std::size_t index, const T& value) {
        stored_attribute_values::set<T>(world.storage.get(), world.every_kind, read_instance_number,
                                        index, value);
    }
    // Stores raw bytes, as no writer of the library would.
    void put_raw(std::size_t index, const std::string& bytes) {
        // Writes straight to the key, bypassing the encoder, so the decoder meets bytes no `set`
        // would produce.
        world.storage->put(impl::instance_attribute_key(true, read_instance_number, index), bytes);
    }
    // Every sample stored at the attribute of its kind.
    void store_samples() {
        for_each_stored_sample(world.samples(),
                               [&](auto kind, const auto& sample) { set(kind(), sample); });
    }
};

// `tribool ==` itself yields a `tribool`, so this compares states instead: indeterminate matches
// only indeterminate, otherwise the truth values must agree.
bool same(const tribool& a, const tribool& b) {
    return indeterminate(a) ? indeterminate(b) : (!indeterminate(b) && bool(a) == bool(b));
}

TEST_F(reads, KindNullTestAndSizeFollowTheStoredValue) {
    store_samples();
    for (std::size_t kind = 0; kind < test::stored_kind_count; ++kind) {
        // Kinds are stored at their own index, so the reported type equals the index.
        EXPECT_EQ(at(kind).type(), static_cast<argument_type>(kind));
        EXPECT_EQ(at(kind).isNull(), kind == argument_null) << kind;
    }
    // Nothing stored: NULL.
    EXPECT_EQ(at(21).type(), argument_null);
    EXPECT_TRUE(at(21).isNull());
    // An attribute with nothing stored is no list, so `size()` reports `no_elements`, not 0.
    EXPECT_EQ(at(21).size(), no_elements);

    // Sizes are indexed by kind: the first ten kinds are not lists, and each list kind reports its
    // sample's element count.
    std::size_t sizes[] = {no_elements, no_elements, no_elements, no_elements, no_elements,
                           no_elements, no_elements, no_elements, no_elements, no_elements,
                           0,           3,           2,           2,           2,
                           2,           0,           3,           2,           3};
    for (std::size_t kind = 0; kind < test::stored_kind_count; ++kind) {
        EXPECT_EQ(at(kind).size(), sizes[kind]) << kind;
    }
}

TEST_F(reads, ValuesReadBackAsTheyWereSet) {
    store_samples();
    auto samples = world.samples();
    EXPECT_EQ(static_cast<std::int64_t>(at(argument_int)), std::get<argument_int>(samples));
    EXPECT_EQ(static_cast<bool>(at(argument_bool)), true);
    // Logicals are compared with `same`, since they may be indeterminate.
    EXPECT_TRUE(same(at(argument_logical), std::get<argument_logical>(samples)));
    EXPECT_EQ(static_cast<double>(at(argument_double)), 2.5);
    EXPECT_EQ(static_cast<std::string>(at(argument_string)), std::get<argument_string>(samples));
    EXPECT_EQ(static_cast<bitset>(at(argument_binary)), std::get<argument_binary>(samples));
    EXPECT_EQ(static_cast<std::vector<std::int64_t>>(at(argument_aggregate_of_int)),
              std::get<argument_aggregate_of_int>(samples));
    EXPECT_EQ(static_cast<std::vector<double>>(at(argument_aggregate_of_double)),
              std::get<argument_aggregate_of_double>(samples));
    EXPECT_EQ(static_cast<std::vector<std::string>>(at(argument_aggregate_of_string)),
              std::get<argument_aggregate_of_string>(samples));
    EXPECT_EQ(static_cast<std::vector<bitset>>(at(argument_aggregate_of_binary)),
              std::get<argument_aggregate_of_binary>(samples));
    EXPECT_EQ(static_cast<std::vector<std::vector<std::int64_t>>>(
                  at(argument_aggregate_of_aggregate_of_int)),
              std::get<argument_aggregate_of_aggregate_of_int>(samples));
    EXPECT_EQ(static_cast<std::vector<std::vector<double>>>(
                  at(argument_aggregate_of_aggregate_of_double)),
              std::get<argument_aggregate_of_aggregate_of_double>(samples));
}

// Each case overwrites attribute 0 with raw bytes and reads it as a `tribool`.
TEST_F(reads, BooleansReadAsLogicals) {
    struct {
        std::string bytes;
        tribool expected;
    } cases[] = {
        {"D\x01", true},
        {std::string("D\0", 2), false},
        {"E\x01", true},
        {std::string("E\0", 2), false},
        {"E\x02", boost::logic::indeterminate},
        // Not produced by any writer: anything else is false.
        {"E\x07", false},
        {"C" + le64(1), false},
    };
    for (const auto& c : cases) {
        put_raw(0, c.bytes);
        // A `tribool` from a boolean follows its byte; a logical's byte 2 gives indeterminate, and
        // any other byte or kind gives false.
        EXPECT_TRUE(same(at(0), c.expected)) << c.bytes;
    }
}

// Each conversion to a type other than the stored kind's type must give that type's default, not
// throw.
TEST_F(reads, AnotherKindGivesTheDefaultOfTheRequestedType) {
    store_samples();
    // Reads that need no instance or enumeration look-up, over every stored
    // kind but the enumeration (whose text needs the schema).
    for (std::size_t kind = 0; kind < test::stored_kind_count; ++kind) {
        // Converting an enumeration needs its text from the schema, so it is left out of this
        // sweep.
        if (kind == argument_enumeration) continue;
        SCOPED_TRACE(kind);
        attribute_value value = at(kind);
        if (kind != argument_int) {
            EXPECT_EQ(static_cast<std::int64_t>(value), 0);
        }
        if (kind != argument_bool) {
            EXPECT_FALSE(static_cast<bool>(value));
        }
        // A logical may be true or indeterminate, so only kinds other than bool and logical are
        // sure to read as plain false.
        if (kind != argument_bool && kind != argument_logical) {
            EXPECT_TRUE(same(value, false));
        }
        if (kind != argument_double) {
            EXPECT_EQ(static_cast<double>(value), 0.0);
        }
        if (kind != argument_string) {
            EXPECT_EQ(static_cast<std::string>(value), "");
        }
        if (kind != argument_binary) {
            EXPECT_EQ(static_cast<bitset>(value), bitset());
        }
        if (kind != argument_aggregate_of_int) {
            EXPECT_TRUE(static_cast<std::vector<std::int64_t>>(value).empty());
        }
        if (kind != argument_aggregate_of_double) {
            EXPECT_TRUE(static_cast<std::vector<double>>(value).empty());
        }
        if (kind != argument_aggregate_of_string) {
            EXPECT_TRUE(static_cast<std::vector<std::string>>(value).empty());
        }
        if (kind != argument_aggregate_of_binary) {
            EXPECT_TRUE(static_cast<std::vector<bitset>>(value).empty());
        }
        if (kind != argument_aggregate_of_aggregate_of_int) {
            EXPECT_TRUE(static_cast<std::vector<std::vector<std::int64_t>>>(value).empty());
        }
        if (kind != argument_aggregate_of_aggregate_of_double) {
            EXPECT_TRUE(static_cast<std::vector<std::vector<double>>>(value).empty());
        }
    }
    // An attribute with nothing stored reads as every default, including
    // empty lists of instances.
    EXPECT_EQ(static_cast<std::int64_t>(at(21)), 0);
    EXPECT_EQ(static_cast<std::string>(at(21)), "");
    EXPECT_TRUE(static_cast<std::vector<express::base>>(at(21)).empty());
    EXPECT_TRUE(static_cast<std::vector<std::vector<express::base>>>(at(21)).empty());
}

TEST_F(reads, ShortFixedSizeValuesAreInvalidData) {
    // Each case pairs raw bytes with a conversion that cannot decode them: an int one byte short,
    // a type letter with no payload, a truncated reference, or a value of another kind read as an
    // instance.
    std::vector<std::pair<std::string, std::function<void(const attribute_value&)>>> cases = {
        {"C" + le64(1).substr(0, 7),
         [](const attribute_value& v) {
             std::int64_t n = v;
             (void)n;
         }},
        {"F",
         [](const attribute_value& v) {
             double d = v;
             (void)d;
         }},
        {"D",
         [](const attribute_value& v) {
             bool b = v;
             (void)b;
         }},
        {"D",
         [](const attribute_value& v) {
             tribool t = v;
             (void)t;
         }},
        {"E",
         [](const attribute_value& v) {
             tribool t = v;
             (void)t;
         }},
        {"I" + le64(0),
         [](const attribute_value& v) {
             std::string s = v;
             (void)s;
         }},
        {"I" + le64(0),
         [](const attribute_value& v) {
             enumeration_reference e = v;
             (void)e;
         }},
        {"Ji" + le64(3).substr(0, 4),
         [](const attribute_value& v) {
             express::base b = v;
             (void)b;
         }},
        // Not a reference at all.
        {"C" + le64(1),
         [](const attribute_value& v) {
             express::base b = v;
             (void)b;
         }},
        // A first byte that is no type letter.
        {"z", [](const attribute_value& v) { v.type(); }},
        {"", [](const attribute_value& v) { v.size(); }},
    };
    for (const auto& c : cases) {
        // Every case reuses attribute 3, overwriting the previous case's bytes.
        put_raw(3, c.first);
        EXPECT_EQ(test::error_of<std::runtime_error>([&] { c.second(at(3)); }),
                  "Invalid data encountered")
            << c.first;
    }
    // Nothing stored is no reference either.
    EXPECT_EQ(test::error_of<std::runtime_error>([&] {
                  // Unlike the lists at 415, a single instance has no default, so reading one from
                  // an empty attribute fails.
                  express::base b = at(21);
                  (void)b;
              }),
              "Invalid data encountered");
}

TEST_F(reads, ListsThatDoNotDecodeKeepWhatWasRead) {
    // The second string claims 50 bytes but only 2 follow, so decoding stops and keeps "x";
    // `size()` agrees with it.
    put_raw(0, "N" + le64(1) + "x" + le64(50) + "yz");
    EXPECT_EQ(static_cast<std::vector<std::string>>(at(0)), std::vector<std::string>{"x"});
    EXPECT_EQ(at(0).size(), 1u);
    // The nested list keeps only its complete leading part, {{4}}, and drops the bytes after it.
    put_raw(1, "R" + le64(12) + le64(4) + "abcd" + le64(9));
    EXPECT_EQ(static_cast<std::vector<std::vector<std::int64_t>>>(at(1)),
              (std::vector<std::vector<std::int64_t>>{{4}}));
    // A list of instances ends before its first record that is no
    // reference; they are counted without being looked up.
    put_raw(2, "Pi" + le64(5) + "i" + le64(6) + "q" + le64(7));
    // Two references come before the 'q' record, so the count is 2 and neither instance is looked
    // up.
    EXPECT_EQ(at(2).size(), 2u);
    put_raw(3, "T" + le64(9) + "i" + le64(5) + le64(10) + "i" + le64(6));
    // The nested list of instances also counts only the inner list that decodes before the first
    // break.
    EXPECT_EQ(at(3).size(), 1u);
}

}  // namespace
