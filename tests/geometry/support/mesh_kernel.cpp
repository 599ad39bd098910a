/*
 * Turns taxonomy items into mesh_shape results for the test kernel. Each convert_impl overload
 * goes through convert_or_default, which hands kinds missing from options to the base class and
 * the rest to make_result. make_result records the call under the shared mutex, runs the
 * before_convert hook, builds the mesh with mesh_of from the prism, face, shell and solid helpers,
 * and wraps it in refusing_mesh when a knob names the item's id. The counters and argument records
 * sit behind shared_ptrs that the copy constructor shares, so clones report into the same records.
 * Knobs are read from settings() on every call.
 */
#include "tests/geometry/support/mesh_kernel.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/node.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/support/test_knobs.h"

namespace korvane::test {

namespace tx = geom::taxonomy;
using results_type = std::vector<geom::conversion_result>;

namespace {

// Points and triangles gathered from faces.
struct mesh_parts {
    std::vector<Eigen::Vector3d> points;
    // Triangles index into `points` by position; indices stay valid across faces because points
    // are only appended.
    std::vector<mesh_shape::triangle> triangles;
};

// Every loop of the face as a fan of triangles, its points moved by
// `placement` (null: unmoved).
void add_face(const tx::face& f, const std::shared_ptr<tx::matrix4>& placement,
              const geom::settings& s, mesh_parts& parts) {
    for (const auto& boundary : f.children) {
        std::vector<tx::point3> polygon = boundary->to_polygon(s);
        // Drops a repeated closing point, e.g. A B C D A becomes A B C D, so the fan does not make
        // a zero-area triangle.
        if (polygon.size() > 1 && polygon.front().ccomponents() == polygon.back().ccomponents())
            polygon.pop_back();
        // Offset of this loop's first point among every point gathered so far.
        const int first = static_cast<int>(parts.points.size());
        for (const tx::point3& p : polygon)
            parts.points.push_back(tx::transform_point(placement, p.ccomponents()));
        // Fan from the loop's first point: 4 corners give (0,1,2) and (0,2,3). Fewer than 3 points
        // add points but no triangles.
        for (int i = 1; i + 1 < static_cast<int>(polygon.size()); ++i)
            parts.triangles.push_back({first, first + i, first + i + 1});
    }
}

// The faces of a shell, each moved by its own placement and then by
// `placement`.
void add_shell(const tx::shell& s, const std::shared_ptr<tx::matrix4>& placement,
               const geom::settings& settings_value, mesh_parts& parts) {
    for (const auto& f : s.children)
        add_face(*f, geom::compose_placements(placement, f->matrix), settings_value, parts);
}

[[noreturn]] void refuse_prism(const std::string& why) {
    throw std::runtime_error("Test kernel: " + why);
}

// The corners of a prism's profile: the polygon of the basis face's one
// loop, moved by the face's placement, without its closing point.
std::vector<Eigen::Vector3d> profile_corners(const tx::extrusion& e, const geom::settings& s) {
    const auto* profile = dynamic_cast<const tx::face*>(e.basis.get());
    // The basis must be a face with exactly one non-null loop; anything else throws.
    if (!profile || profile->children.size() != 1 || !profile->children.front()) {
        refuse_prism("an extrusion needs a profile face of one boundary");
    }
    std::vector<tx::point3> polygon = profile->children.front()->to_polygon(s);
    if (polygon.size() > 1 && polygon.front().ccomponents() == polygon.back().ccomponents())
        polygon.pop_back();
    if (polygon.size() < 3) refuse_prism("an extrusion profile needs three corners");
    std::vector<Eigen::Vector3d> corners;
    for (const tx::point3& p : polygon)
        corners.push_back(tx::transform_point(profile->matrix, p.ccomponents()));
    return corners;
}

// A prism: the profile polygon and its copy moved `depth` along the unit
// direction, as caps (fans, exact for convex profiles; the volume is exact
// for any simple polygon) and two triangles per side, all facing outwards
// whichever way the profile runs.
void add_prism(const tx::extrusion& e, const geom::settings& s, mesh_parts& parts) {
    std::vector<Eigen::Vector3d> corners = profile_corners(e, s);
    // A missing or zero-length direction would make normalized() meaningless, so it is refused
    // first.
    if (!e.direction || e.direction->ccomponents().norm() == 0.0)
        refuse_prism("an extrusion needs a direction");
    // The direction is normalised, so only `depth` sets the length: direction (0,0,2) with depth 3
    // gives sweep (0,0,3).
    const Eigen::Vector3d sweep = e.direction->ccomponents().normalized() * e.depth;
    // Newell's normal of the profile; the corners run counterclockwise seen
    // from where the sweep goes.
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < corners.size(); ++i)
        normal += corners[i].cross(corners[(i + 1) % corners.size()]);
    // For that square with sweep (0,0,3) the height is 6, so corners are kept; with (0,0,-3) it is
    // -6 and they are reversed. Zero means the profile is degenerate or lies along the sweep.
    const double height = normal.dot(sweep);
    if (height == 0.0) refuse_prism("an extrusion with no height");
    if (height < 0.0) std::reverse(corners.begin(), corners.end());

