#pragma once

// What the kernel tests share: a stored log, instances to make items from,
// the test kit's mesh kernel and a few items it can convert.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/instance_records.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

// The corners of the unit square at height z, counterclockwise seen from
// above, the first one repeated (the same object) at the end.
inline std::vector<std::shared_ptr<geom::taxonomy::point3>> square_corners(double z) {
    const auto first = pt(0, 0, z);
    return {first, pt(1, 0, z), pt(1, 1, z), pt(0, 1, z), first};
}

// A new face of one new loop of new straight edges through the given point
// objects. Faces through the same points are equal items with equal hashes
// (an edge hashes its point ends by object), so the kernel's cache takes
// one for the other.
inline std::shared_ptr<geom::taxonomy::face> face_through(
    const std::vector<std::shared_ptr<geom::taxonomy::point3>>& corners,
    const express::base& instance = {}) {
    auto f = face_of({geom::polygon_from_points(corners, true)});
    f->instance = instance;
    return f;
}

// The unit square at height z, through points of its own.
inline std::shared_ptr<geom::taxonomy::face> unit_square(double z,
                                                         const express::base& instance = {}) {
    return face_through(square_corners(z), instance);
}

// A stored log, walls #7 and #8 of the test schema to make items from, and
// mesh kernels named "mesh" reporting to the log.
class KernelTest : public ::testing::Test {
  protected:
    using kinds = geom::taxonomy::kinds;

    KernelTest()
        : schema_(build_test_schema("KernelTest")),
          wall_7_(make_record(*schema_->declaration_by_name("IfcWall"), 7)),
          wall_8_(make_record(*schema_->declaration_by_name("IfcWall"), 8)),
          wall_7(wall_7_),
          wall_8(wall_8_) {}

    std::unique_ptr<mesh_kernel> make_kernel(std::set<kinds> implemented,
                                             const geom::settings& s = {}) {
        mesh_kernel::options o;
        o.kinds = std::move(implemented);
        return make_kernel(std::move(o), s);
    }

    std::unique_ptr<mesh_kernel> make_kernel(mesh_kernel::options o, const geom::settings& s = {}) {
        return std::make_unique<mesh_kernel>("mesh", s, log.get(), std::move(o));
    }

    static geom::settings caching() {
        geom::settings s;
        s.cache_shapes = true;
        return s;
    }

    std::unique_ptr<schema_definition> schema_;
    std::shared_ptr<instance_data> wall_7_;
    std::shared_ptr<instance_data> wall_8_;
    stored_log log;
    express::base wall_7;
    express::base wall_8;
};

}  // namespace korvane::test
