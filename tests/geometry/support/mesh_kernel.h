#pragma once

// The test kit's kernel: an abstract_kernel (korvane/geometry/
// abstract_kernel.h) that converts the item classes it is told to into
// mesh_shape results and records every conversion it makes, for tests of
// the kernel's dispatch and of whatever drives kernels (converter, hybrid
// kernels, registries, kernel plugins). The knobs of test_knobs.h, read from
// the kernel's settings at the moment of use, make it slow, finer, or fail
// in the ways a test asks for.
//
// Clones share the kernel's records and counts. Recording takes a lock they
// share too, so a kernel and its clones may convert on several threads at
// once; read the records once those threads are done.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "tests/geometry/support/export.h"

namespace korvane::test {

class KORVANE_TEST_GEOMETRY_API mesh_kernel : public geom::kernels::abstract_kernel {
  public:
    struct options {
        // The kinds whose `convert_impl` the kernel implements; for every
        // other kind it falls back on the base class's default.
        std::set<geom::taxonomy::kinds> kinds;
        // Called with the item by every implemented overload before it
        // makes a shape; it may throw, and returning false makes the
        // overload fail (return false) without results. Empty: always true.
        std::function<bool(const geom::taxonomy::item&)> before_convert;
        // What `supports_openings` answers.
        bool supports_openings = false;
        // Whether `apply_layerset` and `apply_folded_layerset` are
        // implemented; otherwise they are the base's, which throw
        // korvane::not_implemented_error.
        bool layersets = false;
        // Whether `unify_shapes` is implemented; otherwise it is the base's,
        // which throws korvane::not_implemented_error.
        bool unify = false;
    };

    // One call of an implemented overload: the item as it was given.
    struct call {
        geom::taxonomy::kinds kind;
        std::shared_ptr<geom::taxonomy::item> item;
    };

    mesh_kernel(const std::string& name, const geom::settings& settings_value, korvane::logger& log,
                options kernel_options);
    ~mesh_kernel() override;

    // The calls of the implemented overloads, in order, by this kernel and
    // by every clone of it (they share the record, as they share every
    // other record and count below).
    const std::vector<call>& calls() const { return *calls_; }
    // The calls made for one kind.
    std::size_t calls_of(geom::taxonomy::kinds kind) const;
    void clear_calls() { calls_->clear(); }

    // What the last `process_openings` call was given.
    struct openings_arguments {
        opening_list openings;
        geom::taxonomy::matrix4 placement;
        std::size_t results = 0;
    };
    // What the last implemented layer-set call was given; `folded` stays
    // empty for apply_layerset.
    struct layerset_arguments {
        geom::layerset_information layers;
        std::map<express::base, geom::layerset_information> folded;
    };

    bool supports_openings() override;
    // With openings supported: answers as the knob knobs::openings says
    // (by default copies `results` to `output` and succeeds); otherwise
    // fails without output. Counted in `openings_calls`, its arguments kept
    // in `last_openings`.
    bool process_openings(const express::entity& product, const opening_list& openings,
                          const std::vector<geom::conversion_result>& results,
                          const geom::taxonomy::matrix4& placement,
                          std::vector<geom::conversion_result>& output) override;
    int openings_calls() const { return *openings_calls_; }
    const openings_arguments& last_openings() const { return *last_openings_; }
    // With layer sets implemented: succeed without changing the results.
    // Counted in `layerset_calls` and `folded_layerset_calls`, the
    // arguments kept in `last_layersets`.
    bool apply_layerset(std::vector<geom::conversion_result>& results,
                        const geom::layerset_information& layers) override;
    bool apply_folded_layerset(
        std::vector<geom::conversion_result>& results, const geom::layerset_information& layers,
        const std::map<express::base, geom::layerset_information>& folded_layers) override;
    int layerset_calls() const { return *layerset_calls_; }
    int folded_layerset_calls() const { return *folded_layerset_calls_; }
    const layerset_arguments& last_layersets() const { return *last_layersets_; }
    // With unification implemented: appends one result whose mesh joins the
    // meshes of all `results`, each moved by its placement, with the first
    // result's item id and style and an identity placement; false for no
    // results. Throws with the knob knobs::throw_unify. Counted in
    // `unify_calls`.
    bool unify_shapes(const std::vector<geom::conversion_result>& results,
                      std::vector<geom::conversion_result>& output) override;
    int unify_calls() const { return *unify_calls_; }
    // A kernel of the same name, settings, chain flags and options that
    // reports to `log` and shares the call records; its cache starts empty.
    // Throws with the knob knobs::throw_clone. Counted in `clones`.
    abstract_kernel* clone(korvane::logger& log) override;
    // The clones made of this kernel and of its clones.
    int clones() const { return clones_->load(); }

