/*
 * Holds helpers for the database document tests. database_of reaches the RocksDB storage behind a
 * document. describe and describe_model turn each attribute of each instance into a text line, so
 * that two documents compare as vectors of strings. header_text and directory_listing record the
 * header and the files on disk, for checks made before and after an operation. instances_by_id and
 * slots_of are shared by the copier and the describer, so both visit instances in the same order
 * and cover the same slots.
 */
#pragma once

// Helpers of the database document tests: copying an in-memory model into a
// database document (every instance created under its own id first, then
// every value set, references mapped by id) and comparing attribute values
// of two documents kind by kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/value_types.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"

namespace korvane::test {

inline impl::rocks_db_file_storage& database_of(file& doc) {
    // dynamic_cast gives null for any other kind of storage, which is turned into a logic_error
    // instead of being handed back to the caller.
    auto* storage =
        dynamic_cast<impl::rocks_db_file_storage*>(impl::file_internals::state(doc).storage.get());
    if (storage == nullptr) throw std::logic_error("not a database document");
    return *storage;
}

inline std::size_t slots_of(const express::base& instance) {
    const entity* ent = instance.declaration().as_entity();
    // A type instance, which has no entity declaration, counts as one slot: its wrapped value at
    // index 0, which is where map and describe_reference read it.
    return ent != nullptr ? ent->attribute_count() : 1;
}

// The entity instances of a document, sorted by id.
inline std::vector<express::base> instances_by_id(const file& doc) {
    std::vector<express::base> all;
    for (auto it = doc.begin(); it != doc.end(); ++it) all.push_back(it->second);
    // Sorting by id makes the order independent of how the document's iteration happens to run.
    std::sort(all.begin(), all.end(),
              [](const express::base& a, const express::base& b) { return a.id() < b.id(); });
    return all;
}

// Copies a model into a database document through the database setter.
class database_copier {
  public:
    explicit database_copier(file& target) : target_(target) {}

    // Creates every instance first, so that in the second pass every reference, whether forward or
    // cyclic, finds its target by id.
    void copy(const file& source) {
        std::vector<express::base> all = instances_by_id(source);
        for (const express::base& instance : all)
            target_.create(&instance.declaration(), instance.id());
        for (const express::base& instance : all) {
            express::base copy = target_.instance_by_id(static_cast<int>(instance.id()));
            for (std::size_t i = 0; i < slots_of(instance); ++i) copy_attribute(instance, copy, i);
        }
    }

    // Reads slot i, chooses by its kind, converts references through map, and writes the same kind
    // into the target.
    void copy_attribute(const express::base& from, const express::base& to, std::size_t i) {
        const attribute_value v = from.get_attribute_value(i);
        switch (v.type()) {
            case argument_null:
                // Null slots are skipped, so the target slot stays as create left it.
                return;
            case argument_derived:
                return set(to, i, derived());
            case argument_int:
                return set(to, i, static_cast<std::int64_t>(v));
            case argument_bool:
                return set(to, i, static_cast<bool>(v));
            case argument_logical:
                return set(to, i, static_cast<boost::logic::tribool>(v));
            case argument_double:
                return set(to, i, static_cast<double>(v));
            case argument_string:
                return set(to, i, static_cast<std::string>(v));
            case argument_binary:
                return set(to, i, static_cast<boost::dynamic_bitset<>>(v));
            case argument_enumeration:
                return set(to, i, static_cast<enumeration_reference>(v));
            case argument_entity_instance:
                return set(to, i, map(static_cast<express::base>(v)));
            case argument_empty_aggregate:
                // Empty aggregates go straight to the instance data behind `to`, reached by
                // locking its weak reference, instead of through set.
                return to.data_weak().lock()->set_attribute_value(i, empty_aggregate());
            case argument_aggregate_of_int:
                return set(to, i, static_cast<std::vector<std::int64_t>>(v));
            case argument_aggregate_of_double:
                return set(to, i, static_cast<std::vector<double>>(v));
            case argument_aggregate_of_string:
                return set(to, i, static_cast<std::vector<std::string>>(v));
            case argument_aggregate_of_binary:
                return set(to, i, static_cast<std::vector<boost::dynamic_bitset<>>>(v));
            case argument_aggregate_of_entity_instance:
                // References inside an aggregate are mapped one element at a time, so entity
                // members point into the target document.
                return set(to, i, map(static_cast<std::vector<express::base>>(v)));
            case argument_aggregate_of_empty_aggregate:
                return to.data_weak().lock()->set_attribute_value(i,
                                                                  empty_aggregate_of_aggregate());
            case argument_aggregate_of_aggregate_of_int:
                return set(to, i, static_cast<std::vector<std::vector<std::int64_t>>>(v));
            case argument_aggregate_of_aggregate_of_double:
                return set(to, i, static_cast<std::vector<std::vector<double>>>(v));
            // Each inner list is mapped on its own, which keeps the nesting.
            case argument_aggregate_of_aggregate_of_entity_instance: {
                std::vector<std::vector<express::base>> lists;
                for (const auto& inner : static_cast<std::vector<std::vector<express::base>>>(v))
                    lists.push_back(map(inner));
                return set(to, i, lists);
            }
            default:
                // Any kind without a case stops the copy with an error instead of being dropped
                // without notice.
                throw std::logic_error("unexpected kind");
        }
    }

  private:
    template <typename T>
    void set(const express::base& to, std::size_t i, const T& value) {
        express::base target = to;
        target.set_attribute_value(i, value);
    }