    const int n = static_cast<int>(corners.size());
    const int bottom = static_cast<int>(parts.points.size());
    // Bottom corners take indices bottom..bottom+n-1 and their swept copies take top..top+n-1, in
    // the same order.
    const int top = bottom + n;
    for (const Eigen::Vector3d& c : corners) parts.points.push_back(c);
    for (const Eigen::Vector3d& c : corners) parts.points.push_back(c + sweep);
    for (int i = 1; i + 1 < n; ++i) {
        // The bottom cap is wound backwards (i+1 before i) so it faces against the sweep; the top
        // cap keeps the corner order and faces along it.
        parts.triangles.push_back({bottom, bottom + i + 1, bottom + i});
        parts.triangles.push_back({top, top + i, top + i + 1});
    }
    for (int i = 0; i < n; ++i) {
        // Wraps to close the side ring, e.g. with n = 4, i = 3 pairs with j = 0.
        const int j = (i + 1) % n;
        parts.triangles.push_back({bottom + i, bottom + j, top + j});
        // Each side quad bottom i, bottom j, top j, top i is split along its bottom i to top j
        // diagonal.
        parts.triangles.push_back({bottom + i, top + j, top + i});
    }
}

// The mesh of an item in its own coordinates: its own placement goes to the
// result.
mesh_shape* mesh_of(const tx::item& item, const geom::settings& s, const std::string& backend) {
    mesh_parts parts;
    bool closed = false;
    // The item's dynamic class picks the builder; a class matching none leaves the parts empty and
    // open.
    if (const auto* e = dynamic_cast<const tx::extrusion*>(&item)) {
        add_prism(*e, s, parts);
        closed = true;
    } else if (const auto* f = dynamic_cast<const tx::face*>(&item)) {
        add_face(*f, nullptr, s, parts);
    } else if (const auto* sh = dynamic_cast<const tx::shell*>(&item)) {
        add_shell(*sh, nullptr, s, parts);
        // A shell is closed only when it is a manifold; a face is always open.
        closed = sh->is_manifold();
    } else if (const auto* so = dynamic_cast<const tx::solid*>(&item)) {
        // A solid with no shells is open; otherwise it is closed only while every shell is a
        // manifold, and each shell is moved by its own matrix.
        closed = !so->children.empty();
        for (const auto& part : so->children) {
            add_shell(*part, part->matrix, s, parts);
            closed = closed && part->is_manifold();
        }
    }
    // The caller owns the returned mesh.
    return new mesh_shape(std::move(parts.points), std::move(parts.triangles), closed, backend);
}

// A mesh that refuses to be triangulated or serialised, as do the meshes
// moved or copied from it and combined onto it (knobs::refuse_output_of).
class refusing_mesh : public mesh_shape {
  public:
    explicit refusing_mesh(const mesh_shape& made) : mesh_shape(made) {}

