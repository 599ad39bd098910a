// The geometry iterator on one thread with the test mapping and kernel
// plugins over the iterator model (tests/data/geometry/iterator.ifc):
// construction, initialisation, the task lists, merging, the states and the
// walk. Elements are in test_iterator_output.cpp, failures in
// test_iterator_failures.cpp, offsets and bounds in
// test_iterator_offsets.cpp and test_iterator_bounds.cpp.

#include <cmath>
#include <functional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
using id_lists = std::vector<std::vector<unsigned>>;

// The three walls that share one cube, and the column.
const std::set<unsigned> walls_and_column = {50, 51, 52, 53};

// Returns a copy of the given settings, default-constructed when none are passed, with the first
// element's conversion deferred: initialize still lists the tasks and can return true, but
// progress stays 0 and no element is held yet.
geom::settings deferred(geom::settings s = {}) {
    s.defer_processing_first_element = true;
    return s;
}

// Flattens each task's products to their instance ids, keeping the task order and the order inside
// each task, so whole task lists compare as nested vectors; an empty outer list gives an empty
// result.
id_lists product_ids(const std::vector<std::vector<express::base>>& lists) {
    id_lists ids;
    for (const auto& list : lists) {
        ids.emplace_back();
        for (const express::base& product : list) ids.back().push_back(product.id());
    }
    return ids;
}

// -- construction -----------------------------------------------------------------

TEST_F(IteratorTest, TheIteratorTakesTheSettingsTheMappingSettled) {
    // settings() must give back the settings after the mapping has worked on them: the witness
    // check looks for the mapping's mark, and the cache_shapes check shows this caller value
    // survived it.
    geom::settings s;
    s.cache_shapes = true;
    open("building.ifc");
    const std::vector<geom::instance_filter> filters = {only({50})};
    const auto it = make_iterator(s, filters);
    EXPECT_EQ(knobs::mapping_witness(it->settings()), std::string(knobs::witness_text));
    EXPECT_EQ(it->settings().cache_shapes, boost::optional<bool>(true));
    EXPECT_EQ(it->file(), document.get());
    EXPECT_EQ(it->filters().size(), 1u);
    // The building model is in millimetres.
    EXPECT_EQ(it->unit_name(), "MILLIMETRE");
    // Metres per model unit, so a millimetre model gives exactly 0.001.
    EXPECT_EQ(it->unit_magnitude(), 0.001);
    EXPECT_EQ(it->progress(), 0);
    EXPECT_FALSE(it->had_error_processing_elements());
    EXPECT_TRUE(it->get_task_items().empty());
    EXPECT_TRUE(it->get_task_products().empty());
    EXPECT_FALSE(it->bounds_min()) << "no box before it is computed";
    EXPECT_FALSE(it->bounds_max());
    EXPECT_TRUE(take_log().empty()) << "construction logs nothing";
}

TEST_F(IteratorTest, ANullKernelOrNoThreadIsRefusedAndTheKernelStaysWithTheCaller) {
    // The kernel pointer is empty, so construction is refused before any thread count comes into
    // play.
    std::unique_ptr<geom::kernels::abstract_kernel> none;
    EXPECT_EQ(error_of<std::invalid_argument>(
                  [&] { geom::iterator(std::move(none), {}, document.get(), log.get()); }),
              "No geometry kernel to convert with");
    // Zero and a negative count are refused with the same message; a fresh kernel is built each
    // round because the check after the call expects the moved-from pointer to still own it.
    for (const int threads : {0, -1}) {
        auto kernel = geom::kernels::construct(document.get(), "mesh", {}, log.get());
        EXPECT_EQ(error_of<std::invalid_argument>([&] {
                      geom::iterator(std::move(kernel), {}, document.get(), threads, log.get());
                  }),
                  "The iterator needs at least one thread")
            << threads;
        EXPECT_TRUE(kernel) << "the kernel is not taken by a refused construction";
    }
}

TEST_F(IteratorTest, GetLogIsWhatTheHostsLoggerGathered) {
    korvane::logger text;
    // Both output streams are null, so the logger only gathers text and prints nothing; what it
    // gathered is then read back through getLog.
    text.set_output(static_cast<std::ostream*>(nullptr), static_cast<std::ostream*>(nullptr));
    geom::iterator it(geom::kernels::construct(document.get(), "mesh", {}, text), {},
                      document.get(), {only({53})}, 1, text);
    EXPECT_EQ(it.getLog(), "");
    ASSERT_TRUE(it.initialize());
    // SYS027 is the task-count notice that initialize logs, so an empty log before and this tag
    // after show getLog follows the logger as it grows, and the next check shows it is exactly the
    // logger's text.
    EXPECT_NE(it.getLog().find("[SYS027] "), std::string::npos) << it.getLog();
    EXPECT_EQ(it.getLog(), text.get_log());
}

