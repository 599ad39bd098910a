/*
 * Checks the conversion behaviour that the abstract kernel gives every backend: the shape cache,
 * the guard that turns kernel exceptions into logged errors, the default conversion of
 * collections, and the kernel's identity and settings. Each test gets a counting mesh_kernel from
 * the KernelTest fixture's make_kernel, which reports through calls_of how many items of a kind it
 * really converted, and reads what was logged through the fixture's log. Items are tied to the
 * fixture's instances wall_7 and wall_8 so that log lines and result ItemIds show which item was
 * handled. A second convert into the same results vector must append to it, never replace what is
 * there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/ordering.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "tests/geometry/conversion/kernel_fixtures.h"
#include "tests/support/error_text.h"

namespace {

namespace tx = korvane::geom::taxonomy;
using korvane::geom::conversion_result;
using korvane::geom::layerset_information;
using korvane::geom::settings;
using korvane::test::error_of;
using korvane::test::face_through;
using korvane::test::KernelTest;
using korvane::test::mesh_kernel;
using korvane::test::mesh_shape;
using korvane::test::translation;
using korvane::test::turned;
using korvane::test::unit_square;
using kinds = tx::kinds;
using results_type = std::vector<conversion_result>;

// Builds a collection with no placement or style, so that only its members decide the outcome; a
// member may be null, which the null-item test relies on.
std::shared_ptr<tx::collection> collection_of(std::vector<std::shared_ptr<tx::geom_item>> members) {
    auto c = std::make_shared<tx::collection>();
    c->children = std::move(members);
    return c;
}

// A result that stands for what a caller held in its output before.
conversion_result earlier_result() {
    // Carries ItemId 1. Tests put it first in the output and then check that it is still at index
    // 0, which shows that convert appends instead of clearing.
    return conversion_result(1, mesh_shape::box({0, 0, 0}, {1, 1, 1}, "mesh"));
}

// Equal revolutions of distinct profiles: the item order cannot compare them.
std::shared_ptr<tx::revolve> revolution() {
    // Each call builds a new unit_square profile, so two revolutions are distinct objects with
    // equal values.
    return std::make_shared<tx::revolve>(nullptr, unit_square(0),
                                         std::make_shared<tx::point3>(0, 0, 0),
                                         std::make_shared<tx::direction3>(0, 1, 0), 1.0);
}

// ---------------------------------------------------------------------------
// The conversion cache.

using KernelCache = KernelTest;

// Each case varies which of the two equal faces is tied to an instance. The notice names the later
// item first and the cached one second, for example wall_8 then wall_7 gives "#8 -> #7", and an
// item with no instance prints "(no instance)".
TEST_F(KernelCache, EqualItemGetsTheCachedResultsWithoutConverting) {
    struct hit_case {
        const char* name;
        express::base cached_instance;
        express::base later_instance;
        bool same_object;
        std::string notice;
    };
    const std::vector<hit_case> cases = {
        {"both from instances", wall_7, wall_8, false, "notice SYS025: Cache hit #8 -> #7"},
        {"neither from an instance",
         {},
         {},
         false,
         "notice SYS025: Cache hit (no instance) -> (no instance)"},
        {"only the cached one", wall_7, {}, false, "notice SYS025: Cache hit (no instance) -> #7"},
        {"the same object again", wall_7, wall_7, true, "notice SYS025: Cache hit #7 -> #7"},
    };
    for (const hit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's log lives across the loop, so each case starts with an empty log.
        log.get().clear();
        auto kernel = make_kernel({kinds::face}, caching());
        const auto corners = korvane::test::square_corners(0);
        const auto cached = face_through(corners, c.cached_instance);
        const auto later = c.same_object ? cached : face_through(corners, c.later_instance);
        // Both faces share one style object, so the style_ptr check below holds whether a hit
        // returns the cached style or the later item's own.
        cached->surface_style = std::make_shared<tx::style>("paint");
        later->surface_style = cached->surface_style;

        results_type results;
        ASSERT_TRUE(kernel->convert(cached, results));
        ASSERT_EQ(results.size(), 1u);
        // The mesh count is equal before and after the second convert, so the hit made no new mesh
        // and reused the cached shape.
        const long meshes = mesh_shape::live_count();
        ASSERT_TRUE(kernel->convert(later, results));

        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[1].shape(), results[0].shape());
        EXPECT_EQ(results[1].placement(), results[0].placement());
        EXPECT_EQ(results[1].style_ptr(), results[0].style_ptr());
        EXPECT_EQ(results[1].ItemId(), results[0].ItemId());
        EXPECT_EQ(kernel->calls_of(kinds::face), 1u);
        EXPECT_EQ(mesh_shape::live_count(), meshes);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.notice});
    }
}

TEST_F(KernelCache, NothingIsLookedUpOrStoredWhileTheSettingIsOff) {
    settings off;
    off.cache_shapes = false;
    for (const settings& s : {settings(), off}) {
        // cache_shapes is an optional, so it tests true whenever a value is set. The explicit
        // false is therefore labelled "false", and the default, which has no value, is labelled
        // "absent".
        SCOPED_TRACE(s.cache_shapes ? "false" : "absent");
        log.get().clear();
        auto kernel = make_kernel({kinds::face}, s);
        const auto corners = korvane::test::square_corners(0);
        results_type results;
        ASSERT_TRUE(kernel->convert(face_through(corners, wall_7), results));
        ASSERT_TRUE(kernel->convert(face_through(corners, wall_8), results));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_NE(results[1].shape(), results[0].shape());
        EXPECT_EQ(kernel->calls_of(kinds::face), 2u);

        // Nothing was stored meanwhile: once caching is on, the first equal
        // item is converted, the next one found.
        kernel->apply_settings(caching());
        ASSERT_TRUE(kernel->convert(face_through(corners, wall_7), results));
        EXPECT_EQ(kernel->calls_of(kinds::face), 3u);
        ASSERT_TRUE(kernel->convert(face_through(corners, wall_8), results));
        EXPECT_EQ(kernel->calls_of(kinds::face), 3u);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"notice SYS025: Cache hit #8 -> #7"});
    }
}

TEST_F(KernelCache, EqualGeometryThroughOtherPointObjectsIsConvertedAgain) {
    // Equal in the item order, but edges hash their points by object: a
    // cache entry is found only under an equal hash.
    auto kernel = make_kernel({kinds::face}, caching());
    const auto first = unit_square(0, wall_7);
    const auto second = unit_square(0, wall_8);
    // The items compare equal, so converting the second one again can only come from a hash
    // mismatch, not from the items differing.
    ASSERT_TRUE(tx::items_equal(first, second));
    results_type results;
    ASSERT_TRUE(kernel->convert(first, results));
    ASSERT_TRUE(kernel->convert(second, results));
    EXPECT_EQ(kernel->calls_of(kinds::face), 2u);
    EXPECT_TRUE(log.lines().empty());
}

// Trace of before_convert: attempt 1 returns false because 1 > 2 is false, attempt 2 throws, and
// attempt 3 returns true. The fourth convert is a cache hit that never reaches before_convert, so
// attempts ends at 3. Only the thrown failure is logged, since a plain false logs nothing.
TEST_F(KernelCache, FailedConversionsAreNotStored) {
    int attempts = 0;
    mesh_kernel::options o;
    o.kinds = {kinds::face};
    // Fails twice, by answer and by exception, then converts.
    o.before_convert = [&attempts](const tx::item&) {
        ++attempts;
        if (attempts == 2) throw std::runtime_error("refused");
        return attempts > 2;
    };
    auto kernel = make_kernel(o, caching());
    const auto corners = korvane::test::square_corners(0);

    results_type results;
    EXPECT_FALSE(kernel->convert(face_through(corners, wall_7), results));
    EXPECT_FALSE(kernel->convert(face_through(corners, wall_8), results));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(kernel->convert(face_through(corners, wall_7), results));
    EXPECT_TRUE(kernel->convert(face_through(corners, wall_8), results));

    EXPECT_EQ(attempts, 3);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].shape(), results[0].shape());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error GEO027: refused",
                                                     "notice SYS025: Cache hit #8 -> #7"}));
}

// Trace: the wall_7 face at z 0 is converted and stored (1 call). In the collection, the face at z
// 5 is converted (2 calls) and the wall_8 face hits the stored entry. The results then hold the
// earlier result, the z 5 mesh and the shape stored for wall_7.
TEST_F(KernelCache, HitInsideACollectionLandsAfterTheMembersBeforeIt) {
    auto kernel = make_kernel({kinds::face}, caching());
    const auto low = korvane::test::square_corners(0);
    const auto high = korvane::test::square_corners(5);
    results_type first;
    ASSERT_TRUE(kernel->convert(face_through(low, wall_7), first));

    results_type results = {earlier_result()};
    // Every call builds a new collection and new faces over the same corner points, so the second
    // conversion finds the collection as an equal value, not as the same object.
    const auto members = [&] {
        return collection_of({face_through(high), face_through(low, wall_8)});
    };
    ASSERT_TRUE(kernel->convert(members(), results));

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].ItemId(), 1);
    EXPECT_EQ(korvane::test::mesh_of(results[1]).points()[0].z(), 5.0);
    EXPECT_EQ(results[2].shape(), first[0].shape());
    EXPECT_EQ(kernel->calls_of(kinds::face), 2u);

    // The collection itself was stored, with what it appended.
    ASSERT_TRUE(kernel->convert(members(), results));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[3].shape(), results[1].shape());
    EXPECT_EQ(results[4].shape(), first[0].shape());
    EXPECT_EQ(kernel->calls_of(kinds::face), 2u);
}

// The second revolution is converted and no hit notice is logged. Passing the first object again
// is a hit, so the count stays at 2.
TEST_F(KernelCache, ItemsTheOrderCannotCompareAreFoundOnlyAsThemselves) {
    auto kernel = make_kernel({kinds::revolve}, caching());
    const auto first = revolution();
    results_type results;
    ASSERT_TRUE(kernel->convert(first, results));
    ASSERT_TRUE(kernel->convert(revolution(), results));
    EXPECT_EQ(kernel->calls_of(kinds::revolve), 2u);
    EXPECT_TRUE(log.lines().empty());

    ASSERT_TRUE(kernel->convert(first, results));
    EXPECT_EQ(kernel->calls_of(kinds::revolve), 2u);
    EXPECT_EQ(results[2].shape(), results[0].shape());
}

// The test kit's kernel with the base class's copy constructor reachable.
struct copyable_kernel : mesh_kernel {
    using mesh_kernel::mesh_kernel;
    // Defaulting the copy constructor reaches the base class's copy constructor, which copies the
    // cache along with the rest of the kernel.
    copyable_kernel(const copyable_kernel& other) = default;
};

TEST_F(KernelCache, CopyTakesTheCacheAsItIsThen) {
    mesh_kernel::options o;
    o.kinds = {kinds::face};
    copyable_kernel original("mesh", caching(), log.get(), o);
    // Both flags are set to the opposite of their defaults (false and true), so the checks after
    // the copy show that the flags were copied and not reset.
    original.is_first = true;
    original.is_last = false;
    const auto low = korvane::test::square_corners(0);
    const auto high = korvane::test::square_corners(3);
    results_type results;
    ASSERT_TRUE(original.convert(face_through(low, wall_7), results));

    copyable_kernel copy(original);
    EXPECT_TRUE(copy.is_first);
    EXPECT_FALSE(copy.is_last);
    EXPECT_EQ(copy.geometry_library(), "mesh");
    EXPECT_EQ(&copy.logger(), &log.get());
    EXPECT_TRUE(copy.settings().cache_shapes.value_or(false));

    // The copy finds the entry the original stored for wall_7. The count of 1 is only the
    // original's conversion, so the copy called the backend zero times.
    ASSERT_TRUE(copy.convert(face_through(low, wall_8), results));
    EXPECT_EQ(results[1].shape(), results[0].shape());
    EXPECT_EQ(copy.calls_of(kinds::face), 1u);

    // Later entries of either kernel stay its own.
    ASSERT_TRUE(original.convert(face_through(high), results));
    ASSERT_TRUE(copy.convert(face_through(high), results));
    // A count of 3 is the first conversion of the low face plus one conversion of the high face by
    // each kernel. So the face counter is common to both kernels, and the copy did not find the
    // entry the original stored for the high face after the copy was made.
    EXPECT_EQ(copy.calls_of(kinds::face), 3u);
    EXPECT_NE(results[3].shape(), results[2].shape());
}

// ---------------------------------------------------------------------------
// The guard against kernel exceptions.

struct thrown_case {
    // passed is what the catch clauses of the first-kernel test turn each thrown value into:
    // what() for standard exceptions, otherwise the int or the string itself.
    const char* name;
    std::function<void()> thrower;
    // What the guarded form logs, and what reaches the caller otherwise.
    std::string logged;
    std::string passed;
};

// Only std::exception types keep their message in the log. An int or a std::string is logged as
// "Unknown exception".
std::vector<thrown_case> thrown_cases() {
    return {
        {"standard exception", [] { throw std::runtime_error("kernel failure"); },
         "error GEO027: kernel failure", "kernel failure"},
        {"not supported", [] { throw korvane::not_supported_error(); },
         "error GEO027: Not supported.", "Not supported."},
        {"no standard exception", [] { throw 42; }, "error GEO027: Unknown exception", "42"},
        {"a text", [] { throw std::string("text"); }, "error GEO027: Unknown exception", "text"},
    };
}

class KernelGuard : public KernelTest {
  protected:
    // A kernel of faces whose face conversion throws what the case throws.
    std::unique_ptr<mesh_kernel> throwing_kernel(const thrown_case& c) {
        mesh_kernel::options o;
        o.kinds = {kinds::face};
        // The case is captured by reference, so the kernel must not be used after the loop
        // iteration that holds the case.
        o.before_convert = [&c](const tx::item&) {
            c.thrower();
            return true;
        };
        return make_kernel(o);
    }
};

TEST_F(KernelGuard, ExceptionsAreLoggedWithTheItemsInstance) {
    for (const thrown_case& c : thrown_cases()) {
        SCOPED_TRACE(c.name);
        log.get().clear();
        auto kernel = throwing_kernel(c);
        results_type results;
        // The failed conversion appends nothing. The logged message keeps the item's instance, so
        // its instance field names #7.
        EXPECT_FALSE(kernel->convert(unit_square(0, wall_7), results));
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logged});
        ASSERT_EQ(log.get().log_messages().size(), 1u);
        EXPECT_NE(log.get().log_messages()[0].instance.find("#7"), std::string::npos);
    }
}

// A first kernel logs nothing and lets every exception through unchanged. This includes its own
// not_implemented_error for a kind it lacks and the invalid_argument raised for a null item.
TEST_F(KernelGuard, FirstKernelOfAChainLetsEveryExceptionThrough) {
    for (const thrown_case& c : thrown_cases()) {
        SCOPED_TRACE(c.name);
        auto kernel = throwing_kernel(c);
        kernel->is_first = true;
        results_type results;
        std::string passed = "<nothing>";
        try {
            kernel->convert(unit_square(0, wall_7), results);
        } catch (const std::exception& e) {
            passed = e.what();
        } catch (int value) {
            passed = std::to_string(value);
        } catch (const std::string& text) {
            passed = text;
        }
        EXPECT_EQ(passed, c.passed);
    }
    auto without_faces = make_kernel({kinds::shell});
    without_faces->is_first = true;
    results_type results;
    EXPECT_EQ(error_of<korvane::not_implemented_error>(
                  [&] { without_faces->convert(unit_square(0), results); }),
              "Not implemented.");
    EXPECT_EQ(error_of<std::invalid_argument>([&] { without_faces->convert(nullptr, results); }),
              "Cannot convert a null item");
    EXPECT_TRUE(log.lines().empty());
}

// This holds with and without caching. A null item alone fails. A null member is logged and
// skipped while the other member is converted, which makes the collection succeed because is_last
// defaults to true.
TEST_F(KernelGuard, NullItemsFailWithoutHarm) {
    for (const settings& s : {settings(), caching()}) {
        log.get().clear();
        auto kernel = make_kernel({kinds::face}, s);
        results_type results;
        EXPECT_FALSE(kernel->convert(nullptr, results));
        ASSERT_TRUE(kernel->convert(collection_of({nullptr, unit_square(0)}), results));
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>(2, "error GEO027: Cannot convert a null item"));
    }
}

// ---------------------------------------------------------------------------
// The default conversion of collections.

using KernelCollection = KernelTest;

// With no members there is nothing to convert, so the result is false and nothing is logged or
// appended.
TEST_F(KernelCollection, EmptyCollectionConvertsToFalse) {
    auto kernel = make_kernel({kinds::face});
    results_type results;
    EXPECT_FALSE(kernel->convert(std::make_shared<tx::collection>(), results));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(log.lines().empty());
}

// The members are wall_7 (ItemId 7), wall_8, which fails, and a square with no instance (ItemId
// 0). The last kernel skips the failure, gives ids {1, 7, 0} and makes 3 calls. A kernel with
// another after it stops at wall_8 and returns false, but the 7 it already appended stays in the
// results.
TEST_F(KernelCollection, FailingMemberIsSkippedOnlyByTheLastKernel) {
    struct member_case {
        const char* name;
        bool is_last;
        bool by_exception;
        bool converted;
        std::vector<int> item_ids;
        std::size_t calls;
        std::vector<std::string> logged;
    };
    const std::vector<member_case> cases = {
        {"last kernel, member answers false", true, false, true, {1, 7, 0}, 3, {}},
        {"last kernel, member throws", true, true, true, {1, 7, 0}, 3, {"error GEO027: refused"}},
        {"kernel before another, member answers false", false, false, false, {1, 7}, 2, {}},
        {"kernel before another, member throws",
         false,
         true,
         false,
         {1, 7},
         2,
         {"error GEO027: refused"}},
    };
    for (const member_case& c : cases) {
        SCOPED_TRACE(c.name);
        log.get().clear();
        mesh_kernel::options o;
        o.kinds = {kinds::face};
        // Only the member tied to wall_8 fails, either by answering false or by throwing,
        // depending on the case.
        o.before_convert = [&](const tx::item& it) {
            if (it.instance != wall_8) return true;
            if (c.by_exception) throw std::runtime_error("refused");
            return false;
        };
        auto kernel = make_kernel(o);
        kernel->is_last = c.is_last;
        results_type results = {earlier_result()};
        const auto members =
            collection_of({unit_square(0, wall_7), unit_square(1, wall_8), unit_square(2)});

        EXPECT_EQ(kernel->convert(members, results), c.converted);
        std::vector<int> ids;
        for (const conversion_result& r : results) ids.push_back(r.ItemId());
        EXPECT_EQ(ids, c.item_ids);
        EXPECT_EQ(kernel->calls_of(kinds::face), c.calls);
        EXPECT_EQ(log.lines(), c.logged);
    }
}

// Every member is tried (2 calls), nothing is appended, and the collection fails.
TEST_F(KernelCollection, CollectionOfFailingMembersFails) {
    mesh_kernel::options o;
    o.kinds = {kinds::face};
    o.before_convert = [](const tx::item&) { return false; };
    auto kernel = make_kernel(o);
    results_type results;
    EXPECT_FALSE(kernel->convert(collection_of({unit_square(0), unit_square(1)}), results));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(kernel->calls_of(kinds::face), 2u);
}

// Trace: the first result's placement is the outer translation times the member's turn. The styled
// member has no matrix, so its placement is the outer translation alone. The nested square gets
// outer times inner. A member's own style wins, and the outer style fills in only where a member
// has none, including through the inner collection.
TEST_F(KernelCollection, PlacementGoesInFrontAndStyleFillsIn) {
    const auto outer_style = std::make_shared<tx::style>("outer");
    const auto own_style = std::make_shared<tx::style>("own");
    const auto placed = unit_square(0);
    placed->matrix = turned(0, 1, 0);
    const Eigen::Matrix4d placed_value = placed->matrix->ccomponents();
    const auto styled = unit_square(1);
    styled->surface_style = own_style;
    auto inner = collection_of({unit_square(2)});
    inner->matrix = translation(0, 0, 5);
    auto outer = collection_of({placed, styled, inner});
    outer->matrix = translation(10, 0, 0);
    outer->surface_style = outer_style;

    auto kernel = make_kernel({kinds::face});
    results_type results;
    ASSERT_TRUE(kernel->convert(outer, results));

    ASSERT_EQ(results.size(), 3u);
    const Eigen::Matrix4d& p = outer->matrix->ccomponents();
    EXPECT_TRUE(results[0].placement()->ccomponents().isApprox(p * placed_value));
    EXPECT_EQ(results[0].style_ptr(), outer_style);
    EXPECT_TRUE(results[1].placement()->ccomponents().isApprox(p));
    EXPECT_EQ(results[1].style_ptr(), own_style);
    EXPECT_TRUE(results[2].placement()->ccomponents().isApprox(p * inner->matrix->ccomponents()));
    EXPECT_EQ(results[2].style_ptr(), outer_style);
    // The members' own placements are shared, never changed.
    EXPECT_EQ(placed->matrix->ccomponents(), placed_value);
}

// With no placement or style on the collection, the result keeps the member's own matrix object
// and has no style.
TEST_F(KernelCollection, PlainCollectionLeavesResultsAsMade) {
    const auto placed = unit_square(0);
    placed->matrix = translation(1, 2, 3);
    auto kernel = make_kernel({kinds::face});
    results_type results;
    ASSERT_TRUE(kernel->convert(collection_of({placed}), results));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].placement(), placed->matrix);
    EXPECT_FALSE(results[0].hasStyle());
}

// ---------------------------------------------------------------------------
// Identity, settings and the operations without default.

using KernelIdentity = KernelTest;

// The backend name must match "mesh" byte for byte. Case, trailing characters, a shorter name, an
// empty name and a five-character string ending in a NUL byte are all refused.
TEST_F(KernelIdentity, AcceptsShapesOfItsOwnBackendOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"mesh", true},
        {"Mesh", false},
        {"MESH", false},
        {"mesh ", false},
        {"mes", false},
        {"", false},
        {std::string("mesh\0", 5), false},
    };
    auto kernel = make_kernel(std::set<kinds>());
    EXPECT_EQ(kernel->backend_id(), "mesh");
    for (const auto& [backend, accepted] : cases) {
        SCOPED_TRACE("backend '" + backend + "'");
        std::unique_ptr<mesh_shape> shape(
            mesh_shape::single_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, backend));
        EXPECT_EQ(kernel->accepts(*shape), accepted);
    }
}

// The kernel copies the settings on construction, so the later change to s is not seen until
// apply_settings replaces the copy. The defaults are not first and last.
TEST_F(KernelIdentity, KeepsItsOwnCopyOfTheSettings) {
    settings s;
    s.precision = 0.5;
    auto kernel = make_kernel(std::set<kinds>(), s);
    s.precision = 0.25;
    EXPECT_EQ(kernel->settings().precision.value_or(0), 0.5);
    EXPECT_EQ(kernel->geometry_library(), "mesh");
    EXPECT_EQ(&kernel->logger(), &log.get());
    EXPECT_FALSE(kernel->is_first);
    EXPECT_TRUE(kernel->is_last);

    kernel->apply_settings(s);
    EXPECT_EQ(kernel->settings().precision.value_or(0), 0.25);
}

// Each default throws not_implemented_error, logs nothing and leaves both the input results and
// the output untouched.
TEST_F(KernelIdentity, LayerSetsAndUnificationAreNotImplementedByDefault) {
    auto kernel = make_kernel({kinds::face});
    results_type results = {earlier_result()};
    results_type output;
    const layerset_information layers;
    const std::vector<std::function<void()>> defaults = {
        [&] { kernel->apply_layerset(results, layers); },
        [&] { kernel->apply_folded_layerset(results, layers, {}); },
        [&] { kernel->unify_shapes(results, output); },
    };
    for (const auto& call : defaults)
        EXPECT_EQ(error_of<korvane::not_implemented_error>(call), "Not implemented.");
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(output.empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