    void triangulate_into(geom::settings, const tx::matrix4&, geom::triangulation*, int, int,
                          logger&) const override {
        throw std::runtime_error(knobs::output_failure);
    }
    void serialize(const tx::matrix4&, std::string&) const override {
        throw std::runtime_error(knobs::output_failure);
    }
    conversion_result_shape* to_compound() const override {
        // Takes ownership of this object: it is deleted once the copy exists, so the object
        // to_compound was called on is gone afterwards.
        const std::unique_ptr<const refusing_mesh> taken(this);
        return new refusing_mesh(*taken);
    }
    conversion_result_shape* combine(conversion_result_shape* other) const override {
        // The base makes a plain mesh; re-wrapping it keeps the refusal on the combined and moved
        // results.
        return refusing(mesh_shape::combine(other));
    }
    conversion_result_shape* transformed(std::shared_ptr<tx::matrix4> placement) const override {
        return refusing(mesh_shape::transformed(std::move(placement)));
    }

  private:
    static refusing_mesh* refusing(conversion_result_shape* made) {
        const std::unique_ptr<conversion_result_shape> plain(made);
        // The plain result is freed after copying; a result that is not a mesh_shape makes the
        // reference dynamic_cast throw std::bad_cast.
        return new refusing_mesh(dynamic_cast<const mesh_shape&>(*plain));
    }
};

}  // namespace

// Every record starts fresh, each in its own shared_ptr so that later clones can share it.
mesh_kernel::mesh_kernel(const std::string& name, const geom::settings& settings_value,
                         korvane::logger& log, options kernel_options)
    : abstract_kernel(name, settings_value, log),
      options_(std::move(kernel_options)),
      records_mutex_(std::make_shared<std::mutex>()),
      clones_(std::make_shared<std::atomic<int>>(0)),
      calls_(std::make_shared<std::vector<call>>()),
      openings_calls_(std::make_shared<int>(0)),
      layerset_calls_(std::make_shared<int>(0)),
      folded_layerset_calls_(std::make_shared<int>(0)),
      unify_calls_(std::make_shared<int>(0)),
      last_openings_(std::make_shared<openings_arguments>()),
      last_layersets_(std::make_shared<layerset_arguments>()) {}

// Copies every shared pointer rather than the record it points to, so this kernel and its clones
// update the same counts. Options are copied by value.
mesh_kernel::mesh_kernel(const mesh_kernel& other, korvane::logger& log)
    : abstract_kernel(other.geometry_library(), other.settings(), log),
      options_(other.options_),
      records_mutex_(other.records_mutex_),
      clones_(other.clones_),
      calls_(other.calls_),
      openings_calls_(other.openings_calls_),
      layerset_calls_(other.layerset_calls_),
      folded_layerset_calls_(other.folded_layerset_calls_),
      unify_calls_(other.unify_calls_),
      last_openings_(other.last_openings_),
      last_layersets_(other.last_layersets_) {
    // The chain flags are the one piece of base state copied here by hand.
    is_first = other.is_first;
    is_last = other.is_last;
}

mesh_kernel::~mesh_kernel() = default;

std::size_t mesh_kernel::calls_of(tx::kinds kind) const {
    std::size_t count = 0;
    // Reads the shared record without taking the mutex.
    for (const call& c : *calls_) count += c.kind == kind ? 1 : 0;
    return count;
}

bool mesh_kernel::supports_openings() { return options_.supports_openings; }

bool mesh_kernel::process_openings(const express::entity&, const opening_list& openings,
                                   const results_type& results, const tx::matrix4& placement,
                                   results_type& output) {
    {
        // Counted and recorded before the support check, so calls on a kernel without openings
        // still show.
        const std::lock_guard<std::mutex> lock(*records_mutex_);
        ++*openings_calls_;
        *last_openings_ = {openings, placement, results.size()};
    }
    if (!options_.supports_openings) return false;
    const int mode = knobs::openings(settings()).value_or(knobs::subtract);
    if (mode == knobs::raise) throw std::runtime_error(knobs::openings_failure);
    // Throws the failure value itself, not wrapped in std::runtime_error.
    if (mode == knobs::raise_other) throw knobs::openings_failure;
    auto end = results.end();
    // fewer drops the last result: 3 results copy 2, and no results copy none.
    if (mode == knobs::fewer && !results.empty()) --end;
    output.insert(output.end(), results.begin(), end);
    // Only subtract succeeds; fewer and any other unknown mode still append to output but report
    // failure.
    return mode == knobs::subtract;
}

