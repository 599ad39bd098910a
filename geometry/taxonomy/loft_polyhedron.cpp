// Lofts of polygonal sections turned into shells of triangles, closed by cap
// faces when the sections are faces.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "geometry/taxonomy/loft_boundaries.h"
#include "geometry/taxonomy/loft_profiles.h"
#include "korvane/geometry/taxonomy/polyhedra.h"
#include "korvane/geometry/taxonomy/profiles.h"

namespace korvane::geom::taxonomy {

namespace {

using section_profiles = std::vector<loft_profile>;

bool is_face(const std::shared_ptr<geom_item>& section) {
    return section && section->kind() == kinds::face;
}

// The profiles of one section, each boundary of a face turned to wind as
// its first one when the section bounds a solid.
section_profiles profiles_of(const std::shared_ptr<geom_item>& section, bool solid) {
    section_profiles result;
    if (is_face(section)) {
        const auto& f = static_cast<const face&>(*section);
        for (const auto& l : lofts::boundary_loops(f))
            result.push_back(make_loft_profile(l, f.matrix));
    } else if (section && section->kind() == kinds::loop) {
        result.push_back(make_loft_profile(std::static_pointer_cast<loop>(section), nullptr));
    } else {
        throw std::runtime_error("Loft sections must be faces or loops");
    }
    if (solid && !result.empty()) {
        const Eigen::Vector3d n0 = profile_normal(result.front());
        for (std::size_t k = 1; k < result.size(); ++k) {
            if (profile_normal(result[k]).dot(n0) < 0) result[k].reverse();
        }
    }
    return result;
}

// Turns every section whose first boundary is closed and winds against the
// one before it (the last whose polygon has an area), so that walls never
// join sections wound opposite ways and twist. Consecutive sections are
// compared rather than each with the first, so that a directrix may turn
// round.
void wind_as_the_first_section(std::vector<section_profiles>& table) {
    Eigen::Vector3d reference = Eigen::Vector3d::Zero();
    for (auto& profiles : table) {
        if (profiles.empty() || !profiles.front().closed) continue;
        const Eigen::Vector3d normal = profile_normal(profiles.front());
        if (normal.dot(reference) < 0) {
            for (auto& p : profiles) p.reverse();
            reference = -normal;
        } else if (normal != Eigen::Vector3d::Zero()) {
            reference = normal;
        }
    }
}

// Turns every profile so that the first boundary's normal points from the
// first section towards the first later section that stands off its plane.
void face_the_later_sections(std::vector<section_profiles>& table) {
    const loft_profile& first = table.front().front();
    const Eigen::Vector3d normal = profile_normal(first);
    const Eigen::Vector3d centre = profile_centroid(first);
    for (std::size_t i = 1; i < table.size(); ++i) {
        const double f = (profile_centroid(table[i].front()) - centre).dot(normal);
        if (f == 0) continue;
        if (f < 0) {
            for (auto& profiles : table) {
                for (auto& p : profiles) p.reverse();
            }
        }
        return;
    }
}

// A face of the section's boundaries. The first section's outer boundaries
// run backwards, so that its normal points away from the later sections;
// holes run against the outer boundaries of their cap, so that every edge
// of a hole's wall meets its cap edge in the other direction.
std::shared_ptr<face> cap(const section_profiles& profiles, bool first) {
    auto result = std::make_shared<face>();
    for (const loft_profile& p : profiles) {
        if (!p.closed) throw std::runtime_error("Solid loft profile must be closed");
        std::vector<std::shared_ptr<point3>> points = p.points;
        if (first == p.external) std::reverse(points.begin(), points.end());
        if (points.back() != points.front()) points.push_back(points.front());
        auto boundary = polygon_from_points(points, p.external);
        boundary->closed = true;
        result->children.push_back(std::move(boundary));
    }
    return result;
}

}  // namespace

std::shared_ptr<shell> loft::to_polyhedron() const {
    if (!is_polygonal() || children.size() < 2) {
        throw std::runtime_error(
            "Loft requires at least two polygonal sections and a polygonal directrix");
    }
    auto result = std::make_shared<shell>();
    result->instance = instance;
    result->matrix = matrix;
    result->surface_style = surface_style;
    const bool solid = is_face(children.front());
    result->closed = solid;

    std::vector<section_profiles> table;
    for (const auto& section : children) {
        if (is_face(section) != solid) {
            throw std::runtime_error("Mixed surface and solid loft sections");
        }
        table.push_back(profiles_of(section, solid));
        if (table.size() > 1 && table.back().size() != table[table.size() - 2].size()) {
            throw std::runtime_error("Loft profile boundary counts differ");
        }
    }

    wind_as_the_first_section(table);
    if (solid) {
        face_the_later_sections(table);
        result->children.push_back(cap(table.front(), true));
        result->children.push_back(cap(table.back(), false));
    }
    for (std::size_t i = 1; i < table.size(); ++i) {
        for (std::size_t k = 0; k < table[i].size(); ++k) {
            bridge_profiles(result, table[i - 1][k], table[i][k]);
        }
    }
    return result;
}

}  // namespace korvane::geom::taxonomy
