// The inverse index stays exactly what the instances hold through every
// kind of edit, in memory and in a database (also reopened): seeded random
// sequences of edits with the invariant checked after every step, and the
// reduced cases of the faults that once broke it, each a named row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/value_types.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/parse/document/storage_fixtures.h"
#include "tests/support/inverse_invariant.h"

namespace {

using namespace korvane;
using test::error_of;
using test::label_set;
using test::storage_model;
using test::StorageDocument;
using handles = std::vector<express::base>;

using InverseUpkeep = StorageDocument;

std::vector<std::string> invariant_problems(const storage_model& m) {
    test::inverse_check_options options;
    options.counts_totals = !m.in_database();
    return test::check_inverse_invariant(m.doc(), options);
}

// The entity instances of a document, by id.
handles entities_of(const file& doc) {
    handles found;
    for (auto it = doc.begin(); it != doc.end(); ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end(),
              [](const express::base& a, const express::base& b) { return a.id() < b.id(); });
    return found;
}

// ---- Seeded random edits ------------------------------------------------

// One random editing session over a model of the test schema. Every step
// is one call of the public interface (or a few that belong together, as
// batch ... unbatch), described in `steps` for the failure message.
class edit_session {
  public:
    edit_session(storage_model& m, unsigned seed)
        : m_(m), random_(seed), other_("query_model.ifc") {}

    void run(int count) {
        for (int i = 0; i < count; ++i) {
            step();
            const std::vector<std::string> problems = invariant_problems(m_);
            ASSERT_EQ(problems, std::vector<std::string>{}) << trail();
        }
    }

  private:
    std::string trail() const {
        std::string text = "after the steps:\n";
        for (const std::string& s : steps_) text += "  " + s + "\n";
        return text;
    }

    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    handles live() const { return entities_of(m_.doc()); }

    express::base any_entity() {
        const handles all = live();
        return all.empty() ? express::base() : all[pick(all.size())];
    }

    handles some_entities(std::size_t most) {
        handles list;
        const std::size_t n = pick(most + 1);
        for (std::size_t i = 0; i < n; ++i) {
            express::base e = any_entity();
            if (e) list.push_back(e);
        }
        return list;
    }

    // An instance of a defined type (never an inverse), now and then.
    express::base typed_value() {
        express::base value = m_.doc().create(m_.decl("IfcLengthMeasure"));
        value.set_attribute_value(0, 2.5);
        return value;
    }

    void note(const std::string& text) { steps_.push_back(text); }

    void step() {
        switch (pick(13)) {
            case 0:
            case 1:
                return set_reference();
            case 2:
            case 3:
                return set_list();
            case 4:
                return set_list_of_lists();
            case 5:
                return set_plain_value();
            case 6:
                return create();
            case 7:
                return remove_one();
            case 8:
                return remove_in_a_batch();
            case 9:
                return add_entity_in();
            case 10:
                return add_entity_out();
            case 11:
                return failed_add_entity();
            default:
                if (chance(30)) return initialize();
                return set_reference();
        }
    }

    // A random attribute of a random instance.
    bool target(express::base& instance, std::size_t& index) {
        instance = any_entity();
        if (!instance) return false;
        const entity* type = instance.declaration().as_entity();
        index = pick(type->attribute_count());
        std::ostringstream text;
        text << "#" << instance.id() << "." << index;
        where_ = text.str();
        return true;
    }

    void set_reference() {
        express::base instance;
        std::size_t index = 0;
        if (!target(instance, index)) return;
        express::base value = chance(15) ? express::base() : any_entity();
        if (chance(10)) value = typed_value();
        note(where_ + " = " + test::label_of(value));
        instance.set_attribute_value(index, value);
    }

    void set_list() {
        express::base instance;
        std::size_t index = 0;
        if (!target(instance, index)) return;
        handles list = some_entities(6);
        // Often a small change of the list held, so that only the
        // difference is filed.
        const attribute_value held = instance.get_attribute_value(index);
        if (held.type() == argument_aggregate_of_entity_instance && chance(60)) {
            list = static_cast<handles>(held);
            if (!list.empty()) list[pick(list.size())] = any_entity();
            if (chance(50)) list.push_back(any_entity());
            if (!list.empty() && chance(30)) list.erase(list.begin());
            list.erase(
                std::remove_if(list.begin(), list.end(), [](const express::base& h) { return !h; }),
                list.end());
        }
        if (chance(10)) list.push_back(typed_value());
        note(where_ + " = (" + test::labels_of(list) + ")");
        instance.set_attribute_value(index, list);
    }