// -- initialisation -----------------------------------------------------------------

TEST_F(IteratorTest, InitializeListsTheTasksConvertsTheFirstOneAndRunsOnce) {
    // The filter keeps the three walls and the column; with default settings the walls' shared
    // cube makes one task and the column another, hence 2 tasks for 4 products.
    const auto it = make_iterator({}, {only(walls_and_column)});
    EXPECT_TRUE(it->initialize());
    EXPECT_EQ(take_log(),
              std::vector<std::string>{"notice SYS027: Created 2 tasks for 4 products"});
    // Progress is a percentage of tasks converted: one of two tasks gives 50.
    EXPECT_EQ(it->progress(), 50) << "the first task is converted";
    EXPECT_TRUE(it->initialize()) << "a second call gives the first result";
    EXPECT_TRUE(take_log().empty()) << "and does nothing";
    EXPECT_EQ(it->progress(), 50);
    // Products are grouped per task in the order met: the three walls under the first task, the
    // column alone under the second.
    EXPECT_EQ(product_ids(it->get_task_products()), (id_lists{{50, 51, 52}, {53}}));
}

TEST_F(IteratorTest, AModelWithoutTasksGivesNoElements) {
    // Each empty_walks case pairs a model with filters that leave no task: initialize returns
    // false, logs the zero count and a warning, and each walking call throws.
    for (const empty_walk& k : empty_walks()) {
        open(k.model);
        const auto it = make_iterator({}, k.filters);
        EXPECT_FALSE(it->initialize()) << k.what;
        EXPECT_EQ(take_log(), (std::vector<std::string>{
                                  "notice SYS027: Created 0 tasks for 0 products",
                                  "warning GEO051: No representations encountered, aborting"}))
            << k.what;
        EXPECT_FALSE(it->initialize()) << k.what << ": the first result again";
        EXPECT_TRUE(take_log().empty()) << k.what;
        // next, get and get_native all refuse the same way, so a caller that ignores the false
        // from initialize gets an exception, not an element.
        for (const auto& step : std::vector<std::function<void()>>{
                 [&] { it->next(); }, [&] { it->get(); }, [&] { it->get_native(); }}) {
            EXPECT_EQ(error_of<std::runtime_error>(step), "No elements processed") << k.what;
        }
        EXPECT_FALSE(it->had_error_processing_elements()) << k.what << ": nothing failed";
    }
}

TEST_F(IteratorTest, TheTaskListsDependOnWhenTheTasksAreMapped) {
    const auto later = make_iterator(deferred(), {only(walls_and_column)});
    EXPECT_TRUE(later->initialize());
    EXPECT_EQ(product_ids(later->get_task_products()), (id_lists{{50, 51, 52}, {53}}));
    // With default mapping the products are already grouped, but each task's item slot is still
    // empty after a deferred initialize.
    for (const auto& item : later->get_task_items()) EXPECT_FALSE(item) << "not mapped yet";
    EXPECT_EQ(take_log(),
              std::vector<std::string>{"notice SYS027: Created 2 tasks for 4 products"});

    // Mapped up front, the products are counted by their placements and
    // listed one by one.
    const auto now = make_iterator(deferred(mapped_up_front()), {only(walls_and_column)});
    EXPECT_TRUE(now->initialize());
    EXPECT_EQ(product_ids(now->get_task_products()), (id_lists{{50}, {51}, {52}, {53}}));
    const auto items = now->get_task_items();
    // Only two items, #21 and #27, against four product lists, so when mapped up front the item
    // list and the product list no longer line up one to one.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->instance, at(21));
    EXPECT_EQ(items[1]->instance, at(27));
    EXPECT_EQ(take_log(),
              std::vector<std::string>{"notice SYS027: Created 2 tasks for 4 products"});

    // Deferred: nothing is converted, and there is no element to walk.
    EXPECT_EQ(now->progress(), 0);
    EXPECT_EQ(error_of([&] { now->get(); }), "No elements processed");
}

