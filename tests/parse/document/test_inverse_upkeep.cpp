// The inverse index stays exactly what the instances hold through every
// kind of edit, in memory and in a database (also reopened): seeded random
// sequences of edits with the invariant checked after every step, and the
// reduced cases of the faults that once broke it, each a named row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/value_types.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/parse/document/storage_fixtures.h"
#include "tests/support/inverse_invariant.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using test::error_of;
using test::label_set;
using test::storage_model;
using test::StorageDocument;
using handle_list = std::vector<express::base>;

using InverseUpkeep = StorageDocument;

// The check reads the whole document. Totals are compared only for a model held in memory; for a
// model in a database `counts_totals` is off and only the other parts of the check run.
std::vector<std::string> invariant_problems(const storage_model& m) {
    test::inverse_check_options options;
    options.counts_totals = !m.in_database();
    return test::check_inverse_invariant(m.doc(), options);
}

// ---- Seeded random edits ------------------------------------------------

// One random editing session over a model of the test schema. Every step
// is one call of the public interface (or a few that belong together, as
// batch ... unbatch), described in `steps` for the failure message.
class edit_session {
  public:
    // The seed fixes the whole sequence of choices, so a failing run repeats exactly with the same
    // seed. `other_` is a second document, opened from query_model.ifc, that serves as the source
    // of the cross-document copies.
    edit_session(storage_model& m, unsigned seed)
        : m_(m), random_(seed), other_("query_model.ifc") {}

    // The invariant is checked after every single step, not only at the end. The first problem
    // stops the run through ASSERT_EQ, which returns only from this method, and the message lists
    // every step taken so far.
    void run(int count) {
        for (int i = 0; i < count; ++i) {
            step();
            const std::vector<std::string> problems = invariant_problems(m_);
            ASSERT_EQ(problems, std::vector<std::string>{}) << trail();
        }
    }

  private:
    // Lists the notes in the order the steps ran, one per line, each indented by two spaces.
    std::string trail() const {
        std::string text = "after the steps:\n";
        for (const std::string& s : steps_) text += "  " + s + "\n";
        return text;
    }

    // Uniform over 0 to n - 1, so n must be at least 1. For example, pick(13) gives 0 to 12.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    // pick(100) gives 0 to 99, so chance(30) is true for 30 of the 100 equally likely values.
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    // Fetched again on each call, so instances created or removed by earlier steps are seen.
    handle_list live() const { return test::instances_by_id(m_.doc()); }

    // Gives an empty handle when the model holds no instance; callers test for that before using
    // the result.
    express::base any_entity() {
        const handle_list all = live();
        return all.empty() ? express::base() : all[pick(all.size())];
    }

    // The length is drawn from 0 to `most`. The picks are independent, so an instance can appear
    // more than once. Empty handles are left out, so on an empty model the list stays empty.
    handle_list some_entities(std::size_t most) {
        handle_list list;
        const std::size_t n = pick(most + 1);
        for (std::size_t i = 0; i < n; ++i) {
            express::base e = any_entity();
            if (e) list.push_back(e);
        }
        return list;
    }

    // An instance of a defined type (never an inverse), now and then.
    express::base typed_value() {
        // Each call creates a new instance in the document, holding 2.5 at position 0.
        express::base value = m_.doc().create(m_.decl("IfcLengthMeasure"));
        value.set_attribute_value(0, 2.5);
        return value;
    }

    // Each note becomes one line of the trail printed on failure.
    void note(const std::string& text) { steps_.push_back(text); }

