// Type list entries gathered while a data section is read and handed to the
// storage once per type: the list handed over holds the pieces in order,
// and tells whether their names came in ascending order as appending the
// pieces one after the other would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/reader/parts/type_list_gathering.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/document/document_fixtures.h"

namespace {

using namespace korvane;
using impl::in_memory_file_storage;
using impl::type_list_gathering;
using impl::type_list_piece;

// What one handed-over list holds: "<type>: first-last <ascending|unordered>
// #names".
using handed_lists = std::vector<std::string>;

class TypeListGathering : public ::testing::Test {
  protected:
    test::new_document d;
    // Records read, not yet in the document.
    std::vector<std::shared_ptr<instance_data>> records;

    const entity& type(const char* name) { return *d.decl(name)->as_entity(); }

    express::base handle(const char* type_name, unsigned id) {
        records.push_back(
            std::make_shared<instance_data>(&d.doc, d.decl(type_name), id, attribute_array(4)));
        return impl::record_handle(records.back());
    }

    type_list_piece piece(const std::vector<unsigned>& ids) {
        type_list_piece made_piece;
        for (unsigned id : ids) made_piece.add(handle("IfcWall", id), id);
        return made_piece;
    }

    handed_lists hand_over(type_list_gathering& gathering) {
        handed_lists lists;
        gathering.file([&](const entity& of, in_memory_file_storage::type_list_part&& list) {
            std::vector<express::base> handles(list.handles.begin(), list.handles.end());
            lists.push_back(
                of.name() + ": " + std::to_string(list.first) + "-" + std::to_string(list.last) +
                (list.ascending ? " ascending " : " unordered ") + test::short_names(handles));
        });
        return lists;
    }
};

// The pieces of one type, each read in a row, joined in the order given.
TEST_F(TypeListGathering, PiecesJoinInOrderAndTellWhetherNamesAscend) {
    struct join_case {
        const char* what;
        std::vector<std::vector<unsigned>> pieces;
        const char* handed;
    };
    const join_case cases[] = {
        {"one piece", {{1, 2, 5}}, "IfcWall: 1-5 ascending #1 #2 #5"},
        {"pieces that follow each other", {{1, 3}, {4, 9}}, "IfcWall: 1-9 ascending #1 #3 #4 #9"},
        {"a piece starting at the name the last ended with",
         {{1, 5}, {5, 6}},
         "IfcWall: 1-6 ascending #1 #5 #5 #6"},
        {"a piece starting below the last one's end",
         {{1, 5}, {3, 9}},
         "IfcWall: 1-9 unordered #1 #5 #3 #9"},
        {"a piece out of order in itself", {{1}, {7, 4}}, "IfcWall: 1-4 unordered #1 #7 #4"},
        {"an empty piece between", {{2}, {}, {8}}, "IfcWall: 2-8 ascending #2 #8"},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(c.what);
        type_list_gathering gathering;
        for (const auto& ids : c.pieces) gathering.add(type("IfcWall"), piece(ids));
        EXPECT_EQ(hand_over(gathering), handed_lists{c.handed});
        // Everything went: a second hand-over has nothing.
        EXPECT_EQ(hand_over(gathering), handed_lists{});
    }
}

// Entries added one at a time go to their type's list, each type on its
// own, whether or not the room ahead is projected (from a sixteenth of the
// input on).
TEST_F(TypeListGathering, EntriesOfSeveralTypesStayApart) {
    type_list_gathering gathering;
    const std::uint64_t size = 64;
    gathering.add(type("IfcWall"), handle("IfcWall", 4), 4, 0, size);
    gathering.add(type("IfcProject"), handle("IfcProject", 1), 1, 4, size);
    gathering.add(type("IfcWall"), handle("IfcWall", 2), 2, 16, size);
    gathering.add(type("IfcWall"), handle("IfcWall", 6), 6, 40, size);
    handed_lists lists = hand_over(gathering);
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(lists,
              (handed_lists{"IfcProject: 1-1 ascending #1", "IfcWall: 4-6 unordered #4 #2 #6"}));
}

// Handed to the storage, a joined list is sorted and known in order just as
// the pieces appended one by one are.
TEST_F(TypeListGathering, StorageTakesTheJoinedListAsThePieces) {
    type_list_gathering gathering;
    gathering.add(type("IfcWall"), piece({10, 11}));
    gathering.add(type("IfcWall"), piece({3}));
    gathering.file([&](const entity& of, in_memory_file_storage::type_list_part&& list) {
        d.storage().append_type_list(of, std::move(list));
    });
    d.storage().sort_type_lists();
    EXPECT_EQ(test::render_type_lists(d.storage()), "IfcWall: #3 #10 #11");
}

}  // namespace
