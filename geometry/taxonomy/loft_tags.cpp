#include "geometry/taxonomy/loft_tags.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "geometry/taxonomy/loft_interpolation.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

using taxonomy::loop;
using taxonomy::point3;

namespace {

using tag_set = std::set<std::string>;
using tag_map = std::map<std::string, std::shared_ptr<point3>>;

void check_tag_count(const loop& l, const std::vector<std::string>& tags) {
    if (tags.size() != l.children.size() + 1) {
        throw std::runtime_error("Profile vertex and tag counts differ");
    }
}

const std::shared_ptr<point3>& point_end(const taxonomy::trim_end& end) {
    const auto& p = std::get<std::shared_ptr<point3>>(end);
    if (!p) throw std::bad_variant_access();
    return p;
}

// The vertices in edge order as for an open loop: a closed loop's last
// vertex, its first again, stays apart.
tagged_vertices walk_vertices(const loop& l, const std::vector<std::string>& tags) {
    tagged_vertices result;
    if (l.children.empty()) return result;
    result.points.push_back(point_end(edge_at(l, 0)->start));
    result.tag_sets.push_back({tags[0]});
    std::size_t cursor = 1;
    for (std::size_t k = 0; k < l.children.size(); ++k, ++cursor) {
        const taxonomy::edge& e = *edge_at(l, k);
        const std::shared_ptr<point3>& end = point_end(e.end);
        if (point_end(e.start)->ccomponents() == end->ccomponents()) {
            result.tag_sets.back().insert(tags[cursor]);
        } else {
            result.points.push_back(end);
            result.tag_sets.push_back({tags[cursor]});
        }
    }
    return result;
}

std::optional<std::string> first_repeat(const std::vector<std::string>& tags) {
    tag_set seen;
    for (const std::string& tag : tags) {
        if (!seen.insert(tag).second) return tag;
    }
    return std::nullopt;
}

tag_map map_tags(const tagged_vertices& v) {
    tag_map result;
    const std::size_t n = std::min(v.points.size(), v.tag_sets.size());
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::string& tag : v.tag_sets[i]) result[tag] = v.points[i];
    }
    return result;
}

tag_set all_tags(const tagged_vertices& v) {
    tag_set result;
    for (const tag_set& s : v.tag_sets) result.insert(s.begin(), s.end());
    return result;
}

std::string text_list(const tag_set& tags) {
    std::string result;
    for (const std::string& tag : tags) result += (result.empty() ? "" : ", ") + tag;
    return result;
}

bool shares_a_tag(const tag_set& s, const tag_set& other) {
    for (const std::string& tag : s) {
        if (other.count(tag)) return true;
    }
    return false;
}

// Every vertex of `v` has a tag in `other`; otherwise reports the first that
// has none.
bool covered(const tagged_vertices& v, const tag_set& other, unsigned short code,
             const loft_warnings& warn) {
    for (const tag_set& s : v.tag_sets) {
        if (!shares_a_tag(s, other)) {
            warn(code, "No matching tags found on loft profiles: " + text_list(s) + " not in " +
                           text_list(other));
            return false;
        }
    }
    return true;
}

struct tagged_polygon {
    std::vector<std::shared_ptr<point3>> points;
    std::vector<std::string> tags;
};

// The vertex's coordinates in the section: the loop's placement (inside a
// face only), then the extra rotation.
Eigen::Vector3d placed(const point3& p, const loop& l, const Eigen::Matrix3d& q,
                       bool apply_loop_placement) {
    const Eigen::Vector3d& c = p.ccomponents();
    return q * (apply_loop_placement ? apply_to_point(placement_value(l.matrix), c) : c);
}

// The vertex of `b` that corresponds to tag `g` of `a`. The first vertex of a
// closed `a` is also named by its closing tag, which `b` may know it by.
const point3* partner(const std::string& g, const loop& a, const tag_map& mb) {
    auto found = mb.find(g);
    if (found == mb.end() && a.closed == true && g == a.tags->front()) {
        found = mb.find(a.tags->back());
    }
    return found == mb.end() ? nullptr : found->second.get();
}