    // Of the 13 equal cases, set_reference gets cases 0 and 1 plus 70% of case 12, about 21% of
    // steps. set_list gets two cases, about 15%. Every other kind gets about 8%. Re-initializing
    // happens on about 2.3% of steps (0.3 of 1/13).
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
        // Records the chosen place as "#id.index", for example "#7.3", in `where_`, for the note
        // of the same step.
        instance = any_entity();
        if (!instance) return false;
        const entity* type = instance.declaration().as_entity();
        // Any position of the entity may be drawn, including one whose attribute cannot hold a
        // reference.
        index = pick(type->attribute_count());
        std::ostringstream text;
        text << "#" << instance.id() << "." << index;
        where_ = text.str();
        return true;
    }

    // Gives an empty handle 15% of the time, otherwise any instance, which may be the target
    // itself. Afterwards the value is replaced 10% of the time by a new typed value.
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
        // This fresh list is used unless the held list is changed instead, as below.
        handle_list list = some_entities(6);
        // Often a small change of the list held, so that only the
        // difference is filed.
        const attribute_value held = instance.get_attribute_value(index);
        // Only when the attribute already holds a list of instances, and then 60% of the time. One
        // element is replaced, one is maybe appended, and the first is maybe dropped.
        if (held.type() == argument_aggregate_of_entity_instance && chance(60)) {
            list = static_cast<handle_list>(held);
            if (!list.empty()) list[pick(list.size())] = any_entity();
            if (chance(50)) list.push_back(any_entity());
            if (!list.empty() && chance(30)) list.erase(list.begin());
            // Takes out any empty handle, so the list handed over holds only instances.
            list.erase(
                std::remove_if(list.begin(), list.end(), [](const express::base& h) { return !h; }),
                list.end());
        }
        // A typed value at the end mixes kinds in one list, once in ten times.
        if (chance(10)) list.push_back(typed_value());
        note(where_ + " = (" + test::labels_of(list) + ")");
        instance.set_attribute_value(index, list);
    }

    void set_list_of_lists() {
        express::base instance;
        std::size_t index = 0;
        if (!target(instance, index)) return;
        // From zero to three inner lists, each of zero to three instances, so both the outer list
        // and the inner ones can be empty.
        std::vector<handle_list> lists(pick(4));
        std::string text;
        for (handle_list& inner : lists) {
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
        // None of the five values holds a reference. Any record the attribute filed for what it
        // held before has to go.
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
        // Instances of these four types are created with their attributes unset.
        static const char* const types[] = {"IfcWall", "IfcCartesianPoint", "IfcEveryKind",
                                            "IfcRelAggregates"};
        const char* type = types[pick(4)];
        // 30% of the time the id is above the current largest id: with 40 in use, it is 41 to 45,
        // which can leave gaps. Otherwise -1 is passed to create.
        const int id = chance(30) ? static_cast<int>(m_.doc().get_max_id() + 1 + pick(5)) : -1;
        const express::base made = m_.doc().create(m_.decl(type), id);
        note("create " + std::string(type) + " " + test::label_of(made));
    }

    // A single removal outside batch mode.
    void remove_one() {
        const express::base instance = any_entity();
        if (!instance) return;
        note("remove " + test::label_of(instance));
        m_.doc().remove_entity(instance);
    }

    // One to three removals between batch and unbatch. run checks the invariant only after
    // unbatch, when the whole batch has been applied.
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

    // The source list comes from the other document. That document also grows with the instances
    // failed_add_entity creates in it, so those can be copied too. pick needs the list to be
    // non-empty.
    void add_entity_in() {
        const handle_list sources = test::instances_by_id(*other_.doc);
        const express::base source = sources[pick(sources.size())];
        const express::base copy = m_.doc().add_entity(source);
        note("add_entity of other " + test::label_of(source) + " as " + test::label_of(copy));
    }

    // A copy into another document leaves this one as it was; the other
    // document must hold its invariant too.
    void add_entity_out() {
        // The copy goes into a new empty document of the same schema, with no file name. That
        // document is checked here because run checks only this one.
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
        // Ends early on an empty model, which has no id to collide with.
        const express::base taken = any_entity();
        if (!taken) return;
        file& other = *other_.doc;
        // The point and the wall are created anew in the other document on each call. A copy that
        // had started would leave a point that is new to this model, which the following invariant
        // check would see.
        express::base point = other.create(other.schema().declaration_by_name("IfcCartesianPoint"));
        point.set_attribute_value(0, std::vector<double>{1., 2., 3.});
        express::base source = other.create(other.schema().declaration_by_name("IfcWall"));
        source.set_attribute_value(2, point);
        note("add_entity of other " + test::label_of(source) + " under taken id " +
             test::label_of(taken));
        // The copy asks for an id already in use and must throw exactly this message.
        EXPECT_EQ(
            error_of([&] { m_.doc().add_entity(source, static_cast<int>(taken.id())); }),
            "An instance with id " + std::to_string(taken.id()) + " is already part of this file");
    }

    // The model again from its file or directory; removals recorded in a
    // batch before are forgotten.
    void initialize() {
        // Half of the time a removal is left pending in batch mode when initialize runs.
        file& doc = m_.doc();
        if (chance(50)) {
            doc.batch();
            const express::base instance = any_entity();
            if (instance) doc.remove_entity(instance);
        }
        note("initialize");
        // A database is reopened from its own directory. A model in memory is read again from
        // query_model.ifc.
        if (m_.in_database()) {
            ASSERT_TRUE(doc.initialize(m_.path(), filetype::database_directory, false));
        } else {
            ASSERT_TRUE(doc.initialize(test::document_data("query_model.ifc"),
                                       filetype::step_physical_file, true));
        }
        // After initialize, unbatch has nothing recorded to remove; InitializeEndsBatchMode checks
        // this directly.
        doc.unbatch();
    }

    // A reference: the model must outlive the session.
    storage_model& m_;
    std::mt19937 random_;
    // Kept open for the whole session, so its instances and its growth persist between steps.
    test::opened_document other_;
    std::vector<std::string> steps_;
    // Written by target and read only by the note of the same step.
    std::string where_;
};

