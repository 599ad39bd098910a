#pragma once

// One model, two storages: the document tests that must hold for a model in
// memory and for the same model in a RocksDB directory run over
// `storage_model`, which either loads a hand-written file into memory or
// copies that file, instance by instance, into a new database document in a
// temporary folder (optionally closing and reopening it). Also the helpers
// that compare answers whose order each storage chooses for itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/file_state.h"
#include "parse/model/referenced_instances.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/support/inverse_invariant.h"
#include "tests/support/temporary_directory.h"

namespace korvane::test {

// Where the document under test keeps its instances.
enum class storage {
    memory,
    // A new database document, still open after it was filled.
    database,
    // The same, closed after filling and opened again (writable).
    reopened_database,
};

inline std::string storage_label(const ::testing::TestParamInfo<storage>& info) {
    switch (info.param) {
        case storage::memory:
            return "Memory";
        case storage::database:
            return "Database";
        case storage::reopened_database:
            return "ReopenedDatabase";
    }
    return "Unknown";
}

// gtest prints the parameter of a failing test: its name, not its bytes.
inline void PrintTo(storage kind, std::ostream* out) {
    *out << storage_label(::testing::TestParamInfo<storage>(kind, 0));
}

inline const storage all_storages[] = {storage::memory, storage::database,
                                       storage::reopened_database};

// "#id" for an entity instance, the declaration name for a type instance
// (whose id differs between the storages: 0 in memory, its stored number
// in a database), "<empty>" for an empty or expired handle.
inline std::string label_of(const express::base& handle) {
    if (!handle) return "<empty>";
    if (handle.declaration().as_entity() == nullptr) return handle.declaration().name();
    return "#" + std::to_string(handle.id());
}

// Labels in the order given, separated by spaces.
template <typename Handle>
std::string labels_of(const std::vector<Handle>& handles) {
    std::string text;
    for (const Handle& handle : handles) {
        if (!text.empty()) text += " ";
        text += label_of(handle);
    }
    return text;
}

// Labels as a multiset, for results whose order belongs to the storage.
template <typename Handle>
std::multiset<std::string> label_set(const std::vector<Handle>& handles) {
    std::multiset<std::string> labels;
    for (const Handle& handle : handles) labels.insert(label_of(handle));
    return labels;
}

// The labels of a space-separated text as a multiset.
inline std::multiset<std::string> label_set(const std::string& text) {
    std::multiset<std::string> labels;
    std::istringstream in(text);
    for (std::string label; in >> label;) labels.insert(label);
    return labels;
}

// The entity types the document's type iteration yields, by name.
inline std::multiset<std::string> type_names(const file& doc) {
    std::multiset<std::string> names;
    for (auto it = doc.types_begin(); it != doc.types_end(); ++it) names.insert((*it)->name());
    return names;
}

// (referrer, attribute position) for every reference to `id`, pairing
// instances_by_reference with get_inverse_indices_by_id entry by entry.
inline std::multiset<std::pair<std::string, int>> references_to(const file& doc, unsigned id) {
    const std::vector<express::base> referrers = doc.instances_by_reference(id);
    const std::vector<int> positions = doc.get_inverse_indices_by_id(id);
    EXPECT_EQ(referrers.size(), positions.size()) << "#" << id;
    std::multiset<std::pair<std::string, int>> pairs;
    for (std::size_t k = 0; k < std::min(referrers.size(), positions.size()); ++k)
        pairs.emplace(label_of(referrers[k]), positions[k]);
    return pairs;
}

// The inverse queries answer exactly what the attribute values hold
// (tests/support/inverse_invariant.h), in either storage: a database
// document counts no totals.
inline void expect_references_answered(const file& doc) {
    inverse_check_options options;
    const impl::file_state& state = impl::file_internals::state(doc);
    options.counts_totals = !state.has_storage() || state.in_memory() != nullptr;
    EXPECT_EQ(check_inverse_invariant(doc, options), std::vector<std::string>{});
}

// Fills `target`, a new document, with the model of `source` under the same
// ids: the header is assigned, and every entity instance is copied with
// add_entity under its own id after everything it refers to, so that no
// copy needs a new id. Length values stay as they are.
class id_keeping_copy {
  public:
    id_keeping_copy(file& target, const file& source) : target_(target), source_(source) {}

    // False when the model's references form a cycle: add_entity would then
    // give the instances of the cycle new ids, so nothing is copied.
    bool run() {
        if (has_cycle()) return false;
        target_.header().assign(source_.header());
        target_.rescale_length_units(false);
        for (const express::base& instance : instances_by_id(source_)) copy(instance);
        return true;
    }

  private:
    std::vector<express::base> targets_of(const express::base& instance) const {
        std::vector<express::base> targets;
        impl::for_each_referenced_instance(instance, [&](const express::base& target, int) {
            if (target.declaration().as_entity() != nullptr) targets.push_back(target);
        });
        return targets;
    }

