#pragma once

// The test kit's kernel: an abstract_kernel (korvane/geometry/
// abstract_kernel.h) that converts the item classes it is told to into
// mesh_shape results and records every conversion it makes, for tests of
// the kernel's dispatch and of whatever drives kernels (converter, hybrid
// kernels, registries, kernel plugins).

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvane/geometry/abstract_kernel.h"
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
    // by every clone of it (they share the record).
    const std::vector<call>& calls() const { return *calls_; }
    // The calls made for one kind.
    std::size_t calls_of(geom::taxonomy::kinds kind) const;
    void clear_calls() { calls_->clear(); }

    bool supports_openings() override;
    // With openings supported: copies `results` to `output` and succeeds;
    // otherwise fails. Counted in `openings_calls`.
    bool process_openings(const express::entity& product, const opening_list& openings,
                          const std::vector<geom::conversion_result>& results,
                          const geom::taxonomy::matrix4& placement,
                          std::vector<geom::conversion_result>& output) override;
    int openings_calls() const { return *openings_calls_; }
    // A kernel of the same name, settings, chain flags and options that
    // reports to `log` and shares the call record; its cache starts empty.
    abstract_kernel* clone(korvane::logger& log) override;

  protected:
    // Each implemented overload makes one result: the item's instance id
    // (0 without instance), its placement and style (geometry items only)
    // and a mesh of backend id `geometry_library()` in the item's own
    // coordinates (the placements of its parts applied, its own not):
    //   - face: every loop's polygon (loop::to_polygon with the kernel's
    //     settings) as a fan of triangles, open;
    //   - shell: the triangles of all its faces, closed when the shell is a
    //     manifold (taxonomy/topology.h); solid: those of all its shells,
    //     closed when every shell is;
    //   - any other class: an empty mesh.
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
    std::shared_ptr<std::vector<call>> calls_;
    std::shared_ptr<int> openings_calls_;
};

}  // namespace korvane::test