// Four seeds of 120 steps each, each on a fresh fixture model. The model is checked first, so a
// problem is not blamed on the edits.
TEST_P(InverseUpkeep, SeededRandomEditsKeepTheInvariant) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto m = fixture("query_model.ifc");
        ASSERT_EQ(invariant_problems(*m), std::vector<std::string>{});
        edit_session(*m, seed).run(120);
        // A fatal failure inside run returns only from run, so the test stops here instead of
        // trying the next seed.
        if (HasFatalFailure()) return;
    }
}

// ---- Reduced cases: references as a file holds them ----------------------

// "#referrer.attribute" for every reference to `id`, sorted.
std::string references_to(const file& doc, unsigned id) {
    // Duplicates are kept: one list holding #1 twice gives two pairs.
    std::vector<std::string> pairs;
    for (const auto& [referrer, position] : test::references_to(doc, id))
        pairs.push_back(referrer + "." + std::to_string(position));
    // The sort is by string, so "#3.15" comes before "#3.7". References #2.2, #3.7 and #3.15 give
    // "#2.2 #3.15 #3.7".
    std::sort(pairs.begin(), pairs.end());
    std::string text;
    for (const std::string& pair : pairs) text += (text.empty() ? "" : " ") + pair;
    return text;
}

// IfcEveryKind with the given values at the given positions, "$" elsewhere.
std::string every_kind(unsigned id, const std::vector<std::pair<int, std::string>>& values) {
    // 22 attributes: position 21 is derived ("*") and every other position is "$" unless given.
    // Positions must be below 22.
    std::vector<std::string> slots(22, "$");
    slots[21] = "*";
    for (const auto& [position, value] : values) slots[position] = value;
    std::string text = "#" + std::to_string(id) + "=IFCEVERYKIND(";
    // For example, every_kind(2, {{15, "(1,#1)"}}) gives "#2=IFCEVERYKIND(" followed by fifteen
    // "$", then "(1,#1)", then "$,$,$,$,$,*);".
    for (std::size_t i = 0; i < slots.size(); ++i) text += (i == 0 ? "" : ",") + slots[i];
    return text + ");\n";
}

// A file of the test schema holding `data`, opened from its path in full or
// lazily.
class file_model {
  public:
    // The test schema plugins are found through this search path. FILE_SCHEMA names the test
    // schema, so the file is read with it.
    file_model(const std::string& data, bool lazy, const std::vector<std::string>& bypassed = {}) {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
        const std::filesystem::path path = folder_.path() / "model.ifc";
        test::write_file(path,
                         "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                         "FILE_NAME('','',(''),(''),'','','');\n"
                         "FILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\nENDSEC;\nDATA;\n" +
                             data + "ENDSEC;\nEND-ISO-10303-21;\n");
        // Lazy loading and bypassed types are set on the uninitialized document, so initialize
        // reads the file with them.
        doc = std::make_unique<file>(uninitialized_tag{}, log.get());
        doc->lazy_loading(lazy);
        for (const std::string& type : bypassed) doc->bypass_type(type);
        doc->initialize(path.string(), filetype::step_physical_file, true);
        EXPECT_TRUE(doc->good());
        // Confirms the requested lazy setting is the one in effect.
        EXPECT_EQ(doc->lazy_loading(), lazy);
    }
    const declaration* decl(const std::string& name) const {
        return doc->schema().declaration_by_name(name);
    }

