// What fails during a walk of the geometry iterator on one thread, over the
// iterator model (tests/data/geometry/iterator.ifc): failing tasks, failing
// serialisations and triangulations, and a mapping that cannot list its
// tasks. None of them ends the walk.

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

// The three walls sharing a cube (#20), the column, and the product whose
// mesh the test mapping fails on.
const std::set<unsigned> with_broken_mesh = {50, 51, 52, 53, 55};
const std::string mesh_failure = "error GEO060: Test mapping: a mesh face index is out of range";

TEST_F(IteratorTest, AFailingTaskIsReportedAndTheWalkGoesOnWithTheNext) {
    // The broken mesh's task lies between the walls' and the column's.
    const auto it = make_iterator({}, {only(with_broken_mesh)});
    EXPECT_EQ(ids_of(walk(*it)), (std::vector<int>{50, 51, 52, 53}));
    EXPECT_EQ(logged("GEO060"), std::vector<std::string>{mesh_failure});
    EXPECT_TRUE(it->had_error_processing_elements());
    EXPECT_EQ(it->progress(), 66) << "two of three tasks handed over";
}

TEST_F(IteratorTest, InitializeGoesOnPastAFailingFirstTask) {
    const auto it = make_iterator({}, {only({53, 55})});
    EXPECT_TRUE(it->initialize());
    EXPECT_EQ(logged("GEO060"), std::vector<std::string>{mesh_failure});
    EXPECT_EQ(it->get()->id, 53);
    EXPECT_TRUE(it->had_error_processing_elements());
}

TEST_F(IteratorTest, InitializeGivesFalseOnlyWhenNoTaskYieldsAnElement) {
    // The broken mesh, and a sphere the kernel refuses.
    const auto it = make_iterator({}, {only({54, 55})});
    EXPECT_FALSE(it->initialize());
    EXPECT_EQ(logged("GEO060"), std::vector<std::string>{mesh_failure});
    EXPECT_TRUE(it->had_error_processing_elements());
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->next(); }), "No elements processed");
}

TEST_F(IteratorTest, ATaskFailingAfterItsFirstElementsHandsThemOver) {
    // The parent of one wall cannot be found, with something that is no
    // std::exception: the walls' task fails at that wall.
    struct failure_case {
        int wall;
        std::vector<int> walked;
    };
    const failure_case cases[] = {
        {50, {53}},
        {51, {50, 53}},
        {52, {50, 51, 53}},
    };
    for (const failure_case& k : cases) {
        geom::settings s;
        knobs::throw_parent_text_of(s) = k.wall;
        const auto it = make_iterator(s, {only(with_broken_mesh)});
        EXPECT_EQ(ids_of(walk(*it)), k.walked) << k.wall;
        EXPECT_EQ(logged("GEO061"),
                  std::vector<std::string>{"error GEO061: Unknown error creating geometry"})
            << k.wall;
        EXPECT_EQ(logged("GEO060"), std::vector<std::string>{mesh_failure}) << k.wall;
        EXPECT_TRUE(it->had_error_processing_elements()) << k.wall;
        take_log();
    }
}

TEST_F(IteratorTest, AFailedSerialisationOrTriangulationDropsItsTaskAndSetsTheFlag) {
    // The cube of the walls refuses to be triangulated or serialised: the
    // first wall's element fails, and with it the task.
    struct output_case {
        const char* what;
        boost::optional<geom::settings_detail::IteratorOutputOptions> output;
        std::vector<int> walked;
        std::vector<std::string> logged;
    };
    const output_case cases[] = {
        {"triangulated",
         boost::none,
         {53},
         {"error GEO055: Getting a triangulation element from model failed."}},
        {"serialised",
         geom::settings_detail::SERIALIZED,
         {53},
         {"error GEO054: Getting a serialized element from model failed."}},
        {"native: neither is made", geom::settings_detail::NATIVE, {50, 51, 52, 53}, {}},
    };
    for (const output_case& k : cases) {
        geom::settings s;
        s.iterator_output = k.output;
        knobs::refuse_output_of(s) = std::set<int>{20};
        const auto it = make_iterator(s, {only({50, 51, 52, 53})});
        EXPECT_EQ(ids_of(walk(*it)), k.walked) << k.what;
        std::vector<std::string> failures = logged("GEO054");
        for (const std::string& line : logged("GEO055")) failures.push_back(line);
        EXPECT_EQ(failures, k.logged) << k.what;
        EXPECT_EQ(it->had_error_processing_elements(), !k.logged.empty()) << k.what;
        take_log();
    }
}

TEST_F(IteratorTest, AMappingThatCannotListItsTasksLeavesNothingToConvert) {
    geom::settings s;
    knobs::throw_tasks(s) = true;
    const auto it = make_iterator(s);
    EXPECT_FALSE(it->initialize());
    EXPECT_EQ(take_log(), (std::vector<std::string>{
                              std::string("error GEO050: ") + knobs::tasks_failure,
                              "notice SYS027: Created 0 tasks for 0 products",
                              "warning GEO051: No representations encountered, aborting"}));
}

}  // namespace
}  // namespace korvane::test