    // Entity instances by id; a type instance becomes a new one of the
    // same declaration and value.
    express::base map(const express::base& held) {
        // An entity resolves to the instance with the same id that the first pass of copy created.
        if (held.declaration().as_entity() != nullptr)
            return target_.instance_by_id(static_cast<int>(held.id()));
        // A type instance becomes a new instance every time it is met, so one that the source
        // holds in two places turns into two separate instances in the target.
        express::base copy = target_.create(&held.declaration());
        // Copies the wrapped value at slot 0; if that value is itself a type instance, map is
        // called again for it.
        copy_attribute(held, copy, 0);
        return copy;
    }
    std::vector<express::base> map(const std::vector<express::base>& held) {
        std::vector<express::base> copies;
        for (const express::base& h : held) copies.push_back(map(h));
        return copies;
    }

    file& target_;
};

// A value as text, kind by kind: references as "#id", type instances as
// their declaration name and value.
inline std::string describe(const attribute_value& v);

inline std::string describe_reference(const express::base& h) {
    // An empty handle is written as "<expired>" instead of being dereferenced.
    if (!h) return "<expired>";
    if (h.declaration().as_entity() != nullptr) return "#" + std::to_string(h.id());
    // A type instance is written as its declaration name around the description of its slot 0
    // value, so the kind and size appear inside the brackets too.
    return h.declaration().name() + "(" + describe(h.get_attribute_value(0)) + ")";
}

inline std::string describe_references(const std::vector<express::base>& handles) {
    std::string text = "(";
    // Every element is followed by a space, so two references print as "(#1 #2 )".
    for (const express::base& h : handles) text += describe_reference(h) + " ";
    return text + ")";
}

inline std::string describe(const attribute_value& v) {
    std::ostringstream out;
    // The kind name comes first, so equal values of different kinds still give different text.
    out << argument_type_to_string(v.type()) << ":";
    switch (v.type()) {
        case argument_int:
            out << static_cast<std::int64_t>(v);
            break;
        case argument_bool:
            out << static_cast<bool>(v);
            break;
        case argument_logical: {
            boost::logic::tribool t = static_cast<boost::logic::tribool>(v);
            // Indeterminate is tested first, because an indeterminate tribool used as a condition
            // counts as false and would otherwise print "false".
            out << (boost::logic::indeterminate(t) ? "unknown" : t ? "true" : "false");
            break;
        }
        case argument_double:
            out << static_cast<double>(v);
            break;
        case argument_string:
            out << static_cast<std::string>(v);
            break;
        case argument_binary:
            out << static_cast<boost::dynamic_bitset<>>(v);
            break;
        case argument_enumeration:
            // An enumeration is printed through its string conversion, the same way a string is.
            out << static_cast<std::string>(v);
            break;
        case argument_entity_instance:
            out << describe_reference(static_cast<express::base>(v));
            break;
        case argument_aggregate_of_int:
            for (auto n : static_cast<std::vector<std::int64_t>>(v)) out << n << " ";
            break;
        case argument_aggregate_of_double:
            for (auto n : static_cast<std::vector<double>>(v)) out << n << " ";
            break;
        case argument_aggregate_of_string:
            for (const auto& s : static_cast<std::vector<std::string>>(v)) out << s << " ";
            break;
        case argument_aggregate_of_binary:
            for (const auto& b : static_cast<std::vector<boost::dynamic_bitset<>>>(v))
                out << b << " ";
            break;
        case argument_aggregate_of_entity_instance:
            out << describe_references(static_cast<std::vector<express::base>>(v));
            break;
        case argument_aggregate_of_aggregate_of_int:
            for (const auto& l : static_cast<std::vector<std::vector<std::int64_t>>>(v)) {
                out << "(";
                for (auto n : l) out << n << " ";
                out << ")";
            }
            break;
        case argument_aggregate_of_aggregate_of_double:
            for (const auto& l : static_cast<std::vector<std::vector<double>>>(v)) {
                out << "(";
                for (auto n : l) out << n << " ";
                out << ")";
            }
            break;
        case argument_aggregate_of_aggregate_of_entity_instance:
            for (const auto& l : static_cast<std::vector<std::vector<express::base>>>(v))
                out << describe_references(l);
            break;
        // Kinds without a case here, such as null, derived or empty aggregates, print only their
        // kind name and their size.
        default:
            break;
    }
    // The size is added for every kind, so aggregates of different length cannot produce the same
    // line.
    out << " size " << v.size();
    return out.str();
}

// Every attribute of every entity instance, one line each:
// "#id TYPE i: kind:value size n".
inline std::vector<std::string> describe_model(const file& doc) {
    std::vector<std::string> lines;
    for (const express::base& instance : instances_by_id(doc)) {
        // Instances come in id order and slots in index order, so two documents with the same
        // content produce the same vector of lines.
        for (std::size_t i = 0; i < slots_of(instance); ++i) {
            lines.push_back("#" + std::to_string(instance.id()) + " " +
                            instance.declaration().name() + " " + std::to_string(i) + ": " +
                            describe(instance.get_attribute_value(i)));
        }
    }
    return lines;
}

inline std::string header_text(const file& doc) {
    std::ostringstream out;
    doc.header().write(out);
    return out.str();
}

// The names and sizes of the files of a directory, for telling whether
// anything was written to it.
inline std::map<std::string, std::uintmax_t> directory_listing(const std::filesystem::path& dir) {
    std::map<std::string, std::uintmax_t> listing;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // RocksDB's own info log is rotated by every open, read-only too.
        if (name.rfind("LOG", 0) == 0) continue;
        // The listing covers only the top level of the directory, and directories are entered with
        // size 0.
        listing[name] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return listing;
}

}  // namespace korvane::test