    // Declared before `doc`, so the folder and the log exist while the document is built. Members
    // are destroyed in reverse order, so the document goes first.
    test::temporary_directory folder_;
    test::stored_log log;
    std::unique_ptr<file> doc;
};

struct file_row {
    const char* name;
    std::string data;
    std::vector<std::string> bypassed;
    // The instance asked about, and the references to it a full read keeps.
    unsigned id;
    // Pairs sorted as references_to gives them; an empty string means no reference is kept.
    const char* references;
};

// Each row: lazily opened and read in full, the references to `id` are
// those the instances hold, before and after every instance is read, and
// the invariant holds.
TEST(InverseUpkeepOfFiles, LazyAndFullReadsKeepOnlyTheReferencesInstancesHold) {
    // Every row that uses `point` asks about #1.
    const std::string point = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n";
    // In the last row: two at .15 come from the list (#1,#1), two at .18 come from ((#1),(#7,#1)),
    // and one at .7 comes from the plain #1.
    const file_row rows[] = {
        {"a list of mixed kinds drops the reference",
         point + every_kind(2, {{15, "(1,#1)"}}),
         {},
         1,
         ""},
        {"a third list level drops the reference",
         point + every_kind(3, {{18, "(((#1)))"}}),
         {},
         1,
         ""},
        {"a surplus parameter of a typed value is dropped",
         point + "#4=IFCMEASUREWITHUNIT(IFCLABEL('x',#1),$);\n",
         {},
         1,
         ""},
        {"a reference inside a typed value belongs to the value",
         point + every_kind(5, {{8, "IFCINTEGER(#1)"}, {7, "#1"}}),
         {},
         1,
         "#5.7"},
        {"of two values in one attribute the last is kept",
         point + every_kind(6, {{7, "'x' #1"}, {8, "#1 (1)"}}),
         {},
         1,
         "#6.7"},
        {"a reference to a missing name is none",
         "#1=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#99,(#98,#1));\n",
         {},
         99,
         ""},
        {"a reference to a bypassed instance is none",
         "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,$,$);\n"
         "#2=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#1,#3));\n"
         "#3=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','p',$);\n",
         {"IfcWall"},
         1,
         ""},
        {"a repeated name leaves no record of its first definition",
         "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#10=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,#3,$);\n"
         "#10=IFCCARTESIANPOINT((1.,1.,1.));\n",
         {},
         3,
         ""},
        {"a repeated name keeps the records of its last definition",
         "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#10=IFCCARTESIANPOINT((1.,1.,1.));\n"
         "#10=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,#3,$);\n",
         {},
         3,
         "#10.2"},
        {"lists and lists of lists of references are kept",
         point + every_kind(7, {{15, "(#1,#1)"}, {18, "((#1),(#7,#1))"}, {7, "#1"}}),
         {},
         1,
         "#7.15 #7.15 #7.18 #7.18 #7.7"},
    };
    // Both modes run for every row. The references are asked for before the invariant check reads
    // every instance, and again after it, so a lazy document must answer the same before and after
    // its instances are read.
    for (const file_row& row : rows) {
        for (const bool lazy : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (lazy ? ", lazily" : ", in full"));
            file_model m(row.data, lazy, row.bypassed);
            EXPECT_EQ(references_to(*m.doc, row.id), row.references);
            EXPECT_EQ(test::check_inverse_invariant(*m.doc), std::vector<std::string>{});
            EXPECT_EQ(references_to(*m.doc, row.id), row.references);
        }
    }
}

