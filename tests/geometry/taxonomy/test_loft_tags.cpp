/*
 * Checks how two loft profiles are matched vertex by vertex through their tags.
 * tagged_loop_vertices turns a loop and its tag list (one tag per edge plus one) into the edges'
 * own point objects, each with a set of tags, and merges tags where an edge has zero length or a
 * closed loop returns to its start. correspond_by_tags pairs the vertices of profiles a and b by
 * the tags they share, blends them through a section_blend, and either fills a loop section or
 * appends a new loop to a face. The TagCorrespondence fixture routes all warnings into a stored
 * log, so each case can read the lines that were written. The cases cover tag-count errors raised
 * before any tag is read, warnings in a fixed order that leave the section untouched, closed loops
 * and placements inside faces.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Core>

#include "geometry/taxonomy/loft_tags.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/loft_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::test::lofts;
using Eigen::Vector3d;
using korvane::geom::correspond_by_tags;
using korvane::geom::loft_warnings;
using korvane::geom::section_blend;
using korvane::geom::tagged_loop_vertices;
using korvane::test::error_of;
using korvane::test::stored_log;
using korvane::test::tagged;
using korvane::test::tags;
using korvane::test::translation;
using tag_sets = std::vector<std::set<std::string>>;

// Both functions raise exactly this text when the tag count is not the edge count plus one;
// error_of compares it character for character.
const char* const count_error = "Profile vertex and tag counts differ";

// Turns a shared point into its coordinates, so the expected lists compare by value rather than by
// pointer.
Vector3d point_coordinates(const std::shared_ptr<point3>& p) { return p->ccomponents(); }

// The vertices of a result loop: the start of its first edge, then the end
// of every edge.
polyline vertices_of(const loop& l) {
    polyline result;
    for (const auto& e : l.children) {
        // Only the first edge adds its start; later starts are never read, so a gap between edges
        // would not show in the result.
        if (result.empty()) {
            result.push_back(std::get<std::shared_ptr<point3>>(e->start)->ccomponents());
        }
        result.push_back(std::get<std::shared_ptr<point3>>(e->end)->ccomponents());
    }
    return result;
}

// The fourth case shows that a loop which only returns to its start by position keeps all five
// vertices and lets E stand alone. Only the closed flag folds the last vertex into the first.
TEST(TaggedLoopVertices, NameEveryVertexAndMergeZeroLengthEdges) {
    auto closed_flagged = closed_polygon(square_corners(2));
    // Without this flag the loop would behave like the "closed by its geometry only" case below.
    closed_flagged->closed = true;
    const struct {
        const char* name;
        std::shared_ptr<loop> l;
        tags t;
        polyline points;
        tag_sets sets;
    } cases[] = {
        {"open chain",
         open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
         {"A", "B", "C", "D"},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {{"A"}, {"B"}, {"C"}, {"D"}}},
        {"zero-length edge",
         open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
         {"A", "B", "C", "D"},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {{"A"}, {"B", "C"}, {"D"}}},
        {"closed flag: the last vertex is the first",
         closed_flagged,
         {"A", "B", "C", "D", "E"},
         square_corners(2),
         {{"A", "E"}, {"B"}, {"C"}, {"D"}}},
        {"closed by its geometry only",
         closed_polygon(square_corners(2)),
         {"A", "B", "C", "D", "E"},
         ring(square_corners(2)),
         {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}}},
        {"no edges", std::make_shared<loop>(), {"A"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // v.points and v.tag_sets run in parallel: one entry per distinct vertex.
        const auto v = tagged_loop_vertices(*c.l, c.t);
        polyline points;
        for (const auto& p : v.points) points.push_back(point_coordinates(p));
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(v.tag_sets, c.sets);
    }
}

// EXPECT_EQ on shared_ptr compares the pointers, so this proves the result holds the edges' own
// point objects and not copies.
TEST(TaggedLoopVertices, SharesThePointObjectsOfTheEdges) {
    const auto l = open_polygon({{0, 0, 0}, {1, 0, 0}});
    const auto v = tagged_loop_vertices(*l, {"A", "B"});
    ASSERT_EQ(v.points.size(), 2u);
    EXPECT_EQ(v.points[0], std::get<std::shared_ptr<point3>>(l->children[0]->start));
    EXPECT_EQ(v.points[1], std::get<std::shared_ptr<point3>>(l->children[0]->end));
}

// The rule is edges + 1 tags even when the loop is closed: four closed edges need five tags. "No
// edges and no tag" fails because 0 is not 0 + 1, while one tag for no edges is accepted above.
TEST(TaggedLoopVertices, RefusesTagListsThatDoNotNumberTheEdgesPlusOne) {
    auto closed_flagged = closed_polygon(square_corners(1));
    closed_flagged->closed = true;
    const struct {
        const char* name;
        std::shared_ptr<loop> l;
        tags t;
    } cases[] = {
        {"none for three edges", open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {}},
        {"one short", open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {"A", "B"}},
        {"one over", open_polygon({{0, 0, 0}, {1, 0, 0}}), {"A", "B", "C"}},
        {"closed loop with a tag per edge", closed_flagged, {"A", "B", "C", "D"}},
        {"no edges and no tag", std::make_shared<loop>(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { tagged_loop_vertices(*c.l, c.t); }), count_error);
    }
}

TEST(TaggedLoopVertices, EdgeEndsMustBePoints) {
    auto l = open_polygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // A double in the end variant cannot be read as a point.
    l->children[1]->end = 1.0;
    EXPECT_THROW(tagged_loop_vertices(*l, {"A", "B", "C"}), std::bad_variant_access);
    // A null point still holds the shared_ptr alternative, yet it is refused with the same
    // exception type, so callers only need to catch one kind.
    l->children[1]->end = std::shared_ptr<point3>();
    EXPECT_THROW(tagged_loop_vertices(*l, {"A", "B", "C"}), std::bad_variant_access);
}

// log collects the warnings; warn writes to it against express::base() with no model instance.
// blend keeps its defaults unless a test sets them. The log persists across the loop cases inside
// one test, which is why some tests clear it.
class TagCorrespondence : public ::testing::Test {
  protected:
    stored_log log;
    loft_warnings warn{log.get(), express::base()};
    section_blend blend;

    // Returns correspond_by_tags' success flag and writes into section, which may be a loop or a
    // face.
    bool into(const std::shared_ptr<loop>& a, const std::shared_ptr<loop>& b,
              korvane::geom::taxonomy::geom_item& section, bool next_beyond = false) {
        return correspond_by_tags(*a, *b, blend, next_beyond, warn, section);
    }
};

// Four vertices and three edges, open.
const polyline three_edges{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// b is a scaled by 3, so at t = 0.5 each vertex lands at scale 2. For example (1,0,0) and (3,0,0)
// blend to (2,0,0), and the offset then lifts it to (2,0,1).
TEST_F(TagCorrespondence, MatchingTagsGiveALoopSectionTheirVerticesAndTags) {
    auto a = tagged(open_polygon(three_edges), {"A", "B", "C", "D"});
    auto b = tagged(open_polygon(scaled(three_edges, 3)), {"A", "B", "C", "D"});
    // The section's closed flag follows a, as the last check shows.
    a->closed = false;
    blend.t = 0.5;
    blend.offset = Vector3d(0, 0, 1);
    loop section;
    ASSERT_TRUE(into(a, b, section));
    EXPECT_EQ(section.children.size(), 3u);
    EXPECT_EQ(vertices_of(section), moved(scaled(three_edges, 2), Vector3d(0, 0, 1)));
    EXPECT_EQ(section.tags, (tags{"A", "B", "C", "D"}));
    EXPECT_EQ(section.closed, false);
    EXPECT_TRUE(log.lines().empty());
}

// The face already holds square(9), so the new loop must be appended as the second child, not
// replace the first. Its external flag is copied from a, whether unset or false.
TEST_F(TagCorrespondence, AFaceGetsANewLoopWithTheEarlierFlagsAndTheTags) {
    for (const std::optional<bool> external : {std::optional<bool>(), std::optional<bool>(false)}) {
        auto a = tagged(open_polygon(three_edges), {"A", "B", "C", "D"});
        a->external = external;
        a->closed = false;
        auto b = tagged(open_polygon(three_edges), {"A", "B", "C", "D"});
        b->closed = false;
        face section;
        section.children.push_back(square(9));
        ASSERT_TRUE(into(a, b, section));
        ASSERT_EQ(section.children.size(), 2u);
        const auto& added = *section.children[1];
        EXPECT_EQ(added.external, external);
        EXPECT_EQ(added.tags, (tags{"A", "B", "C", "D"}));
        EXPECT_EQ(added.closed, std::optional<bool>(false));
        EXPECT_EQ(vertices_of(added), three_edges);
    }
}

// With the default blend the expected points are a's positions. Where a merges B and C and both
// profiles keep both tags, two coincident points appear. Whether a tag that only b carries on a
// merged vertex shows up depends on next_beyond. Output order always follows a.
TEST_F(TagCorrespondence, VerticesFollowTheSharedTagsOnly) {
    // a: A, then B and C on one vertex, then D.
    const polyline merged{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const struct {
        const char* name;
        std::shared_ptr<loop> a;
        std::shared_ptr<loop> b;
        bool next_beyond;
        polyline points;
        tags emitted;
    } cases[] = {
        {"the later profile lacks C",
         tagged(open_polygon(merged), {"A", "B", "C", "D"}),
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {"A", "B", "D"}),
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {"A", "B", "D"}},
        {"both keep B and C: two points at one place",
         tagged(open_polygon(merged), {"A", "B", "C", "D"}),
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}), {"A", "B", "C", "D"}),
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {"A", "B", "C", "D"}},
        {"the later vertex {B, E}, next sample beyond: B twice",
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {"A", "B", "D"}),
         tagged(open_polygon(merged), {"A", "B", "E", "D"}),
         true,
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {"A", "B", "E", "D"}},
        {"the same, next sample before the later section",
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {"A", "B", "D"}),
         tagged(open_polygon(merged), {"A", "B", "E", "D"}),
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {"A", "B", "D"}},
        {"b merges B and E that a keeps apart, next sample beyond: each tag once",
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}}), {"A", "B", "E", "D"}),
         tagged(open_polygon(merged), {"A", "B", "E", "D"}),
         true,
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {"A", "B", "E", "D"}},
        {"only the order of a counts",
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {"C", "B", "A"}),
         tagged(open_polygon({{1, 1, 0}, {1, 0, 0}, {0, 0, 0}}), {"A", "B", "C"}),
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {"C", "B", "A"}},
    };
    // Each case must succeed and give an open section whose edge count is one less than its point
    // count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loop section;
        ASSERT_TRUE(into(c.a, c.b, section, c.next_beyond));
        EXPECT_EQ(vertices_of(section), c.points);
        EXPECT_EQ(section.tags, c.emitted);
        EXPECT_EQ(section.children.size(), c.points.size() - 1);
    }
}

// With t = 1 the corners take b's size (4), but when the next sample is not beyond b the corners
// and tags are still a's square. Only with next_beyond does b's own vertex structure, such as the
// split B/F corner, show in the result. A loop section and a face must give the same outcome.
TEST_F(TagCorrespondence, AClosedLoopEndsWhereItStartsWhereverTheNextSampleLies) {
    const tags square_tags{"A", "B", "C", "D", "E"};
    // b's corners counterclockwise from (2, 2), where a has its corner C.
    const polyline turned{{2, 2, 0}, {-2, 2, 0}, {-2, -2, 0}, {2, -2, 0}};
    // b's corner B split in two by an edge of zero length.
    const polyline split{{-2, -2, 0}, {2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    // The section's corners and tags when the next sample lies beyond b.
    const struct {
        const char* name;
        std::shared_ptr<loop> b;
        polyline points;
        tags emitted;
    } cases[] = {
        {"the same tags", tagged(closed_polygon(square_corners(4)), square_tags),
         ring(square_corners(4)), square_tags},
        {"b starts at C", tagged(closed_polygon(turned), {"C", "D", "A", "B", "C2"}),
         ring(square_corners(4)), square_tags},
        {"b closes on another tag",
         tagged(closed_polygon(square_corners(4)), {"A", "B", "C", "D", "X"}),
         ring(square_corners(4)), square_tags},
        {"b knows the first corner by the closing tag only",
         tagged(closed_polygon(square_corners(4)), {"E", "B", "C", "D", "X"}),
         ring(square_corners(4)), square_tags},
        {"b splits B into B and F",
         tagged(closed_polygon(split), {"A", "B", "F", "C", "D", "E"}),
         {{-2, -2, 0}, {2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, {-2, -2, 0}},
         {"A", "B", "F", "C", "D", "E"}},
    };
    // t = 1 puts every vertex at b's position, so b's size 4 appears in all results.
    blend.t = 1;
    for (const auto& c : cases) {
        for (const bool next_beyond : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (next_beyond ? ", next sample beyond" : ""));
            auto a = tagged(closed_polygon(square_corners(2)), square_tags);
            // Both profiles must be flagged closed for the result to be closed and to end on its
            // first corner.
            a->closed = c.b->closed = true;
            for (const bool as_face : {false, true}) {
                loop as_loop;
                face in_face;
                // One reference of the base type lets the same call fill either target.
                auto& section = as_face ? static_cast<geom_item&>(in_face) : as_loop;
                ASSERT_TRUE(into(a, c.b, section, next_beyond));
                // In a face the result is the first child the call added.
                const loop& result = as_face ? *in_face.children.at(0) : as_loop;
                // Short of b every case is a's square at b's size: only past
                // b does a split show.
                EXPECT_EQ(vertices_of(result), next_beyond ? c.points : ring(square_corners(4)));
                EXPECT_EQ(result.tags, next_beyond ? c.emitted : square_tags);
                EXPECT_EQ(result.closed, true);
            }
        }
    }
}

// Every failure returns false, writes exactly one warning, leaves the section's edges as they were
// and its tags unset. The first case has repeats in both profiles, but only a's is reported, so
// a's tags are checked first. The lists in the messages come out sorted: b's B, A prints as "A,
// B", and a's merged {Y, X} prints as "X, Y".
TEST_F(TagCorrespondence, ProblemsAreWarnedInOrderAndLeaveTheSectionAlone) {
    const polyline two_edges{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const struct {
        const char* name;
        std::shared_ptr<loop> a;
        std::shared_ptr<loop> b;
        std::string line;
    } cases[] = {
        {"a repeats B, before b's repeat is looked at",
         tagged(open_polygon(two_edges), {"B", "A", "B"}),
         tagged(open_polygon(two_edges), {"C", "C", "A"}),
         "warning GEO045: Duplicate tag 'B' on loft profile"},
        {"b repeats C", tagged(open_polygon(two_edges), {"A", "B", "C"}),
         tagged(open_polygon(two_edges), {"C", "A", "C"}),
         "warning GEO046: Duplicate tag 'C' on loft profile"},
        {"a vertex X that b lacks", tagged(open_polygon(two_edges), {"A", "X", "B"}),
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}}), {"B", "A"}),
         "warning GEO047: No matching tags found on loft profiles: X not in A, B"},
        {"a merged vertex none of whose tags b has",
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}), {"A", "Y", "X"}),
         tagged(open_polygon({{0, 0, 0}, {1, 0, 0}}), {"A", "B"}),
         "warning GEO047: No matching tags found on loft profiles: X, Y not in A, B"},
        {"a vertex of b that a lacks", tagged(open_polygon({{0, 0, 0}, {1, 0, 0}}), {"A", "B"}),
         tagged(open_polygon(two_edges), {"A", "Z", "B"}),
         "warning GEO048: No matching tags found on loft profiles: Z not in A, B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clear the shared log so each case sees only its own line.
        log.get().clear();
        loop section;
        // Filling the section first lets the test show that a failed call keeps these edges.
        const auto kept = square(1);
        section.children = kept->children;
        EXPECT_FALSE(into(c.a, c.b, section));
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(section.children, kept->children);
        EXPECT_FALSE(section.tags);
    }
}

// Each pair has the wrong count and also a repeated tag. The count error with an empty log proves
// that counts are checked before any tag is read or warned about.
TEST_F(TagCorrespondence, TagCountsAreCheckedBeforeAnyTagIsRead) {
    const polyline two_edges{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // Each pair also holds a repeated tag, which would be warned if read.
    const struct {
        const char* name;
        std::shared_ptr<loop> a;
        std::shared_ptr<loop> b;
    } cases[] = {
        {"a short", tagged(open_polygon(two_edges), {"A", "A"}),
         tagged(open_polygon(two_edges), {"A", "B", "C"})},
        {"b long", tagged(open_polygon(two_edges), {"A", "A", "B"}),
         tagged(open_polygon(two_edges), {"A", "B", "C", "D"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loop section;
        EXPECT_EQ(error_of([&] { into(c.a, c.b, section); }), count_error);
        EXPECT_TRUE(log.lines().empty());
    }
}

// The warnings are bound to a record with id 21, so the message's instance text must contain
// "#21". Passing a against itself with a repeated A produces exactly one warning.
TEST_F(TagCorrespondence, WarningsNameTheModelInstance) {
    const auto schema = korvane::test::build_test_schema("LoftTagWarnings");
    const auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 21);
    const loft_warnings about_wall{log.get(), express::base(record)};
    auto a = tagged(open_polygon({{0, 0, 0}, {1, 0, 0}}), {"A", "A"});
    loop section;
    EXPECT_FALSE(correspond_by_tags(*a, *a, blend, false, about_wall, section));
    const auto& messages = log.get().log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].severity, static_cast<int>(korvane::logger::severity::warning));
    EXPECT_NE(messages[0].instance.find("#21"), std::string::npos) << messages[0].instance;
}

TEST_F(TagCorrespondence, RotationsActOnVerticesAndLoopPlacementsOnlyInsideFaces) {
    auto a = tagged(open_polygon({{1, 0, 0}, {2, 0, 0}}), {"A", "B"});
    auto b = tagged(open_polygon({{1, 0, 0}, {2, 0, 0}}), {"A", "B"});
    a->matrix = translation(0, 0, 10);
    b->matrix = translation(0, 0, 20);
    a->closed = b->closed = false;
    // Eigen's comma initializer fills row by row, so qa maps (1,0,0) to (0,1,0): a quarter turn
    // about z.
    blend.qa << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    // At t = 0 the vertices come from a.
    blend.t = 0;

    // A loop section carries the loops' placement itself.
    loop as_loop;
    ASSERT_TRUE(into(a, b, as_loop));
    EXPECT_EQ(vertices_of(as_loop), (polyline{{0, 1, 0}, {0, 2, 0}}));

    // Inside a face each loop's placement moves its vertices, then the
    // rotation turns them.
    face as_face;
    ASSERT_TRUE(into(a, b, as_face));
    // a's placement first lifts the vertex to z = 10, then qa turns it: (1,0,0) → (1,0,10) →
    // (0,1,10).
    EXPECT_EQ(vertices_of(*as_face.children.at(0)), (polyline{{0, 1, 10}, {0, 2, 10}}));
    blend.t = 1;
    face later;
    // At t = 1 the vertices come out at b's height of 20 and unturned.
    ASSERT_TRUE(into(a, b, later));
    EXPECT_EQ(vertices_of(*later.children.at(0)), (polyline{{1, 0, 20}, {2, 0, 20}}));
}

}  // namespace