bool mesh_kernel::apply_layerset(results_type& results, const geom::layerset_information& layers) {
    if (!options_.layersets) return abstract_kernel::apply_layerset(results, layers);
    const std::lock_guard<std::mutex> lock(*records_mutex_);
    ++*layerset_calls_;
    *last_layersets_ = {layers, {}};
    return true;
}

bool mesh_kernel::apply_folded_layerset(
    results_type& results, const geom::layerset_information& layers,
    const std::map<express::base, geom::layerset_information>& folded_layers) {
    if (!options_.layersets) {
        return abstract_kernel::apply_folded_layerset(results, layers, folded_layers);
    }
    const std::lock_guard<std::mutex> lock(*records_mutex_);
    ++*folded_layerset_calls_;
    *last_layersets_ = {layers, folded_layers};
    return true;
}

bool mesh_kernel::unify_shapes(const results_type& results, results_type& output) {
    if (!options_.unify) return abstract_kernel::unify_shapes(results, output);
    {
        const std::lock_guard<std::mutex> lock(*records_mutex_);
        ++*unify_calls_;
    }
    // The knob is checked after counting, so a throwing call is still counted.
    if (knobs::throw_unify(settings()).value_or(false)) {
        throw std::runtime_error(knobs::unify_failure);
    }
    // With no results, output is left untouched.
    if (results.empty()) return false;
    // Each result's shape is taken with its placement applied, so the joined mesh needs no
    // placement of its own.
    std::unique_ptr<geom::conversion_result_shape> joined(results.front().apply_transform(1.0));
    for (std::size_t i = 1; i < results.size(); ++i) {
        const std::unique_ptr<geom::conversion_result_shape> next(results[i].apply_transform(1.0));
        // combine returns a new shape; reset frees the previous joined mesh, and `next` is freed
        // at the end of each pass.
        joined.reset(joined->combine(next.get()));
    }
    output.emplace_back(results.front().ItemId(), joined.release(), results.front().style_ptr());
    return true;
}

geom::kernels::abstract_kernel* mesh_kernel::clone(korvane::logger& log) {
    // Checked before copying, so a thrown clone counts nothing.
    if (knobs::throw_clone(settings()).value_or(false)) {
        throw std::runtime_error(knobs::clone_failure);
    }
    mesh_kernel* const made = copy_for(log);
    // The counter is atomic and shared, so clones made on several threads count without the mutex.
    if (made != nullptr) ++*clones_;
    return made;
}

mesh_kernel* mesh_kernel::copy_for(korvane::logger& log) const {
    return new mesh_kernel(*this, log);
}

geom::settings mesh_kernel::polygon_settings() const {
    geom::settings s = settings();
    const double factor = knobs::tessellation_factor(s).value_or(1.0);
    // A factor that is zero, negative, NaN or 1 returns the settings unchanged; !(factor > 0) is
    // also true for NaN.
    if (!(factor > 0.0) || factor == 1.0) return s;
    using defaults = geom::settings::defaults;
    // Factor 2 halves both deflections, starting from the library defaults when unset, and turns
    // 24 circle segments into 48.
    s.angular_deflection = s.angular_deflection.value_or(defaults::angular_deflection) / factor;
    s.linear_deflection = s.linear_deflection.value_or(defaults::linear_deflection) / factor;
    if (s.circle_segments.value_or(0) > 0) {
        // Truncates, so factor 0.5 turns 3 segments into 1. Unset or zero segments stay as they
        // are.
        s.circle_segments = static_cast<int>(*s.circle_segments * factor);
    }
    return s;
}

template <class T>
bool mesh_kernel::convert_or_default(std::shared_ptr<T> item, results_type& results) {
    // Kinds not listed in options go to the base class without being recorded.
    if (options_.kinds.count(item->kind()) == 0)
        return abstract_kernel::convert_impl(std::move(item), results);
    return make_result(item, results);
}