// #98 and #99 are missing when the file is opened. Creating them afterwards must not connect them
// to #1.
TEST(InverseUpkeepOfFiles, ReferenceToAMissingNameStaysUnsetWhenThatIdIsCreatedLater) {
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazily" : "in full");
        file_model m("#1=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#99,(#98));\n", lazy);
        // Id 99 is given explicitly, matching the dangling name in the file.
        express::base wall = m.doc->create(m.decl("IfcWall"), 99);
        m.doc->create(m.decl("IfcWall"), 98);
        // Read only now, lazily: the names were missing when the file was
        // opened, as for a full read.
        const express::base relation = m.doc->instance_by_id(1);
        // Attribute 2 reads as null, and the list at 3 keeps neither name.
        EXPECT_TRUE(relation.get_attribute_value(2).isNull());
        EXPECT_EQ(static_cast<handle_list>(relation.get_attribute_value(3)).size(), 0u);
        EXPECT_EQ(test::label_set(m.doc->get_inverse(99, m.decl("IfcRelAggregates"), 2)),
                  test::label_set(""));
        EXPECT_EQ(references_to(*m.doc, 98), "");
        EXPECT_EQ(test::check_inverse_invariant(*m.doc), std::vector<std::string>{});
        const std::vector<std::string> errors = m.log.messages(logger::severity::error);
        // The error about #99 is expected exactly once, in full and in lazy mode alike. find(...)
        // == 0 means the message begins with that text.
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [](const std::string& e) {
                                    return e.find("Instance reference #99 used by instance #1") ==
                                           0;
                                }),
                  1);
    }
}

TEST(InverseUpkeepOfFiles, RemovingTheHolderOfATypedValueLeavesNoRecord) {
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazily" : "in full");
        // The only reference to #1 sits inside the typed value at position 8.
        file_model m("#1=IFCCARTESIANPOINT((0.,0.,0.));\n" + every_kind(2, {{8, "IFCINTEGER(#1)"}}),
                     lazy);
        // Removing the holder must take the record filed for the typed value with it. Only then
        // can #1 be removed and the invariant hold.
        m.doc->remove_entity(m.doc->instance_by_id(2));
        EXPECT_EQ(references_to(*m.doc, 1), "");
        m.doc->remove_entity(m.doc->instance_by_id(1));
        EXPECT_EQ(test::check_inverse_invariant(*m.doc), std::vector<std::string>{});
    }
}

// ---- Reduced cases: edits ------------------------------------------------

const char* const point_and_wall =
    "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
    "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','w',#1,$);\n";

// References to #1 are #2.2, #3.7 and #3.15. The only reference to #2 is #3.15.
std::string wall_model() {
    return std::string(point_and_wall) + every_kind(3, {{15, "(#1,#2)"}, {7, "#1"}});
}

// Queries about #1 and its removal, once its referrer #3 is gone.
void expect_queries_pass_over_a_gone_referrer(storage_model& m) {
    // Of the three referrers, #2.2 is the only one left.
    file& doc = m.doc();
    EXPECT_EQ(references_to(doc, 1), "#2.2");
    // Neither a type filter with every position (-1) nor a position filter with no type finds the
    // gone #3.
    EXPECT_EQ(test::labels_of(doc.get_inverse(1, m.decl("IfcEveryKind"), -1)), "");
    EXPECT_EQ(test::labels_of(doc.get_inverse(1, nullptr, 15)), "");
    std::vector<std::uint32_t> walked;
    // Each visited id is recorded, and returning true lets the walk go on. Only #2 may be visited.
    doc.all_referencing_instances(1, [&](std::uint32_t id) {
        walked.push_back(id);
        return true;
    });
    EXPECT_EQ(walked, std::vector<std::uint32_t>{2});
    // Removing #1 must succeed, and it clears #2's reference to it.
    EXPECT_EQ(error_of([&] { doc.remove_entity(m[1]); }), "<no error>");
    EXPECT_EQ(references_to(doc, 1), "");
    EXPECT_TRUE(doc.instance_by_id(2).get_attribute_value(2).isNull());
}

TEST_P(InverseUpkeep, ValuesWithoutReferencesOverReferencesDropTheirRecords) {
    struct row {
        const char* name;
        std::function<void(express::base&)> set;
    };
    const row rows[] = {
        {"a string over a reference",
         [](express::base& e) { e.set_attribute_value(7, std::string("x")); }},
        {"an integer list over a list",
         [](express::base& e) {
             e.set_attribute_value(15, std::vector<std::int64_t>{1, 2});
         }},
        {"a real over a reference", [](express::base& e) { e.set_attribute_value(7, 1.5); }},
        {"blank over a list", [](express::base& e) { e.set_attribute_value(15, blank()); }},
    };
    // Each row starts from a fresh model.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto m = data(wall_model());
        express::base every = (*m)[3];
        r.set(every);
        EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
        // Both attributes are blanked before #3 goes, so the queries see #3 only as a gone
        // referrer.
        every.set_attribute_value(7, blank());
        every.set_attribute_value(15, blank());
        m->doc().remove_entity(every);
        expect_queries_pass_over_a_gone_referrer(*m);
        EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
    }
}

