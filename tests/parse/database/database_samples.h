/*
 * Holds a database storage in a fresh temporary folder, a test schema, two records made from that
 * schema, and one sample value for each of the 20 stored kinds, so tests can write values and read
 * them back. database_world builds all of this in its constructor and opens the storage writable.
 * Its open method can later reopen the same folder, for instance read-only. samples returns the
 * values as a tuple whose position is the kind, and for_each_stored_sample walks that tuple in
 * index order, passing each index as a compile-time constant.
 */
#pragma once

// One sample value of every kind a database stores (0 to 19, in kind
// order), the instances they refer to, and a database storage in a
// temporary folder to store them in.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/value_types.h"
#include "parse/database/rocks_db_file_storage.h"
#include "tests/support/instance_records.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

using bitset = boost::dynamic_bitset<>;

// Member order matters: dir is built first and destroyed last, so the folder outlives the storage,
// and schema is built before the declaration pointers and records that are read from it.
struct database_world {
    temporary_directory dir;
    std::unique_ptr<schema_definition> schema;
    const declaration* every_kind;
    const declaration* label;
    const enumeration_type* units;
    std::shared_ptr<instance_data> wall5;
    std::shared_ptr<instance_data> label7;
    std::unique_ptr<impl::rocks_db_file_storage> storage;

    explicit database_world(const std::string& schema_name)
        : schema(build_test_schema(schema_name)),
          every_kind(schema->declaration_by_name("IfcEveryKind")),
          label(schema->declaration_by_name("IfcLabel")),
          units(schema->declaration_by_name("IfcUnitEnum")->as_enumeration_type()),
          wall5(make_record(*schema->declaration_by_name("IfcWall"), 5)),
          label7(make_record(*label, 7)) {
        open(false);
    }

    void open(bool read_only) {
        // Destroying the old storage before building the new one keeps two storages from being
        // open on the same folder at once.
        storage.reset();
        storage = std::make_unique<impl::rocks_db_file_storage>(dir.path().string(),
                                                                impl::storage_context{}, read_only);
    }

    express::base wall() const { return express::base(wall5); }
    express::base text() const { return express::base(label7); }

    // Kind k of the tuple is the value of argument_type k.
    auto samples() const {
        // The references point at wall5 and label7, which live as long as this world; bitset(3,
        // 5ul) holds the 3 bits 101.
        return std::make_tuple(
            blank(), derived(), std::int64_t{-42}, true,
            boost::logic::tribool(boost::logic::indeterminate), 2.5, std::string("h\xC3\xA9llo"),
            bitset(std::string("10110")), enumeration_reference(units, 2), wall(),
            empty_aggregate(), std::vector<std::int64_t>{1, -2, 3},
            std::vector<double>{0.5, -1e300}, std::vector<std::string>{"a", ""},
            std::vector<bitset>{bitset(3, 5ul), bitset()},
            std::vector<express::base>{wall(), text()}, empty_aggregate_of_aggregate(),
            std::vector<std::vector<std::int64_t>>{{1}, {}, {2, 3}},
            std::vector<std::vector<double>>{{}, {1.5}},
            std::vector<std::vector<express::base>>{{wall()}, {}, {text(), wall()}});
    }
};

// Must equal the number of elements samples returns.
constexpr std::size_t stored_kind_count = 20;

// Calls f(std::integral_constant<std::size_t, kind>, sample) for every
// sample.
template <typename Tuple, typename F, std::size_t... I>
void for_each_stored_sample_(const Tuple& samples, F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>(), std::get<I>(samples)), ...);
}
template <typename Tuple, typename F>
void for_each_stored_sample(const Tuple& samples, F&& f) {
    // The comma fold calls f in index order, starting with kind 0.
    for_each_stored_sample_(samples, std::forward<F>(f),
                            std::make_index_sequence<std::tuple_size_v<Tuple>>());
}

}  // namespace korvane::test