    bool has_cycle() const {
        // 1: on the current path, 2: finished.
        std::map<unsigned, int> state;
        std::function<bool(const express::base&)> visit = [&](const express::base& at) {
            int& mark = state[at.id()];
            if (mark == 1) return true;
            if (mark == 2) return false;
            mark = 1;
            for (const express::base& target : targets_of(at))
                if (visit(target)) return true;
            state[at.id()] = 2;
            return false;
        };
        for (const express::base& instance : instances_by_id(source_))
            if (visit(instance)) return true;
        return false;
    }

    void copy(const express::base& instance) {
        if (!copied_.insert(instance.id()).second) return;
        for (const express::base& target : targets_of(instance)) copy(target);
        const express::base made = target_.add_entity(instance, static_cast<int>(instance.id()));
        EXPECT_EQ(made.id(), instance.id());
    }

    file& target_;
    const file& source_;
    std::set<unsigned> copied_;
};

// The model of a hand-written file of the test schema, in the storage
// asked for. The in-memory document of the same file is always there too
// (`source`), as the reference answer.
class storage_model {
  public:
    // From a file under tests/data/document.
    static std::unique_ptr<storage_model> from_fixture(storage kind, const std::string& name) {
        return std::unique_ptr<storage_model>(
            new storage_model(kind, std::make_unique<opened_document>(name)));
    }
    // From the instances of a data section.
    static std::unique_ptr<storage_model> from_data(storage kind, const std::string& instances) {
        return std::unique_ptr<storage_model>(
            new storage_model(kind, opened_document::from_data(instances)));
    }

    bool in_database() const { return kind_ != storage::memory; }
    storage kind() const { return kind_; }

    // An answer as the storage orders it, and the expected answer alike: in
    // memory the exact order, which the tests hold the in-memory storage to;
    // in a database, whose order is its own, sorted.
    template <typename Handle>
    std::string ordered(const std::vector<Handle>& handles) const {
        return ordered(labels_of(handles));
    }
    std::string ordered(const std::string& labels) const {
        if (!in_database()) return labels;
        const std::multiset<std::string> sorted = label_set(labels);
        std::string text;
        for (const std::string& label : sorted) text += (text.empty() ? "" : " ") + label;
        return text;
    }
    template <typename Number>
    std::vector<Number> ordered_numbers(std::vector<Number> numbers) const {
        if (in_database()) std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // The document under test.
    file& doc() const { return in_database() ? *database_ : *source_->doc; }
    // The in-memory document of the same file.
    file& source() const { return *source_->doc; }
    // The logger of the document under test.
    stored_log& log() { return in_database() ? database_log_ : source_->log; }

    express::base operator[](int id) const { return doc().instance_by_id(id); }
    const declaration* decl(const std::string& name) const {
        return doc().schema().declaration_by_name(name);
    }
    const entity& entity_named(const std::string& name) const { return *decl(name)->as_entity(); }

    // Closes the database document and opens its directory again; every
    // handle taken before expires. Nothing for a model in memory.
    void reopen(bool read_only = false) {
        if (!in_database()) return;
        database_.reset();
        database_ = std::make_unique<file>(path(), filetype::guess, read_only, database_log_.get());
        ASSERT_EQ(database_->good(), file_open_status::opened);
    }

    std::string path() const { return (directory_ / "model").string(); }

  private:
    storage_model(storage kind, std::unique_ptr<opened_document> source)
        : kind_(kind), source_(std::move(source)) {
        EXPECT_EQ(source_->doc->good(), file_open_status::opened);
        if (!in_database()) return;
        database_ = std::make_unique<file>(&source_->doc->schema(), filetype::database_directory,
                                           path(), database_log_.get());
        if (!id_keeping_copy(*database_, *source_->doc).run()) {
            // References in a cycle: created under their ids first, then set.
            database_->header().assign(source_->doc->header());
            database_copier(*database_).copy(*source_->doc);
        }
        if (kind_ == storage::reopened_database) reopen();
        // What filling logged (such as the first GlobalId of each copy) is
        // not what the tests look at.
        database_log_.get().clear();
    }

    storage kind_;
    std::unique_ptr<opened_document> source_;
    temporary_directory directory_;
    stored_log database_log_;
    std::unique_ptr<file> database_;
};

// The value-parameterised fixture: one test body per storage.
class StorageDocument : public ::testing::TestWithParam<storage> {
  protected:
    std::unique_ptr<storage_model> fixture(const std::string& name) const {
        return storage_model::from_fixture(GetParam(), name);
    }
    std::unique_ptr<storage_model> data(const std::string& instances) const {
        return storage_model::from_data(GetParam(), instances);
    }
    bool in_database() const { return GetParam() != storage::memory; }
};

}  // namespace korvane::test