// The plain unset keeps the records of what it drops (no upkeep); they name
// their referrer until it goes, and are passed over after that.
TEST_P(InverseUpkeep, UnsetKeepsItsRecordsUntilTheReferrerGoes) {
    const auto m = data(wall_model());
    express::base every = (*m)[3];
    // The unset values read as null, yet references_to below still lists #3.15 and #3.7.
    every.unset_attribute_value(7);
    every.unset_attribute_value(15);
    EXPECT_TRUE(every.get_attribute_value(7).isNull());
    EXPECT_EQ(references_to(m->doc(), 1), "#2.2 #3.15 #3.7");
    EXPECT_EQ(references_to(m->doc(), 2), "#3.15");
    // The inverse query still names #3 through attribute 7.
    EXPECT_EQ(test::label_set(m->doc().get_inverse(1, m->decl("IfcEveryKind"), 7)),
              test::label_set("#3"));
    m->doc().remove_entity(every);
    expect_queries_pass_over_a_gone_referrer(*m);
    // Once #3 is removed, its records are skipped, including the only one pointing to #2.
    EXPECT_EQ(references_to(m->doc(), 2), "");
    EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
}

TEST_P(InverseUpkeep, UnsetThenRemovingTheReferrerInABatchPassesOverItsRecords) {
    const auto m = data(wall_model());
    express::base every = (*m)[3];
    // A kept record is left behind by the unset at 15, and then both referrers are removed
    // together in one batch.
    every.unset_attribute_value(15);
    m->doc().batch();
    m->doc().remove_entity(every);
    m->doc().remove_entity((*m)[2]);
    m->doc().unbatch();
    EXPECT_EQ(references_to(m->doc(), 1), "");
    // Passing over those records must let #1 go without error.
    EXPECT_EQ(error_of([&] { m->doc().remove_entity((*m)[1]); }), "<no error>");
    EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
}

TEST_P(InverseUpkeep, HandlesOfAnotherDocumentAreRefused) {
    const auto m = data(wall_model());
    test::opened_document other("query_model.ifc");
    const std::string refused = "Instance reference belongs to another document";
    // A record that belongs to no document counts as another document's.
    const auto loose =
        std::make_shared<instance_data>(nullptr, m->decl("IfcWall"), 5u, attribute_array(4));
    const express::base nowhere(loose);
    // Both strangers go through the three setters below.
    for (const express::base& stranger : {other[10], nowhere}) {
        express::base every = (*m)[3];
        EXPECT_EQ(error_of([&] { every.set_attribute_value(7, stranger); }), refused);
        // The stranger is the second element. The whole assignment is refused, leaving #1 in the
        // list unchanged, as the checks below show.
        EXPECT_EQ(error_of([&] {
                      every.set_attribute_value(15, handle_list{(*m)[1], stranger});
                  }),
                  refused);
        EXPECT_EQ(
            error_of([&] {
                every.set_attribute_value(18, std::vector<handle_list>{{(*m)[2]}, {stranger}});
            }),
            refused);
        // Nothing changed.
        EXPECT_EQ(test::label_of(every.get_attribute_value(7)), "#1");
        // The attribute still holds #1 and #2, as in wall_model.
        EXPECT_EQ(test::labels_of(static_cast<handle_list>(every.get_attribute_value(15))),
                  "#1 #2");
        EXPECT_TRUE(every.get_attribute_value(18).isNull());
        EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
    }
    // An empty or expired handle still unsets.
    express::base every = (*m)[3];
    // An empty handle is accepted and sets null.
    every.set_attribute_value(7, express::base());
    EXPECT_TRUE(every.get_attribute_value(7).isNull());
    // Copying is the way across.
    every.set_attribute_value(7, m->doc().add_entity(other[10]));
    EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
}

