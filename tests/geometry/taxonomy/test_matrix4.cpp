/*
 * Checks matrix4, a placement that stores a 4×4 value only when it differs from the default. Its
 * form records how it was built: 0 for default or empty, 1 for an origin with a z axis and
 * optional x reference, 4 for a whole matrix. The cases pin down when a frame built from axes
 * collapses to no value, and how a z axis nearly parallel to the x reference switches the
 * reference to (0, 0, 1). They also cover the tolerance of is_identity, stable_normalized on zero,
 * underflowing and overflowing vectors, pre and post scaling, the difference between reading and
 * writing access, and that copies and clones keep their own storage.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using korvane::test::nan;

// One case for the axis-based constructor: origin, z direction, an optional x reference, and the
// expected axis columns with the expected form.
struct axes_case {
    const char* name;
    Vector3d origin;
    Vector3d z;
    std::optional<Vector3d> x_reference;  // unset: the two-vector constructor
    // Expected: a held value (columns x, y, z, origin) or none.
    std::optional<std::array<Vector3d, 3>> axes;
    int form;
};

// An identity frame at the origin, even from scaled axes, keeps no value and stays form 0. A moved
// frame keeps its value with form 1. Degenerate input gives zero axes rather than throwing.
TEST(Matrix4, FromAxes) {
    const Vector3d o(1, 2, 3);
    const Vector3d zero = Vector3d::Zero();
    const axes_case cases[] = {
        {"default axes at the origin", zero, Vector3d(0, 0, 1), std::nullopt, std::nullopt, 0},
        {"scaled axes at the origin", zero, Vector3d(0, 0, 2), Vector3d(3, 0, 0), std::nullopt, 0},
        {"default axes moved", o, Vector3d(0, 0, 1), std::nullopt,
         std::array<Vector3d, 3>{Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 1)}, 1},
        // z along the default x reference: the reference becomes (0, 0, 1).
        {"z along x", o, Vector3d(1, 0, 0), std::nullopt,
         std::array<Vector3d, 3>{Vector3d(0, 0, 1), Vector3d(0, -1, 0), Vector3d(1, 0, 0)}, 1},
        // |z x (1, 0, 0)|^2 = 1e-8, below the 1e-7 threshold.
        {"z nearly along x", zero, Vector3d(1, 1e-4, 0), std::nullopt, std::nullopt, 1},
        {"z along y", zero, Vector3d(0, 1, 0), std::nullopt,
         std::array<Vector3d, 3>{Vector3d(1, 0, 0), Vector3d(0, 0, -1), Vector3d(0, 1, 0)}, 1},
        // Degenerate input gives the vectors stable normalisation gives.
        {"zero z axis", o, zero, Vector3d(1, 0, 0), std::array<Vector3d, 3>{zero, zero, zero}, 1},
        {"x reference along z", o, Vector3d(0, 0, 1), Vector3d(0, 0, 5),
         std::array<Vector3d, 3>{zero, zero, Vector3d(0, 0, 1)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const matrix4 m =
            c.x_reference ? matrix4(c.origin, c.z, *c.x_reference) : matrix4(c.origin, c.z);
        EXPECT_EQ(m.form, c.form);
        // Cases with no expected axes only check value-free state when form is 0; form-1 cases
        // here only check the form.
        if (!c.axes) {
            if (c.form == 0) {
                EXPECT_FALSE(m);
                EXPECT_TRUE(m.is_identity());
                EXPECT_EQ(m.translation_part(), Vector3d::Zero());
            }
            continue;
        }
        ASSERT_TRUE(m);
        const Matrix4d& v = m.ccomponents();
        for (int column = 0; column < 3; ++column) {
            const Vector3d axis = v.col(column).head<3>();
            // Columns are compared within 1e-15 rather than exactly, because they come from
            // normalisation.
            EXPECT_LT((axis - (*c.axes)[column]).norm(), 1e-15)
                << "column " << column << ": " << axis.transpose();
        }
        EXPECT_EQ(Vector3d(v.col(3).head<3>()), c.origin);
        EXPECT_EQ(v.row(3), Eigen::RowVector4d(0, 0, 0, 1));
        EXPECT_EQ(m.translation_part(), c.origin);
    }
}

// The test uses the unnormalised z: (1,1e-3,0) × (1,0,0) has squared length 1e-6, above 1e-7, so
// the reference stays (1,0,0). With 1e-4 it is 1e-8, below the threshold.
TEST(Matrix4, NearlyParallelZUsesTheZReference) {
    // Beyond the threshold the reference stays (1, 0, 0); inside it the
    // x axis comes from (0, 0, 1).
    const matrix4 outside(Vector3d(1, 0, 0), Vector3d(1, 1e-3, 0));
    const matrix4 inside(Vector3d(1, 0, 0), Vector3d(1, 1e-4, 0));
    // x axis ~ (0, -1, 0) from the reference (1, 0, 0).
    EXPECT_NEAR(outside.ccomponents()(1, 0), -1.0, 1e-5);
    // x axis ~ (0, 0, 1) from the reference (0, 0, 1).
    EXPECT_NEAR(inside.ccomponents()(2, 0), 1.0, 1e-5);
}

TEST(Matrix4, ShortZAxisKeepsAFullFrame) {
    const Vector3d o(1, 2, 3);
    // A short axis along z is the z axis: the frame is the identity rotation,
    // not one with zero x and y axes.
    const matrix4 along_z(o, Vector3d(0, 0, 1e-4));
    // (0,0,1e-4) × (1,0,0) is not small compared with the threshold, because its direction is
    // perpendicular to x. The default reference is kept and normalisation gives the unit frame.
    EXPECT_EQ(along_z.ccomponents(), matrix4(o, Vector3d(0, 0, 1)).ccomponents());
    // Other short axes take (0, 0, 1) as x reference, as the threshold says.
    const Vector3d short_y(0, 1e-4, 0);
    // (0,1e-4,0) × (1,0,0) has squared length 1e-8, so this switches to the (0,0,1) reference,
    // just as passing it explicitly would.
    EXPECT_EQ(matrix4(o, short_y).ccomponents(),
              matrix4(o, short_y, Vector3d::UnitZ()).ccomponents());
    // A zero axis still gives zero axes.
    const matrix4 zero(o, Vector3d::Zero());
    EXPECT_TRUE(zero.ccomponents().topLeftCorner(3, 3).isZero(0));
}

// A value given as a whole matrix is kept and truthy even when it equals the identity. Its hash
// must differ from a default matrix4's hash.
TEST(Matrix4, WholeMatrixValueIsKeptEvenWhenIdentity) {
    const matrix4 identity(Matrix4d::Identity());
    EXPECT_TRUE(identity);
    EXPECT_EQ(identity.form, 4);
    EXPECT_TRUE(identity.is_identity());
    EXPECT_NE(identity.hash(), matrix4().hash());

    Matrix4d moved = Matrix4d::Identity();
    moved.block<3, 1>(0, 3) = Vector3d(4, 5, 6);
    const matrix4 translated(moved);
    EXPECT_EQ(translated.form, 4);
    EXPECT_FALSE(translated.is_identity());
    EXPECT_EQ(translated.translation_part(), Vector3d(4, 5, 6));
}

// The cases bracket the tolerance: diagonal errors of 1e-13 and off-diagonal errors of 1e-12 pass,
// while 1e-11 and 2e-12 fail. NaN never passes, wherever it is.
TEST(Matrix4, IsIdentityAtItsTolerance) {
    const struct {
        const char* name;
        int row;
        int column;
        double value;
        bool identity;
    } cases[] = {
        {"diagonal 1 + 1e-13", 0, 0, 1 + 1e-13, true},
        {"diagonal 1 - 1e-13", 2, 2, 1 - 1e-13, true},
        {"diagonal 1 + 1e-11", 1, 1, 1 + 1e-11, false},
        {"diagonal 0.5", 3, 3, 0.5, false},
        {"off-diagonal 1e-12", 0, 1, 1e-12, true},
        {"off-diagonal -5e-13", 3, 0, -5e-13, true},
        {"off-diagonal 2e-12", 0, 1, 2e-12, false},
        {"translation 1e-11", 2, 3, 1e-11, false},
        {"NaN on the diagonal", 1, 1, nan, false},
        {"NaN off the diagonal", 1, 2, nan, false},
    };
    for (const auto& c : cases) {
        Matrix4d value = Matrix4d::Identity();
        value(c.row, c.column) = c.value;
        EXPECT_EQ(matrix4(value).is_identity(), c.identity) << c.name;
    }
    EXPECT_TRUE(matrix4().is_identity());
}

// Zero stays zero instead of turning into NaN.
TEST(Matrix4, StableNormalized) {
    const struct {
        Vector3d v;
        Vector3d expected;
    } cases[] = {
        {Vector3d(3, 0, 4), Vector3d(0.6, 0, 0.8)},
        {Vector3d(0, 0, 0), Vector3d(0, 0, 0)},
        // Squared length underflows: scaled by the largest coefficient first.
        {Vector3d(1e-200, 0, 0), Vector3d(1, 0, 0)},
        {Vector3d(0, -4.9e-324, 0), Vector3d(0, -1, 0)},
        // Squared length overflows.
        {Vector3d(1e200, 1e200, 0), Vector3d(std::sqrt(0.5), std::sqrt(0.5), 0)},
    };
    for (const auto& c : cases) {
        const Vector3d result = stable_normalized(c.v);
        EXPECT_TRUE(result.isApprox(c.expected, 1e-15) || result == c.expected)
            << c.v.transpose() << " gave " << result.transpose();
    }
}

TEST(Matrix4, ScalingOperations) {
    matrix4 empty;
    // Scaling an empty matrix stores diag(2,2,2,1) but leaves form at 0.
    empty.pre_multiply_scale(2);
    EXPECT_EQ(empty.form, 0);
    EXPECT_EQ(empty.ccomponents(), Eigen::Vector4d(2, 2, 2, 1).asDiagonal().toDenseMatrix());

    Matrix4d value = Matrix4d::Identity();
    value.block<3, 1>(0, 3) = Vector3d(1, 2, 3);
    matrix4 pre(value);
    // A pre-multiplied scale also scales the translation: (1,2,3) → (2,4,6).
    pre.pre_multiply_scale(2);
    EXPECT_EQ(pre.translation_part(), Vector3d(2, 4, 6));
    EXPECT_EQ(pre.ccomponents()(0, 0), 2);
    EXPECT_EQ(pre.ccomponents()(3, 3), 1);

    matrix4 post(value);
    // A post-multiplied scale only changes the 3×3 part, so the translation stays (1,2,3).
    post.post_multiply_scale(3);
    EXPECT_EQ(post.translation_part(), Vector3d(1, 2, 3));
    EXPECT_EQ(post.ccomponents()(1, 1), 3);
    EXPECT_EQ(post.ccomponents()(3, 3), 1);
    EXPECT_EQ(post.form, 4);
}

TEST(Matrix4, ReadingNeverAllocatesButComponentsDoes) {
    // ccomponents on an empty matrix returns the identity but leaves it empty. components() gives
    // write access and makes it truthy, though form stays 0.
    matrix4 m;
    EXPECT_EQ(m.ccomponents(), Matrix4d::Identity());
    EXPECT_FALSE(m);
    m.components()(0, 3) = 1;
    EXPECT_TRUE(m);
    EXPECT_EQ(m.form, 0);
    EXPECT_EQ(identity_matrix4(), Matrix4d::Identity());
}

TEST(Matrix4, CopiesHoldTheirOwnValue) {
    matrix4 source(Vector3d(1, 2, 3), Vector3d(0, 1, 0));
    const matrix4 copy(source);
    const std::unique_ptr<item> clone(source.clone_());
    const auto& cloned = dynamic_cast<const matrix4&>(*clone);
    // Changing the source after copying must not reach the copy or the clone. Both still report
    // the same identity() as the source.
    source.components()(0, 3) = 10;
    for (const matrix4* m : {&copy, &cloned}) {
        EXPECT_EQ(m->translation_part(), Vector3d(1, 2, 3));
        EXPECT_EQ(m->form, 1);
        EXPECT_EQ(m->identity(), source.identity());
    }
    matrix4 assigned;
    assigned = copy;
    EXPECT_EQ(assigned.translation_part(), Vector3d(1, 2, 3));
    // Assigning a default matrix4 drops the stored value and resets form to 0.
    assigned = matrix4();
    EXPECT_FALSE(assigned);
    EXPECT_EQ(assigned.form, 0);
}

}  // namespace