bool mesh_kernel::make_result(const std::shared_ptr<tx::item>& item, results_type& results) {
    const double delay = knobs::item_delay_ms(settings()).value_or(0.0);
    // The delay comes before recording, so a slow item shows in calls only once it has waited.
    if (delay > 0.0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay));
    {
        const std::lock_guard<std::mutex> lock(*records_mutex_);
        calls_->push_back({item->kind(), item});
    }
    // The hook runs after recording, so an item it refuses still appears in calls, with no result
    // added.
    if (options_.before_convert && !options_.before_convert(*item)) return false;
    // Items without an instance get id 0; a refuse list that holds 0 refuses all of them.
    const int id = item->instance ? static_cast<int>(item->instance.id()) : 0;
    std::shared_ptr<tx::matrix4> placement;
    std::shared_ptr<tx::style> style;
    // Only geometry items carry a placement and style; other items give null for both.
    if (const auto* placed = dynamic_cast<const tx::geom_item*>(item.get())) {
        placement = placed->matrix;
        style = placed->surface_style;
    }
    // Built in the item's own coordinates with the tessellation knob applied, tagged with
    // geometry_library() as backend.
    std::unique_ptr<mesh_shape> mesh(mesh_of(*item, polygon_settings(), geometry_library()));
    const auto& refused = knobs::refuse_output_of(settings());
    // Matched by instance id, so every item of a listed id gets a refusing mesh.
    if (refused && refused->count(id) != 0) mesh = std::make_unique<refusing_mesh>(*mesh);
    // Ownership of the mesh passes to the new result.
    results.emplace_back(id, placement, mesh.release(), style);
    return true;
}

// Every overload goes through convert_or_default.
#define KORVANE_MESH_KERNEL_OVERLOAD(T)                                                  \
    bool mesh_kernel::convert_impl(std::shared_ptr<tx::T> item, results_type& results) { \
        return convert_or_default(std::move(item), results);                             \
    }

// Each expansion defines one override that forwards to convert_or_default with its own item type.
KORVANE_MESH_KERNEL_OVERLOAD(offset_function)
KORVANE_MESH_KERNEL_OVERLOAD(cant_function)
KORVANE_MESH_KERNEL_OVERLOAD(gradient_function)
KORVANE_MESH_KERNEL_OVERLOAD(piecewise_function)
KORVANE_MESH_KERNEL_OVERLOAD(functor_item)
KORVANE_MESH_KERNEL_OVERLOAD(function_item)
KORVANE_MESH_KERNEL_OVERLOAD(collection)
KORVANE_MESH_KERNEL_OVERLOAD(loft)
KORVANE_MESH_KERNEL_OVERLOAD(sweep_along_curve)
KORVANE_MESH_KERNEL_OVERLOAD(solid)
KORVANE_MESH_KERNEL_OVERLOAD(torus)
KORVANE_MESH_KERNEL_OVERLOAD(sphere)
KORVANE_MESH_KERNEL_OVERLOAD(cylinder)
KORVANE_MESH_KERNEL_OVERLOAD(bspline_surface)
KORVANE_MESH_KERNEL_OVERLOAD(revolve)
KORVANE_MESH_KERNEL_OVERLOAD(offset_curve)
KORVANE_MESH_KERNEL_OVERLOAD(plane)
KORVANE_MESH_KERNEL_OVERLOAD(boolean_result)
KORVANE_MESH_KERNEL_OVERLOAD(colour)
KORVANE_MESH_KERNEL_OVERLOAD(node)
KORVANE_MESH_KERNEL_OVERLOAD(extrusion)
KORVANE_MESH_KERNEL_OVERLOAD(face)
KORVANE_MESH_KERNEL_OVERLOAD(shell)
KORVANE_MESH_KERNEL_OVERLOAD(loop)
KORVANE_MESH_KERNEL_OVERLOAD(edge)
KORVANE_MESH_KERNEL_OVERLOAD(bspline_curve)
KORVANE_MESH_KERNEL_OVERLOAD(ellipse)
KORVANE_MESH_KERNEL_OVERLOAD(circle)
KORVANE_MESH_KERNEL_OVERLOAD(line)
KORVANE_MESH_KERNEL_OVERLOAD(direction3)
KORVANE_MESH_KERNEL_OVERLOAD(point3)
KORVANE_MESH_KERNEL_OVERLOAD(matrix4)

#undef KORVANE_MESH_KERNEL_OVERLOAD

}  // namespace korvane::test
