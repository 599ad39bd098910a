#include "geometry/taxonomy/loft_section.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include <Eigen/Geometry>

#include "geometry/taxonomy/loft_interpolation.h"
#include "korvane/geometry/taxonomy/kinds.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom {

using taxonomy::face;
using taxonomy::geom_item;
using taxonomy::loop;

namespace {

// Below this a blend parameter counts as the earlier section itself.
constexpr double same_section_tolerance = 1e-9;
// Below this length the reference direction counts as parallel to the axis.
constexpr double parallel_tolerance = 1e-9;

[[noreturn]] void throw_incompatible() {
    throw std::runtime_error(
        "Incompatible loft section types: expected corresponding faces or loops");
}

Eigen::Vector3d normalised(const Eigen::Vector3d& v) {
    const double q = v.squaredNorm();
    return q > 0 ? Eigen::Vector3d(v / std::sqrt(q)) : v;
}

Eigen::Matrix3d columns(const Eigen::Vector3d& x, const Eigen::Vector3d& y,
                        const Eigen::Vector3d& z) {
    Eigen::Matrix3d result;
    result << x, y, z;
    return result;
}

// Where u falls between the cross sections.
struct location {
    std::size_t i;  // the earlier section
    double t;
    bool next_beyond;
};

location locate(const std::vector<double>& positions, double u, double next) {
    auto it = std::lower_bound(positions.begin() + 1, positions.end(), u);
    if (it == positions.end()) --it;
    const std::size_t i = static_cast<std::size_t>(it - positions.begin()) - 1;
    const double gap = positions[i + 1] - positions[i];
    // Two sections at one position: the later one holds there.
    const double t = gap == 0 ? 1.0 : (u - positions[i]) / gap;
    return {i, t, next > positions[i + 1]};
}

bool needs_blend(const loft_section_context& c, const location& at) {
    if (at.i + 1 >= c.sections.size()) return false;
    const cross_section& a = c.sections[at.i];
    return at.t >= same_section_tolerance || a.offset.cwiseAbs().maxCoeff() > 0 ||
           a.axes.has_value();
}

// The blended profile without its directrix frame, with the axes that frame
// it.
struct blended_profile {
    std::shared_ptr<geom_item> profile;
    std::optional<Eigen::Matrix3d> axes;
    std::optional<Eigen::Vector3d> ref_direction;
};

using loop_pairs = std::vector<std::pair<std::shared_ptr<loop>, std::shared_ptr<loop>>>;

// The empty section and its loop pairs; null after warning 41.
std::shared_ptr<geom_item> start_section(const std::shared_ptr<geom_item>& pa,
                                         const std::shared_ptr<geom_item>& pb,
                                         const loft_warnings& warn, loop_pairs& pairs) {
    if (pa && pa->kind() == taxonomy::kinds::face) {
        const auto fa = std::static_pointer_cast<face>(pa);
        const auto fb = std::dynamic_pointer_cast<face>(pb);
        if (!fb) throw_incompatible();
        if (fa->children.size() != fb->children.size()) {
            warn(41,
                 "Mismatching number of face boundaries: " + std::to_string(fa->children.size()) +
                     " vs " + std::to_string(fb->children.size()));
            return nullptr;
        }
        for (std::size_t k = 0; k < fa->children.size(); ++k) {
            pairs.emplace_back(loop_at(*fa, k), loop_at(*fb, k));
        }
        return std::make_shared<face>();
    }
    const auto la = std::dynamic_pointer_cast<loop>(pa);
    const auto lb = std::dynamic_pointer_cast<loop>(pb);
    if (!la || !lb) throw_incompatible();
    pairs.emplace_back(la, lb);
    return std::make_shared<loop>();
}

// The extra rotations that turn each profile from the frame without its
// reference direction into the frame with it, and the axes of the result.
void blend_axes(const loft_section_context& c, std::size_t i, section_blend& blend,
                blended_profile& result) {
    const cross_section& a = c.sections[i];
    const cross_section& b = c.sections[i + 1];
    if (a.axes == b.axes) {
        result.axes = a.axes;
        result.ref_direction = a.ref_direction;
        return;
    }
    const Eigen::Matrix4d& pi = c.placements.at(i);
    const Eigen::Matrix4d& pn = c.placements.at(i + 1);
    blend.qa = section_frame(a.axes, std::nullopt, pi).transpose() *
               section_frame(a.axes, a.ref_direction, pi);
    blend.qb = section_frame(b.axes, std::nullopt, pn).transpose() *
               section_frame(b.axes, b.ref_direction, pn);
    result.axes = a.axes ? a.axes : b.axes;
}

// Adds the blend of one loop pair to the section; false after a warning.
bool blend_loop_pair(const loft_section_context& c, const loop& a, const loop& b,
                     const std::shared_ptr<loop>& pa, const std::shared_ptr<loop>& pb,
                     const section_blend& blend, bool next_beyond,
                     std::shared_ptr<geom_item>& section) {
    if (a.closed != b.closed) {
        c.warn(43, "Mismatching closed property on loops");
        return false;
    }
    if (a.tags.has_value() != b.tags.has_value()) {
        c.warn(44, "Mismatching availability tags on loops");
        return false;
    }
    if (a.tags) return correspond_by_tags(a, b, blend, next_beyond, c.warn, *section);
    auto q = interpolate_loft_sections(pa, pb, blend.qa, blend.qb, blend.offset, blend.t, c.s);
    if (auto* f = dynamic_cast<face*>(section.get())) {
        f->children.push_back(std::move(q));
    } else {
        // The blended points already carry both loops' placements, so the
        // section's own blended placement is not kept.
        section = std::move(q);
    }
    return true;
}

// The profile blended at `at`; a null profile after a warning.
blended_profile blend_profiles(const loft_section_context& c, const location& at) {
    const cross_section& a = c.sections[at.i];
    const cross_section& b = c.sections[at.i + 1];
    loop_pairs pairs;
    blended_profile result;
    std::shared_ptr<geom_item> section = start_section(a.profile, b.profile, c.warn, pairs);
    if (!section) return result;
    if (a.profile->matrix || b.profile->matrix) {
        section->matrix = std::make_shared<taxonomy::matrix4>(interpolate_entrywise(
            placement_value(a.profile->matrix), placement_value(b.profile->matrix), at.t));
    }
    section_blend blend;
    blend.t = at.t;
    blend.offset = interpolate_entrywise(a.offset, b.offset, at.t);
    blend_axes(c, at.i, blend, result);
    for (const auto& [la, lb] : pairs) {
        if (!blend_loop_pair(c, *la, *lb, la, lb, blend, at.next_beyond, section)) return result;
    }
    result.profile = std::move(section);
    return result;
}

// A copy of the profile that shares its loops or edges but has its own copy
// of the placement, so that placing the copy leaves the profile alone.
std::shared_ptr<geom_item> copy_profile(const std::shared_ptr<geom_item>& profile) {
    if (!profile) throw_incompatible();
    std::shared_ptr<geom_item> result(static_cast<geom_item*>(profile->clone_()));
    if (profile->matrix) {
        result->matrix.reset(static_cast<taxonomy::matrix4*>(profile->matrix->clone_()));
    }
    return result;
}

Eigen::Matrix4d directrix_frame(const loft_section_context& c, const blended_profile& profile,
                                double u) {
    const Eigen::Matrix4d m = c.evaluator.evaluate(u);
    Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
    result.topLeftCorner<3, 3>() = section_frame(profile.axes, profile.ref_direction, m);
    result.topRightCorner<3, 1>() = m.topRightCorner<3, 1>();
    return result;
}

}  // namespace