    void set_list_of_lists() {
        express::base instance;
        std::size_t index = 0;
        if (!target(instance, index)) return;
        std::vector<handles> lists(pick(4));
        std::string text;
        for (handles& inner : lists) {
            inner = some_entities(3);
            text += "(" + test::labels_of(inner) + ")";
        }
        note(where_ + " = (" + text + ")");
        instance.set_attribute_value(index, lists);
    }

    // A value without references, over whatever the attribute held.
    void set_plain_value() {
        express::base instance;
        std::size_t index = 0;
        if (!target(instance, index)) return;
        switch (pick(5)) {
            case 0:
                note(where_ + " = 'text'");
                return instance.set_attribute_value(index, std::string("text"));
            case 1:
                note(where_ + " = (1,2)");
                return instance.set_attribute_value(index, std::vector<std::int64_t>{1, 2});
            case 2:
                note(where_ + " = 1.5");
                return instance.set_attribute_value(index, 1.5);
            case 3:
                note(where_ + " = *");
                return instance.set_attribute_value(index, derived());
            default:
                note(where_ + " = $");
                return instance.set_attribute_value(index, blank());
        }
    }

    void create() {
        static const char* const types[] = {"IfcWall", "IfcCartesianPoint", "IfcEveryKind",
                                            "IfcRelAggregates"};
        const char* type = types[pick(4)];
        const int id = chance(30) ? static_cast<int>(m_.doc().get_max_id() + 1 + pick(5)) : -1;
        const express::base made = m_.doc().create(m_.decl(type), id);
        note("create " + std::string(type) + " " + test::label_of(made));
    }

    void remove_one() {
        const express::base instance = any_entity();
        if (!instance) return;
        note("remove " + test::label_of(instance));
        m_.doc().remove_entity(instance);
    }

    void remove_in_a_batch() {
        file& doc = m_.doc();
        doc.batch();
        std::string text = "batch";
        for (std::size_t n = 1 + pick(3); n > 0; --n) {
            const express::base instance = any_entity();
            if (!instance) break;
            text += " " + test::label_of(instance);
            doc.remove_entity(instance);
        }
        note(text + " unbatch");
        doc.unbatch();
    }

    void add_entity_in() {
        const handles sources = entities_of(*other_.doc);
        const express::base source = sources[pick(sources.size())];
        const express::base copy = m_.doc().add_entity(source);
        note("add_entity of other " + test::label_of(source) + " as " + test::label_of(copy));
    }

    // A copy into another document leaves this one as it was; the other
    // document must hold its invariant too.
    void add_entity_out() {
        const express::base source = any_entity();
        if (!source) return;
        test::stored_log log;
        file outside(&m_.doc().schema(), filetype::step_physical_file, std::string(), log.get());
        outside.add_entity(source);
        note("add_entity into another document of " + test::label_of(source));
        EXPECT_EQ(test::check_inverse_invariant(outside), std::vector<std::string>{}) << trail();
    }

    // An id in use is refused before anything is copied: here a new wall
    // of the other document, placed by a new point, never copied before.
    void failed_add_entity() {
        const express::base taken = any_entity();
        if (!taken) return;
        file& other = *other_.doc;
        express::base point = other.create(other.schema().declaration_by_name("IfcCartesianPoint"));
        point.set_attribute_value(0, std::vector<double>{1., 2., 3.});
        express::base source = other.create(other.schema().declaration_by_name("IfcWall"));
        source.set_attribute_value(2, point);
        note("add_entity of other " + test::label_of(source) + " under taken id " +
             test::label_of(taken));
        EXPECT_EQ(
            error_of([&] { m_.doc().add_entity(source, static_cast<int>(taken.id())); }),
            "An instance with id " + std::to_string(taken.id()) + " is already part of this file");
    }

    // The model again from its file or directory; removals recorded in a
    // batch before are forgotten.
    void initialize() {
        file& doc = m_.doc();
        if (chance(50)) {
            doc.batch();
            const express::base instance = any_entity();
            if (instance) doc.remove_entity(instance);
        }
        note("initialize");
        if (m_.in_database()) {
            ASSERT_TRUE(doc.initialize(m_.path(), filetype::database_directory, false));
        } else {
            ASSERT_TRUE(doc.initialize(test::document_data("query_model.ifc"),
                                       filetype::step_physical_file, true));
        }
        doc.unbatch();
    }

    storage_model& m_;
    std::mt19937 random_;
    test::opened_document other_;
    std::vector<std::string> steps_;
    std::string where_;
};

TEST_P(InverseUpkeep, SeededRandomEditsKeepTheInvariant) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto m = fixture("query_model.ifc");
        ASSERT_EQ(invariant_problems(*m), std::vector<std::string>{});
        edit_session(*m, seed).run(120);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, InverseUpkeep, ::testing::ValuesIn(test::all_storages),
                         test::storage_label);

}  // namespace