TEST_P(InverseUpkeep, FailedAddEntityLeavesNothingBehind) {
    const auto m = data(wall_model());
    test::opened_document other("query_model.ifc");
    // A snapshot of the whole model, compared after the failures.
    const std::vector<std::string> before = test::describe_model(m->doc());
    // Wall #10 refers to point #20: an id in use is refused before the
    // point is copied.
    EXPECT_EQ(error_of([&] { m->doc().add_entity(other[10], 2); }),
              "An instance with id 2 is already part of this file");
    // Id 0 is refused with its own message.
    EXPECT_EQ(error_of([&] { m->doc().add_entity(other[10], 0); }), "Invalid instance id 0");
    // Neither failure may leave a copied point or any other change behind.
    EXPECT_EQ(test::describe_model(m->doc()), before);
    // The next copy makes its point anew, with its coordinates.
    const express::base wall = m->doc().add_entity(other[10]);
    // Attribute 2 of the copied wall is its placement point.
    const express::base placement = wall.get_attribute_value(2);
    EXPECT_EQ(static_cast<std::vector<double>>(placement.get_attribute_value(0)),
              (std::vector<double>{0., 0., 0.}));
    EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
}

// Replacing the storage forgets the removals recorded in a batch: unbatch
// then removes nothing of the new model and leaves batch mode.
TEST_P(InverseUpkeep, InitializeEndsBatchMode) {
    // The removal of #10 is only recorded, since batch mode is on.
    const auto m = fixture("query_model.ifc");
    file& doc = m->doc();
    doc.batch();
    doc.remove_entity((*m)[10]);
    // The database is reopened from its directory; the model in memory is replaced by
    // sample_model.ifc.
    if (in_database()) {
        ASSERT_TRUE(doc.initialize(m->path(), filetype::database_directory, false));
    } else {
        ASSERT_TRUE(doc.initialize(test::document_data("sample_model.ifc"),
                                   filetype::step_physical_file, true));
    }
    // unbatch throws nothing, and #10 is still there afterwards.
    EXPECT_EQ(error_of([&] { doc.unbatch(); }), "<no error>");
    EXPECT_EQ(test::label_of(doc.instance_by_id(10)), "#10");
    // Not in batch mode: a removal happens at once.
    doc.remove_entity(doc.instance_by_id(10));
    // After the immediate removal, asking for #10 throws this message.
    EXPECT_EQ(error_of([&] { doc.instance_by_id(10); }), "Instance #10 not found");
    EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
}

TEST(InverseUpkeepOfFiles, InitializeWithoutTheBatchedIdEndsBatchModeToo) {
    // Here the replacing file is traversal_model.ifc, not the model that held #10.
    file_model m("#10=IFCCARTESIANPOINT((0.,0.,0.));\n", false);
    m.doc->batch();
    m.doc->remove_entity(m.doc->instance_by_id(10));
    ASSERT_TRUE(m.doc->initialize(test::document_data("traversal_model.ifc"),
                                  filetype::step_physical_file, true));
    EXPECT_EQ(error_of([&] { m.doc->unbatch(); }), "<no error>");
    // A second unbatch, with batch mode already ended, is also accepted.
    EXPECT_EQ(error_of([&] { m.doc->unbatch(); }), "<no error>");
}

// A database knows the ids it stores as soon as it is opened.
TEST_P(InverseUpkeep, LargestIdIsKnownOnOpeningAndNewIdsFollowIt) {
    const auto m = fixture("query_model.ifc");
    // The reopened document learns the largest id from the database, without any instance having
    // been read.
    m->reopen();
    file& doc = m->doc();
    EXPECT_EQ(doc.get_max_id(), 40u);
    // The expectations show that after fresh_id has given 41, create hands out 42.
    EXPECT_EQ(doc.fresh_id(), 41u);
    const express::base made = doc.create(m->decl("IfcWall"));
    EXPECT_EQ(made.id(), 42u);
    EXPECT_EQ(invariant_problems(*m), std::vector<std::string>{});
}

// Every TEST_P above runs once for each storage in test::all_storages, labelled by
// test::storage_label.
INSTANTIATE_TEST_SUITE_P(Storages, InverseUpkeep, ::testing::ValuesIn(test::all_storages),
                         test::storage_label);

}  // namespace