Eigen::Matrix3d section_frame(const std::optional<Eigen::Matrix3d>& axes,
                              const std::optional<Eigen::Vector3d>& ref_direction,
                              const Eigen::Matrix4d& m) {
    const Eigen::Vector3d d0 = normalised(m.block<3, 1>(0, 0));
    const Eigen::Vector3d d1 = normalised(m.block<3, 1>(0, 1));
    const Eigen::Vector3d d2 = normalised(m.block<3, 1>(0, 2));
    if (!axes) return columns(d1, d2, d0);
    const Eigen::Vector3d z = normalised(axes->col(2));
    const Eigen::Vector3d x = ref_direction ? normalised(*ref_direction) : d0;
    Eigen::Vector3d y = z.cross(x);
    if (y.norm() < parallel_tolerance) y = d1 - d1.dot(z) * z;
    y = normalised(y);
    return columns(y, z, y.cross(z));
}

std::shared_ptr<geom_item> make_loft_section(const loft_section_context& context, double u,
                                             double next) {
    const location at = locate(context.positions, u, next);
    blended_profile blended;
    if (needs_blend(context, at)) {
        blended = blend_profiles(context, at);
        if (!blended.profile) return nullptr;
    }
    const Eigen::Matrix4d frame = directrix_frame(context, blended, u);

    const std::shared_ptr<geom_item>& source = context.sections[at.i].profile;
    std::shared_ptr<geom_item> result = blended.profile ? blended.profile : copy_profile(source);
    result->instance = source->instance;
    result->surface_style = source->surface_style;
    result->orientation = source->orientation;
    if (result->matrix) {
        result->matrix->components() = frame * result->matrix->ccomponents();
        // A copied placement may carry the hash of its former value.
        result->matrix->hash_ = 0;
    } else {
        result->matrix = std::make_shared<taxonomy::matrix4>(frame);
    }
    return result;
}

void adopt_compatible_profiles(std::vector<cross_section>& sections,
                               const taxonomy::loft& compatible) {
    if (compatible.children.size() != sections.size()) {
        throw std::runtime_error("Loft profiles could not be made compatible");
    }
    for (std::size_t k = 0; k < sections.size(); ++k) {
        sections[k].profile = compatible.children[k];
    }
}

}  // namespace korvane::geom