TEST_F(IteratorTest, ARepresentationMappedToNothingIsDroppedUpFront) {
    // Products whose representation the mapping cannot map: their tasks
    // are dropped without a message, as when they are mapped later.
    geom::settings s = deferred(mapped_up_front());
    const auto it = make_iterator(s, {only({50, 54})});
    EXPECT_TRUE(it->initialize());
    EXPECT_EQ(product_ids(it->get_task_products()), (id_lists{{50}, {54}}))
        << "a sphere is an item the kernel refuses later";
}

// -- merging under permissive shape reuse -------------------------------------------

// The building model: walls one and two share a cube, which wall three maps
// 2 up through a collection of one child.
geom::settings merging() {
    // Permissive shape reuse is switched on over the mapped-up-front settings; the tests below
    // compare against mapped_up_front alone, so any difference comes from the reuse flag.
    geom::settings s = mapped_up_front();
    s.permissive_shape_reuse = true;
    return s;
}

TEST_F(IteratorTest, TasksSharingOneShapeAreMergedWithTheirPlacements) {
    open("building.ifc");
    // No filter: the whole building, where one merge turns 6 tasks into 5 for 7 products.
    const auto it = make_iterator(deferred(merging()));
    ASSERT_TRUE(it->initialize());
    EXPECT_EQ(take_log(), (std::vector<std::string>{
                              "notice SYS026: Merged 6 tasks into 5 tasks due to permissive shape "
                              "reuse",
                              "notice SYS027: Created 5 tasks for 7 products"}));
    const auto items = it->get_task_items();
    const auto products = product_ids(it->get_task_products());
    ASSERT_EQ(items.size(), 5u);
    // The cube's task comes first: it was met first.
    EXPECT_EQ(items[0]->instance, at(20)) << "the shape itself, below its collections";
    // The first three product lists are the walls, each still alone, so merging keeps one list per
    // product rather than joining them.
    EXPECT_EQ(id_lists(products.begin(), products.begin() + 3), (id_lists{{50}, {51}, {52}}));
}

TEST_F(IteratorTest, MergingKeepsWhereEveryProductIs) {
    // Wall three (#52) maps the cube of walls one and two 2 up: merged, its
    // pair carries that placement on its own.
    open("building.ifc");
    const std::vector<geom::instance_filter> walls = {only({50, 51, 52})};
    const auto merged = make_iterator(merging(), walls);
    const auto separate = make_iterator(mapped_up_front(), walls);
    const auto merged_elements = walk(*merged);
    const auto separate_elements = walk(*separate);
    // Merged, the three walls need a single item; kept separate, they need two.
    EXPECT_EQ(merged->get_task_items().size(), 1u);
    EXPECT_EQ(separate->get_task_items().size(), 2u);
    ASSERT_EQ(ids_of(merged_elements), (std::vector<int>{50, 51, 52}));
    ASSERT_EQ(ids_of(separate_elements), (std::vector<int>{50, 51, 52}));
    // Vertices are compared element by element in id order within 1e-12, so merging may regroup
    // tasks but must not move any wall, including #52 with its own 2-up placement.
    for (std::size_t k = 0; k < 3; ++k) {
        const auto a = placed_vertices(*merged_elements[k]);
        const auto b = placed_vertices(*separate_elements[k]);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t v = 0; v < a.size(); ++v) EXPECT_TRUE(a[v].isApprox(b[v], 1e-12));
    }
    EXPECT_FALSE(merged->had_error_processing_elements());
}

TEST_F(IteratorTest, TasksWithoutASharedShapeAreLeftAsTheyWere) {
    const auto it = make_iterator(deferred(merging()), {only(walls_and_column)});
    ASSERT_TRUE(it->initialize());
    const auto unmerged = make_iterator(deferred(mapped_up_front()), {only(walls_and_column)});
    ASSERT_TRUE(unmerged->initialize());
    // No SYS026 line means nothing merged for these four products, so the product lists must equal
    // the unmerged iterator's exactly.
    EXPECT_EQ(logged("SYS026").size(), 0u);
    EXPECT_EQ(product_ids(it->get_task_products()), product_ids(unmerged->get_task_products()));
}

// -- the walk -------------------------------------------------------------------------

