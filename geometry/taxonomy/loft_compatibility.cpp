// Loft sections made to correspond boundary by boundary and edge by edge,
// and the test whether a loft is made of straight edges only.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "geometry/taxonomy/curve_evaluation.h"
#include "geometry/taxonomy/loft_boundaries.h"
#include "geometry/taxonomy/loft_interpolation.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/ordering.h"
#include "korvane/geometry/taxonomy/polyhedra.h"

namespace korvane::geom::taxonomy {

namespace {

// Trims this close to a whole turn apart make a closed circle or ellipse.
constexpr double full_turn_tolerance = 1e-9;
// Seams of closed circles or ellipses at one place may differ by this much.
constexpr double seam_tolerance = 1e-9;
// Segments at the least for a straight edge that faces a curved one, so
// that the curve is followed by more than its chord.
constexpr int segments_against_a_curve = 3;

// The boundary loops of every section, in section order.
struct boundary_table {
    bool face_mode = false;
    std::vector<std::vector<std::shared_ptr<loop>>> sections;

    const loop& at(std::size_t section, std::size_t j) const { return *sections[section][j]; }
};

// How every section's edge at one place of an untagged boundary is rebuilt.
struct edge_plan {
    int segments = 0;
    bool resample = false;
};

std::string number(std::size_t zero_based) { return std::to_string(zero_based + 1); }

bool is_kind(const std::shared_ptr<geom_item>& section, kinds k) {
    return section && section->kind() == k;
}

boundary_table boundaries_of(const loft& l) {
    if (l.children.empty()) throw std::runtime_error("Loft has no sections");
    boundary_table table;
    table.face_mode = is_kind(l.children.front(), kinds::face);
    for (const auto& section : l.children) {
        std::vector<std::shared_ptr<loop>> boundaries;
        if (table.face_mode && is_kind(section, kinds::face)) {
            const auto& f = static_cast<const face&>(*section);
            if (f.basis && f.basis->kind() != kinds::plane) {
                throw std::runtime_error("Loft sections must be planar");
            }
            boundaries = lofts::boundary_loops(f);
        } else if (!table.face_mode && is_kind(section, kinds::loop)) {
            boundaries.push_back(std::static_pointer_cast<loop>(section));
        } else {
            throw std::runtime_error(
                "Incompatible loft section types: expected corresponding faces or loops");
        }
        if (boundaries.empty() ||
            (!table.sections.empty() && boundaries.size() != table.sections.front().size())) {
            throw std::runtime_error("Loft profile boundary counts differ");
        }
        table.sections.push_back(std::move(boundaries));
    }
    return table;
}

bool flags_agree(const loop& b, const loop& b0, bool face_mode) {
    return b.tags.has_value() == b0.tags.has_value() && b.closed == b0.closed &&
           b.external.value_or(face_mode) == b0.external.value_or(face_mode) &&
           b.orientation.value_or(true) == b0.orientation.value_or(true);
}

// Every section's boundary j against the first section's.
void check_boundaries(const boundary_table& table, std::size_t j) {
    const loop& b0 = table.at(0, j);
    for (std::size_t k = 0; k < table.sections.size(); ++k) {
        const loop& b = table.at(k, j);
        if (!flags_agree(b, b0, table.face_mode)) {
            throw std::runtime_error("Incompatible loft boundary " + number(j) +
                                     ": tags, closure, exterior or orientation differ");
        }
        if (b0.tags) {
            if (!is_polygonal_item(table.sections[k][j])) {
                throw std::runtime_error(
                    "Curved loft boundaries with vertex tags are not supported");
            }
        } else if (b.children.size() != b0.children.size()) {
            throw std::runtime_error("Loft boundary " + number(j) +
                                     " edge counts differ without corresponding tags");
        }
    }
}

// An edge on a whole turn of a circle or an ellipse, between two parameters.
bool is_full_turn(const edge& e) {
    const auto* start = std::get_if<double>(&e.start);
    const auto* end = std::get_if<double>(&e.end);
    const bool conic =
        e.basis && (e.basis->kind() == kinds::circle || e.basis->kind() == kinds::ellipse);
    return conic && start && end &&
           std::abs(std::abs(*end - *start) - evaluation::two_pi) < full_turn_tolerance;
}

void check_seams(const edge& e0, const edge& ek) {
    if (!is_full_turn(e0) || !is_full_turn(ek)) return;
    const double shift =
        std::remainder(std::get<double>(e0.start) - std::get<double>(ek.start), evaluation::two_pi);
    if (e0.curve_sense.value_or(true) != ek.curve_sense.value_or(true) ||
        !(std::abs(shift) <= seam_tolerance)) {
        throw std::runtime_error("Loft closed-edge seams or sweep directions do not correspond");
    }
}

bool same_edge(const std::shared_ptr<edge>& e0, const std::shared_ptr<edge>& ek) {
    return ek == e0 || (!less(e0, ek) && !less(ek, e0));
}

// The segment count and resampling of the edges at place e of boundary j.
edge_plan plan_edge(const boundary_table& table, std::size_t j, std::size_t e, const settings& s) {
    const std::shared_ptr<edge>& e0 = edge_at(table.at(0, j), e);
    bool curved = false;
    bool all_equal = true;
    for (std::size_t k = 0; k < table.sections.size(); ++k) {
        const std::shared_ptr<edge>& ek = edge_at(table.at(k, j), e);
        if (e0->orientation.value_or(true) != ek->orientation.value_or(true)) {
            throw std::runtime_error("Loft boundary " + number(j) + " edge " + number(e) +
                                     " orientations differ");
        }
        check_seams(*e0, *ek);
        curved = curved || !is_polygonal_item(ek);
        all_equal = all_equal && same_edge(e0, ek);
    }
    edge_plan plan;
    plan.resample = curved && !all_equal;
    long long segments = static_cast<long long>(e0->to_polygon(s).size()) - 1;
    if (curved && is_polygonal_item(e0)) {
        segments = std::max<long long>(segments, segments_against_a_curve);
    }
    if (segments < 1) throw std::runtime_error("Loft edge has no usable sampling interval");
    // A polygon never holds more points than an int counts plus one.
    plan.segments = static_cast<int>(segments);
    return plan;
}

// Appends the edge's polygon as straight edges, each between two new points.
void append_straight_edges(const edge& e, const settings& s, loop& result) {
    const std::vector<point3> points = e.to_polygon(s);
    for (std::size_t q = 1; q < points.size(); ++q) {
        auto segment = std::make_shared<edge>(std::make_shared<point3>(points[q - 1]),
                                              std::make_shared<point3>(points[q]));
        segment->segment_count = 1;
        result.children.push_back(std::move(segment));
    }
}

// A new loop like `b` whose edges are new copies, given their segment counts
// and, where planned, replaced by straight edges. Without plans (a tagged
// boundary) the copies stay as they are.
std::shared_ptr<loop> rebuilt_boundary(const loop& b, const std::vector<edge_plan>* plans,
                                       const settings& s) {
    auto result = lofts::copy_with_item_members(b);
    // It described the old edges.
    result->cached_function_item.reset();
    result->children.clear();
    for (std::size_t e = 0; e < b.children.size(); ++e) {
        auto copy = std::make_shared<edge>(*edge_at(b, e));
        if (plans) {
            copy->segment_count = (*plans)[e].segments;
            if ((*plans)[e].resample) {
                append_straight_edges(*copy, s, *result);
                continue;
            }
        }
        result->children.push_back(std::move(copy));
    }
    return result;
}

}  // namespace

std::shared_ptr<loft> loft::make_compatible_sections(const settings& s) const {
    const boundary_table table = boundaries_of(*this);
    const std::size_t boundary_count = table.sections.front().size();
    // Per boundary place, the edge plans; none for a tagged place.
    std::vector<std::vector<edge_plan>> plans(boundary_count);
    for (std::size_t j = 0; j < boundary_count; ++j) {
        check_boundaries(table, j);
        const loop& b0 = table.at(0, j);
        if (b0.tags) continue;
        for (std::size_t e = 0; e < b0.children.size(); ++e) {
            plans[j].push_back(plan_edge(table, j, e, s));
        }
    }

    auto result = lofts::copy_with_item_members(*this);
    result->children.clear();
    for (std::size_t k = 0; k < table.sections.size(); ++k) {
        std::vector<std::shared_ptr<loop>> boundaries;
        for (std::size_t j = 0; j < boundary_count; ++j) {
            const loop& b = table.at(k, j);
            boundaries.push_back(rebuilt_boundary(b, b.tags ? nullptr : &plans[j], s));
        }
        if (table.face_mode) {
            auto f = lofts::copy_with_item_members(static_cast<const face&>(*children[k]));
            f->children = std::move(boundaries);
            result->children.push_back(std::move(f));
        } else {
            result->children.push_back(std::move(boundaries.front()));
        }
    }
    return result;
}

bool loft::is_polygonal() const {
    if (!is_polygonal_item(axis) || children.empty()) return false;
    return std::all_of(children.begin(), children.end(),
                       [](const auto& section) { return lofts::is_polygonal_section(section); });
}

}  // namespace korvane::geom::taxonomy
