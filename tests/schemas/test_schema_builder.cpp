// build_schema() on hand-made tables: a table that refers outside its own
// arrays fails with a clear error and leaks nothing (the sanitizer build
// checks the leaks), whichever step finds the fault.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "parse/schema_plugin/schema_builder.h"

namespace korvane::test {
namespace {

using namespace schema_tables;

// A small valid table: Label = STRING; Root with Name : Label and the
// inverse Parts : SET [0:?] OF Sub FOR Whole; Sub, a subtype of Root, with
// Whole : Root; Sub flags Name derived.
struct table_copy {
    // Declarations are addressed by their index in names, so names and declarations must have the
    // same length; table() passes names.size() as the count of both.
    std::vector<const char*> names{"Label", "Root", "Sub"};
    // As the faults below use them, the third field is the supertype as a declaration index or -1,
    // and the second pair is a start and count in attributes (Sub's {1, 1} holds Whole). Root's
    // third pair covers its one inverse, its fourth selects references[0], the index of its
    // subtype Sub, and Sub's fifth selects references[1], position 0 (Name), flagged derived.
    std::vector<table_declaration> declarations{
        {d_type, 0, -1, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {d_entity, 0, -1, -1, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 0}},
        {d_entity, 0, 1, -1, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 1}},
    };
    // A named type's last field is a declaration index: types 1 and 2 stand for Label and Root. An
    // aggregation may only point at an earlier type, as the order fault below requires.
    std::vector<table_type> types{{t_string, 0, 0, -1}, {t_named, 0, 0, 0}, {t_named, 0, 0, 1}};
    std::vector<table_attribute> attributes{{0, 1, 0}, {1, 2, 0}};
    // Parts belongs to Root and refers to attribute position 1 of Sub, counting the inherited Name
    // at 0, so it resolves to Whole; position 2 would be past Sub's two attributes.
    std::vector<table_inverse> inverses{{2, i_set, 0, -1, 2, 1}};
    std::vector<std::int32_t> references{2, 0};
    std::vector<const char*> strings{"Name", "Whole", "Parts"};

    // The table holds raw pointers into the vectors, so it is valid only while this copy lives and
    // no vector is resized; the counts are narrowed to std::int32_t.
    schema_table table() const {
        return {"BUILDER_TEST",      names.data(),
                declarations.data(), static_cast<std::int32_t>(names.size()),
                types.data(),        static_cast<std::int32_t>(types.size()),
                attributes.data(),   static_cast<std::int32_t>(attributes.size()),
                inverses.data(),     static_cast<std::int32_t>(inverses.size()),
                references.data(),   static_cast<std::int32_t>(references.size()),
                strings.data(),      static_cast<std::int32_t>(strings.size())};
    }
};

TEST(SchemaBuilder, BuildsAValidTable) {
    table_copy copy;
    auto schema = build_schema(copy.table());
    const entity* sub = schema->declaration_by_name("SUB")->as_entity();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->attribute_count(), 2u);
    EXPECT_EQ(sub->derived(), (std::vector<bool>{true, false}));
    const entity* root = schema->declaration_by_name("Root")->as_entity();
    ASSERT_EQ(root->subtypes().size(), 1u);
    EXPECT_EQ(root->subtypes()[0], sub);
    ASSERT_EQ(root->inverse_attributes().size(), 1u);
    // Compared by address: the inverse must hold Sub's own Whole object.
    EXPECT_EQ(root->inverse_attributes()[0]->attribute_reference(), sub->attributes()[0]);
}

TEST(SchemaBuilder, RefusesTablesThatPointOutside) {
    struct fault {
        const char* what;
        std::function<void(table_copy&)> apply;
        const char* message;
    };
    const fault faults[] = {
        {"supertype index", [](table_copy& t) { t.declarations[2].supertype = 3; },
         "Invalid schema table BUILDER_TEST: declaration index 3"},
        {"supertype not an entity", [](table_copy& t) { t.declarations[2].supertype = 0; },
         "Invalid schema table BUILDER_TEST: declaration 0 is not an entity"},
        {"defined type over itself",
         [](table_copy& t) {
             t.types[0] = {t_named, 0, 0, 0};
         },
         "Invalid schema table BUILDER_TEST: Label is defined in terms of itself"},
        {"type position", [](table_copy& t) { t.attributes[1].type = 9; },
         "Invalid schema table BUILDER_TEST: type position"},
        {"aggregation after its element",
         [](table_copy& t) {
             t.types[0] = {t_list, 0, -1, 2};
         },
         "Invalid schema table BUILDER_TEST: aggregation element order"},
        {"attribute range",
         [](table_copy& t) {
             t.declarations[2].attributes = {1, 2};
         },
         "Invalid schema table BUILDER_TEST: attribute range outside its table"},
        {"string position", [](table_copy& t) { t.attributes[1].name = -1; },
         "Invalid schema table BUILDER_TEST: string position"},
        {"derived position", [](table_copy& t) { t.references[1] = 2; },
         "Invalid schema table BUILDER_TEST: derived position of Sub"},
        {"inverse attribute position", [](table_copy& t) { t.inverses[0].attribute = 2; },
         "Invalid schema table BUILDER_TEST: inverse attribute position of Root"},
        {"subtype reference", [](table_copy& t) { t.references[0] = 0; },
         "Invalid schema table BUILDER_TEST: declaration 0 is not an entity"},
    };
    for (const auto& f : faults) {
        // A fresh copy each time, so each fault is tested alone, against an otherwise valid table.
        table_copy copy;
        f.apply(copy);
        try {
            // The message must match exactly, with the schema name and the offending index or
            // declaration name; a fault that builds without throwing is a failure of its own.
            build_schema(copy.table());
            ADD_FAILURE() << f.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), f.message) << f.what;
        }
    }
}

}  // namespace
}  // namespace korvane::test
