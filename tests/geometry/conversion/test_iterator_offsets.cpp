// The removal of large offsets by the geometry iterator over the offsets
// model (tests/data/geometry/offsets.ifc): when it runs, the offset taken
// from the median far point or given, what it logs and stores, and that it
// moves every product rigidly, by exactly the offset, and once.

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;

// The products at 0, 5000 and 7000 from the origin.
const std::set<unsigned> median_group = {40, 41, 42};
// The products far in several ways, and one near.
const std::set<unsigned> rigid_group = {50, 51, 52, 53, 54, 55, 56};

geom::settings removing_beyond(double limit, boost::optional<std::vector<double>> given = {}) {
    geom::settings s = mapped_up_front();
    s.max_offset = limit;
    s.apply_offset = given;
    return s;
}

// The offset an iterator stored; "none" when it stored none.
std::string stored_offset(const geom::iterator& it) {
    const auto& offset = it.settings().model_offset;
    if (!offset) return "none";
    std::string text;
    for (const double v : *offset) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

class IteratorOffsets : public IteratorTest {
  protected:
    void SetUp() override {
        IteratorTest::SetUp();
        open("offsets.ifc");
    }

    // The placed vertices of every element of a walk, by product id.
    std::map<int, std::vector<Eigen::Vector3d>> placed_by_product(
        const geom::settings& s, const std::set<unsigned>& products) {
        const auto it = make_iterator(s, {only(products)});
        std::map<int, std::vector<Eigen::Vector3d>> placed;
        for (const auto& e : walk(*it)) placed[e->id] = placed_vertices(*e);
        return placed;
    }
};

// -- when offsets are removed ---------------------------------------------------------

TEST_F(IteratorOffsets, WithoutMaxOffsetOrMappingUpFrontNothingIsRemoved) {
    geom::settings later;
    later.max_offset = 1000.0;
    for (const geom::settings& s : {mapped_up_front(), later}) {
        const auto it = make_iterator(s, {only(median_group)});
        const auto taken = walk(*it);
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(translation_of(*taken[2]), Eigen::Vector3d(7000.0, 0.0, 0.0));
        EXPECT_TRUE(logged("SYS029").empty());
        EXPECT_TRUE(logged("SYS030").empty());
        EXPECT_EQ(stored_offset(*it), "none");
        take_log();
    }
}

// -- the offset -----------------------------------------------------------------------

TEST_F(IteratorOffsets, TheOffsetIsTheNegatedFarPointOfTheMedianTask) {
    struct median_case {
        const char* what;
        std::set<unsigned> products;
        Eigen::Vector3d offset;
        const char* applied;
    };
    const median_case cases[] = {
        // 0, 5000, 7000: the second of three, at (3000, 4000, 0).
        {"three",
         median_group,
         {-3000.0, -4000.0, 0.0},
         "notice SYS030: Offset applied (-3000.000000,-4000.000000,0.000000)"},
        // 5000, 7000: position 1 of 2, the larger.
        {"two",
         {41, 42},
         {-7000.0, 0.0, 0.0},
         "notice SYS030: Offset applied (-7000.000000,0.000000,0.000000)"},
        // Nothing far: the far point is the origin. The offset is zero minus
        // the far point, so a zero component prints 0.000000, never -0.000000.
        {"none far",
         {40},
         {0.0, 0.0, 0.0},
         "notice SYS030: Offset applied (0.000000,0.000000,0.000000)"},
    };
    for (const median_case& k : cases) {
        const auto it = make_iterator(removing_beyond(1000.0), {only(k.products)});
        const auto taken = walk(*it);
        EXPECT_EQ(logged("SYS029"),
                  std::vector<std::string>{"notice SYS029: Removed large offsets within " +
                                           std::to_string(k.products.size()) + " products"})
            << k.what;
        EXPECT_EQ(logged("SYS030"), std::vector<std::string>{k.applied}) << k.what;
        EXPECT_EQ(stored_offset(*it), std::to_string(k.offset.x()) + " " +
                                          std::to_string(k.offset.y()) + " " +
                                          std::to_string(k.offset.z()))
            << k.what;
        take_log();
    }
}

TEST_F(IteratorOffsets, FarPlacementsMoveByTheOffsetAndNearOnesStay) {
    const auto it = make_iterator(removing_beyond(1000.0), {only(median_group)});
    const auto taken = walk(*it);
    ASSERT_EQ(ids_of(taken), (std::vector<int>{40, 41, 42}));
    EXPECT_EQ(translation_of(*taken[0]), Eigen::Vector3d(0.0, 0.0, 0.0));
    EXPECT_EQ(translation_of(*taken[1]), Eigen::Vector3d(0.0, 0.0, 0.0));
    EXPECT_EQ(translation_of(*taken[2]), Eigen::Vector3d(4000.0, -4000.0, 0.0));
}

TEST_F(IteratorOffsets, AGivenOffsetIsUsedAsItIs) {
    const auto it = make_iterator(
        removing_beyond(100.0, std::vector<double>{-1000.0, -2000.0, 0.0}), {only(median_group)});
    const auto taken = walk(*it);
    EXPECT_EQ(logged("SYS030"),
              std::vector<std::string>{
                  "notice SYS030: Offset applied (-1000.000000,-2000.000000,0.000000)"});
    EXPECT_EQ(stored_offset(*it), "-1000.000000 -2000.000000 0.000000");
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(translation_of(*taken[1]), Eigen::Vector3d(2000.0, 2000.0, 0.0));
}

TEST_F(IteratorOffsets, AGivenOffsetNeedsThreeValues) {
    for (const std::vector<double>& given :
         {std::vector<double>{1.0, 2.0}, std::vector<double>{1.0, 2.0, 3.0, 4.0}}) {
        const auto it = make_iterator(removing_beyond(100.0, given), {only(median_group)});
        EXPECT_EQ(error_of<std::runtime_error>([&] { it->initialize(); }),
                  "ApplyOffset setting must be a vector of size 3")
            << given.size();
        EXPECT_EQ(error_of<std::runtime_error>([&] { it->next(); }), "iterator not initialized");
        // Tried again, it fails again, and lists its tasks once.
        EXPECT_EQ(error_of<std::runtime_error>([&] { it->initialize(); }),
                  "ApplyOffset setting must be a vector of size 3");
        EXPECT_EQ(it->get_task_products().size(), 3u);
    }
}

// -- rigid moves ----------------------------------------------------------------------

TEST_F(IteratorOffsets, EveryProductMovesRigidlyByExactlyTheOffset) {
    const Eigen::Vector3d offset(-10000.0, 0.0, 0.0);
    const auto before = placed_by_product(mapped_up_front(), rigid_group);
    const auto after = placed_by_product(
        removing_beyond(1000.0, std::vector<double>{offset.x(), offset.y(), offset.z()}),
        rigid_group);
    // Far through a mapped item under a turned placement (50), through a
    // placement shared by two products (51, 52), as a mesh placed far by a
    // turned placement of its own (53), as a far mesh under a turned
    // placement (54), as a turned far placement (55); 56 is near.
    const std::map<int, Eigen::Vector3d> moves = {
        {50, offset},
        {51, offset},
        {52, offset},
        {53, offset},
        {54, offset},
        {55, offset},
        {56, Eigen::Vector3d::Zero()},
    };
    ASSERT_EQ(before.size(), moves.size());
    ASSERT_EQ(after.size(), moves.size());
    for (const auto& [product, move] : moves) {
        const auto& a = before.at(product);
        const auto& b = after.at(product);
        ASSERT_EQ(a.size(), 8u) << product;
        ASSERT_EQ(b.size(), a.size()) << product;
        for (std::size_t v = 0; v < a.size(); ++v) {
            EXPECT_LT((b[v] - (a[v] + move)).norm(), 1e-9)
                << "product " << product << " vertex " << v << ": " << a[v].transpose() << " -> "
                << b[v].transpose();
        }
    }
}

TEST_F(IteratorOffsets, APlacementSharedByTwoProductsMovesOnce) {
    const auto it = make_iterator(removing_beyond(1000.0, std::vector<double>{-10000.0, 0.0, 0.0}),
                                  {only({51, 52})});
    const auto taken = walk(*it);
    ASSERT_EQ(ids_of(taken), (std::vector<int>{51, 52}));
    EXPECT_EQ(taken[0]->transformation.matrix, taken[1]->transformation.matrix);
    EXPECT_EQ(translation_of(*taken[1]), Eigen::Vector3d(2000.0, 0.0, 0.0))
        << "still farther than the limit after one move, and not moved again";
}

TEST_F(IteratorOffsets, AFarShellKeepsItsOwnPlacementMoved) {
    geom::settings s = removing_beyond(1000.0, std::vector<double>{-10000.0, 0.0, 0.0});
    s.defer_processing_first_element = true;
    const auto it = make_iterator(s, {only({53})});
    ASSERT_TRUE(it->initialize());
    const auto representation =
        std::dynamic_pointer_cast<tx::collection>(it->get_task_items().at(0));
    ASSERT_TRUE(representation);
    const auto shell = std::dynamic_pointer_cast<tx::shell>(representation->children.at(0));
    ASSERT_TRUE(shell);
    ASSERT_TRUE(shell->matrix);
    Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
    // A quarter turn about z at (9000, 500, 0), moved by the offset.
    expected.topLeftCorner<2, 2>() << 0.0, -1.0, 1.0, 0.0;
    expected.block<3, 1>(0, 3) = Eigen::Vector3d(-1000.0, 500.0, 0.0);
    EXPECT_TRUE(shell->matrix->ccomponents().isApprox(expected, 1e-12))
        << shell->matrix->ccomponents();
}

}  // namespace
}  // namespace korvane::test