  protected:
    // A kernel like `other` that reports to `log`: same name, settings,
    // chain flags and options, the call records shared, an empty cache.
    mesh_kernel(const mesh_kernel& other, korvane::logger& log);
    // What `clone` returns once the knob let it; a derived kernel returns a
    // copy of its own class.
    virtual mesh_kernel* copy_for(korvane::logger& log) const;

    // The settings loops are turned into polygons with: the kernel's, with
    // the knob knobs::tessellation_factor applied.
    geom::settings polygon_settings() const;

    // Each implemented overload makes one result: the item's instance id
    // (0 without instance), its placement and style (geometry items only)
    // and a mesh of backend id `geometry_library()` in the item's own
    // coordinates (the placements of its parts applied, its own not):
    //   - face: every loop's polygon (loop::to_polygon with the kernel's
    //     settings) as a fan of triangles, open;
    //   - shell: the triangles of all its faces, closed when the shell is a
    //     manifold (taxonomy/topology.h); solid: those of all its shells,
    //     closed when every shell is;
    //   - extrusion of a face of one boundary (a polygon prism): the
    //     boundary's polygon, moved by the face's placement, and its copy
    //     moved `depth` along the unit direction, as two caps (fans) and two
    //     triangles per side, closed and facing outwards; any other basis,
    //     fewer than three corners or a direction without length or along
    //     the profile throw std::runtime_error;
    //   - any other class: an empty mesh.
    // Each waits the knob knobs::item_delay_ms first.
    bool convert_impl(std::shared_ptr<geom::taxonomy::offset_function> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::cant_function> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::gradient_function> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::piecewise_function> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::functor_item> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::function_item> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::collection> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::loft> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::sweep_along_curve> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::solid> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::torus> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::sphere> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::cylinder> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::bspline_surface> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::revolve> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::offset_curve> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::plane> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::boolean_result> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::colour> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::node> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::extrusion> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::face> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::shell> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::loop> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::edge> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::bspline_curve> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::ellipse> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::circle> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::line> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::direction3> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::point3> item,
                      std::vector<geom::conversion_result>& results) override;
    bool convert_impl(std::shared_ptr<geom::taxonomy::matrix4> item,
                      std::vector<geom::conversion_result>& results) override;

  private:
    // The overload of T: the base's unless the kernel implements the kind.
    template <class T>
    bool convert_or_default(std::shared_ptr<T> item, std::vector<geom::conversion_result>& results);
    // Records the call and makes the result.
    bool make_result(const std::shared_ptr<geom::taxonomy::item>& item,
                     std::vector<geom::conversion_result>& results);

    options options_;
    // Guards every record and count below but `clones_`.
    std::shared_ptr<std::mutex> records_mutex_;
    std::shared_ptr<std::atomic<int>> clones_;
    std::shared_ptr<std::vector<call>> calls_;
    std::shared_ptr<int> openings_calls_;
    std::shared_ptr<int> layerset_calls_;
    std::shared_ptr<int> folded_layerset_calls_;
    std::shared_ptr<int> unify_calls_;
    std::shared_ptr<openings_arguments> last_openings_;
    std::shared_ptr<layerset_arguments> last_layersets_;
};

}  // namespace korvane::test