tagged_polygon blend_vertices(const loop& a, const loop& b, const tagged_vertices& vb_open,
                              const tag_map& ma, const tag_map& mb, const section_blend& blend,
                              bool next_beyond, bool apply_loop_placements) {
    tagged_polygon result;
    // A closed loop's last tag names its closing vertex, which repeats the
    // first point at the end; the walk keeps it for that.
    const bool closed = a.closed == true;
    const std::vector<std::string>& tags = *a.tags;
    const std::size_t walked = closed ? tags.size() - 1 : tags.size();
    // A tag that an earlier vertex already emitted (two vertices of `a` that
    // `b` merges, seen past `b`) would repeat a tag and fold the outline
    // back on itself.
    tag_set emitted;
    if (closed) emitted.insert(tags.back());
    for (std::size_t k = 0; k < walked; ++k) {
        const std::string& g = tags[k];
        const point3* in_b = partner(g, a, mb);
        if (!in_b) continue;
        const Eigen::Vector3d pa = placed(*ma.at(g), a, blend.qa, apply_loop_placements);
        const Eigen::Vector3d pb = placed(*in_b, b, blend.qb, apply_loop_placements);
        const Eigen::Vector3d p = interpolate_entrywise(pa, pb, blend.t) + blend.offset;
        tag_set names{g};
        if (next_beyond) {
            // Vertices of `b` walked open: a closed `b` names its first
            // vertex by its closing tag too, which splits nothing.
            for (const tag_set& s : vb_open.tag_sets) {
                if (s.count(g)) names.insert(s.begin(), s.end());
            }
        }
        for (const std::string& h : names) {
            if (!emitted.insert(h).second) continue;
            result.points.push_back(std::make_shared<point3>(p));
            result.tags.push_back(h);
        }
    }
    if (closed && !result.points.empty()) {
        result.points.push_back(std::make_shared<point3>(result.points.front()->ccomponents()));
        result.tags.push_back(tags.back());
    }
    return result;
}

void attach(tagged_polygon polygon, const loop& a, taxonomy::geom_item& section) {
    auto built = polygon_from_points(polygon.points, true);
    if (auto* f = dynamic_cast<taxonomy::face*>(&section)) {
        built->external = a.external;
        // The tags go along, so that the sections of a solid can be bridged
        // by them, and so does the closure they count on.
        built->tags = std::move(polygon.tags);
        built->closed = a.closed;
        f->children.push_back(std::move(built));
    } else {
        auto& l = dynamic_cast<loop&>(section);
        l.tags = std::move(polygon.tags);
        l.closed = a.closed;
        l.children = std::move(built->children);
    }
}

}  // namespace

void loft_warnings::operator()(unsigned short code, const std::string& text) const {
    log.warning("GEO", code, text, instance);
}

tagged_vertices tagged_loop_vertices(const loop& l, const std::vector<std::string>& tags) {
    check_tag_count(l, tags);
    tagged_vertices result = walk_vertices(l, tags);
    // The last vertex of a closed loop is its first again.
    if (l.closed == true && result.points.size() > 1) {
        result.tag_sets.front().insert(result.tag_sets.back().begin(),
                                       result.tag_sets.back().end());
        result.tag_sets.pop_back();
        result.points.pop_back();
    }
    return result;
}

bool correspond_by_tags(const loop& a, const loop& b, const section_blend& blend, bool next_beyond,
                        const loft_warnings& warn, taxonomy::geom_item& section) {
    const std::vector<std::string>& tags_a = a.tags.value();
    const std::vector<std::string>& tags_b = b.tags.value();
    check_tag_count(a, tags_a);
    check_tag_count(b, tags_b);
    if (const auto repeated = first_repeat(tags_a)) {
        warn(45, "Duplicate tag '" + *repeated + "' on loft profile");
        return false;
    }
    if (const auto repeated = first_repeat(tags_b)) {
        warn(46, "Duplicate tag '" + *repeated + "' on loft profile");
        return false;
    }
    const tagged_vertices va = tagged_loop_vertices(a, tags_a);
    const tagged_vertices vb = tagged_loop_vertices(b, tags_b);
    const tagged_vertices vb_open = walk_vertices(b, tags_b);
    if (!covered(va, all_tags(vb), 47, warn) || !covered(vb, all_tags(va), 48, warn)) {
        return false;
    }
    // Inside a face each loop keeps its own placement, which only its
    // vertices can carry; a loop section carries it as its own placement.
    const bool apply_loop_placements = dynamic_cast<taxonomy::face*>(&section) != nullptr;
    attach(blend_vertices(a, b, vb_open, map_tags(va), map_tags(vb), blend, next_beyond,
                          apply_loop_placements),
           a, section);
    return true;
}

}  // namespace korvane::geom