TEST_F(IteratorTest, OneThreadConvertsATaskOnlyWhenItsElementsAreNeeded) {
    const auto it = make_iterator({}, {only(walls_and_column)});
    ASSERT_TRUE(it->initialize());
    // The three walls share the first task; the column is the second.
    std::vector<std::pair<unsigned, int>> seen = {{it->get()->id, it->progress()}};
    // next returns the product of the new current element and an empty handle at the end, which
    // stops the loop.
    for (express::base product = it->next(); product; product = it->next()) {
        seen.emplace_back(product.id(), it->progress());
        EXPECT_EQ(it->get()->product, product) << "next gives the product of the new element";
    }
    // The walls' three elements all come from the first task at 50; only moving on to the column
    // converts the second task, raising progress to 100.
    EXPECT_EQ(seen,
              (std::vector<std::pair<unsigned, int>>{{50, 50}, {51, 50}, {52, 50}, {53, 100}}));
}

TEST_F(IteratorTest, TheEndGivesOneEmptyHandleTheTimingsAndThenExhaustion) {
    const auto it = make_iterator({}, {only({53})});
    ASSERT_TRUE(it->initialize());
    take_log();
    // The column is the only element, so the first next ends the walk: it returns an empty handle
    // and logs one timing notice per phase, in this order.
    EXPECT_FALSE(it->next());
    const std::vector<std::string> lines = take_log();
    ASSERT_EQ(lines.size(), 3u);
    const char* const phases[] = {"Initializing mapping", "Performing mapping",
                                  "Geometry interpretation"};
    for (std::size_t k = 0; k < 3; ++k) {
        // Each timing is milliseconds with exactly six decimals.
        EXPECT_TRUE(std::regex_match(lines[k], std::regex(std::string("notice SYS028: ") +
                                                          phases[k] + " took [0-9]+\\.[0-9]{6}ms")))
            << lines[k];
    }
    // Once ended, each walking call throws exhaustion, and nothing more is logged.
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { it->next(); }, [&] { it->get(); }, [&] { it->get_native(); }}) {
        EXPECT_EQ(error_of<std::runtime_error>(step), "iterator is exhausted");
    }
    EXPECT_TRUE(take_log().empty()) << "the timings are logged once";
}

TEST_F(IteratorTest, BeforeInitializeTheWalkIsRefused) {
    // Built but never initialised, so each walking call is refused before any state is looked at.
    const auto it = make_iterator();
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { it->next(); }, [&] { it->get(); }, [&] { it->get_native(); }}) {
        EXPECT_EQ(error_of<std::runtime_error>(step), "iterator not initialized");
    }
}

TEST_F(IteratorTest, ElementsNotTakenAreDeletedByNextAndTheIterator) {
    geom::settings s;
    s.iterator_output = geom::settings_detail::NATIVE;
    // live_count counts mesh_shape objects now alive; the test expects to return to this number
    // once the iterators are gone.
    const long before = mesh_shape::live_count();
    {
        const auto it = make_iterator(s, {only(walls_and_column)});
        ASSERT_TRUE(it->initialize());
        // initialize converts the first task, so its shapes are alive.
        EXPECT_GT(mesh_shape::live_count(), before);
        // The walls' elements share their cube; passing them all by lets it
        // go.
        it->next();
        // Three calls move from the first wall past the other two to the column, whose element is
        // now current.
        it->next();
        it->next();
        EXPECT_EQ(it->get()->id, 53);
        EXPECT_EQ(mesh_shape::live_count(), before) << "the taken column is gone with its element";
        // The destructor deletes what is still held.
        const auto kept = make_iterator(s, {only({53})});
        ASSERT_TRUE(kept->initialize());
        EXPECT_GT(mesh_shape::live_count(), before);
    }
    EXPECT_EQ(mesh_shape::live_count(), before);
}

TEST_F(IteratorTest, ProgressCountsOnlyTheTasksThatYieldElements) {
    // The sphere's task yields nothing: 2 of 3 tasks.
    const auto it = make_iterator({}, {only({50, 53, 54})});
    EXPECT_EQ(ids_of(walk(*it)), (std::vector<int>{50, 53}));
    // Two of three tasks yield elements: 2 × 100 / 3 is 66.67, given as 66, so the percentage is
    // cut off, not rounded.
    EXPECT_EQ(it->progress(), 66);
    EXPECT_FALSE(it->had_error_processing_elements()) << "the kernel reports what it refuses";
}

}  // namespace
}  // namespace korvane::test
