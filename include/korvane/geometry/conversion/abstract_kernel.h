#pragma once

// The base class of every geometry kernel: kernels turn taxonomy items into
// shapes of one geometry library (conversion_result.h). Kernels are plugins;
// the library holds them through `abstract_kernel`, whose entry point
// `convert` caches, dispatches by kind with item upgrades, and guards the
// kernel's operations.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/conversion_result.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/ordering.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/parse/instance.h"

namespace korvane {
class logger;
}

namespace korvane::geom::taxonomy {
struct boolean_result;
struct bspline_curve;
struct bspline_surface;
struct cant_function;
struct circle;
struct collection;
struct colour;
struct cylinder;
struct direction3;
struct edge;
struct ellipse;
struct extrusion;
struct face;
struct function_item;
struct functor_item;
struct gradient_function;
struct line;
struct loft;
struct loop;
struct node;
struct offset_curve;
struct offset_function;
struct piecewise_function;
struct plane;
struct point3;
struct revolve;
struct shell;
struct solid;
struct sphere;
struct sweep_along_curve;
struct torus;
}  // namespace korvane::geom::taxonomy

namespace korvane::geom::kernels {

// The library's access to the protected operations (internal).
struct kernel_access;

// A geometry kernel. A plugin derives from it, overrides the `convert_impl`
// overloads of the item classes its geometry library can build, and
// implements `supports_openings`, `process_openings` and `clone`; the base
// supplies the rest.
//
// Conversion (`convert`):
//   1. With the setting `cache_shapes` present and true, an item equal to one
//      converted before (the same object, or equal `hash()` and neither
//      ordering before the other, taxonomy/ordering.h; edges hash their
//      point ends by object, so equal geometry is found when it shares its
//      points) gets copies of the results made then, sharing their shapes,
//      and the notice SYS025 "Cache hit #<id> -> #<id>" naming the
//      instances of the item and of the cached one ("(no instance)" for an
//      item without one).
//   2. Otherwise the item goes to the `convert_impl` overload of its kind.
//      An overload that throws korvane::not_implemented_error makes the
//      kernel try the item as an edge, a loop, a face and a piecewise
//      function, in this order, through the item upgrades
//      (taxonomy/upgrades.h), and convert the first it can be taken as with
//      that overload directly (no cache, no second dispatch). So a curve
//      becomes an edge, while an edge, a loop, a face or a piecewise
//      function is taken as itself and its own overload is called once more
//      (a second not_implemented_error is handled as in step 3). When none
//      applies, or the kind is colour, style or unknown, the item is
//      unsupported: the kernel logs the error UNS002
//      "No support (after considering item upgrade) for <kind>..." (UNS001
//      "No support for <kind>..." without upgrade attempt; an unknown kind
//      is named by its number), each followed by " (created from <entity>)"
//      for an item made from an instance and " in kernel <library name>",
//      and the result is false. Only the last kernel of a chain reports.
//   3. The first kernel of a chain (`is_first`) lets every exception reach
//      the caller. Any other kernel logs an exception as the error GEO027
//      with its text ("Unknown exception" for one that is no
//      std::exception) and the item's instance, and returns false.
//   4. With caching on, a successful conversion stores copies of the
//      results it appended; a failure stores nothing.
// A null item cannot be converted: it fails as an exception
// std::invalid_argument "Cannot convert a null item" would in step 3.
//
// Default conversions: a collection converts member by member, a loft and a
// swept disk become a polyhedral shell, a function item the polyline of its
// evaluation (a loop), each through `convert`; see the overloads below.
// Every other overload, `apply_layerset`, `apply_folded_layerset` and
// `unify_shapes` throw korvane::not_implemented_error. A kernel that
// overrides some `convert_impl` overloads brings the others into scope with
// `using abstract_kernel::convert_impl;` if it calls them itself.
//
// The class crosses shared-library boundaries: its data layout and the
// order of its virtual operations are part of the plugin interface. Add
// nothing, remove nothing, reorder nothing.
//
// Ownership: a kernel belongs to its creator (a converter owns one through a
// unique pointer and deletes it through the virtual destructor). The logger
// is not owned and must outlive the kernel. The cache keeps the items and
// shapes it holds alive as long as the kernel; entries are never removed.
//
// Thread safety: one thread at a time per kernel object; the cache is not
// locked. Concurrent workers each use their own `clone`.
class KORVANE_GEOMETRY_API abstract_kernel {
  public:
    // Key hash and key equality of the conversion cache.
    struct cache_key_hash {
        std::size_t operator()(const std::shared_ptr<taxonomy::item>& item) const {
            return item->hash();
        }
    };
    struct cache_key_equal {
        bool operator()(const std::shared_ptr<taxonomy::item>& a,
                        const std::shared_ptr<taxonomy::item>& b) const {
            return a == b || (a->hash() == b->hash() && taxonomy::items_equal(a, b));
        }
    };
    using cache_map =
        std::unordered_map<std::shared_ptr<taxonomy::item>, std::vector<conversion_result>,
                           cache_key_hash, cache_key_equal>;
    // The openings handed to `process_openings`: an item and its placement.
    using opening_list = std::vector<std::pair<std::shared_ptr<taxonomy::item>, taxonomy::matrix4>>;

    // An empty cache, the name and settings copied, the logger kept by
    // pointer; `is_first` false and `is_last` true, as for a kernel used on
    // its own.
    abstract_kernel(const std::string& geometry_library, const geom::settings& settings_value,
                    korvane::logger& log);
    abstract_kernel& operator=(const abstract_kernel&) = delete;

    virtual ~abstract_kernel();

    // Converts `item` into shapes appended to `results` (see above); true
    // when the conversion succeeded. What a failing conversion appended may
    // stay in `results`.
    virtual bool convert(std::shared_ptr<taxonomy::item> item,
                         std::vector<conversion_result>& results);
    // The geometry library name: the back-end id of the kernel's shapes.
    virtual std::string_view backend_id() const;
    // Whether the kernel can work on `shape`: its back-end id equals this
    // kernel's, byte for byte (so case matters).
    virtual bool accepts(const conversion_result_shape& shape) const;
    // Whether `process_openings` can subtract openings.
    virtual bool supports_openings() = 0;

  protected:
    // One operation per item class, in the order of the plugin interface.
    // The six function-item overloads share one default: the item is
    // evaluated (taxonomy/function_item_evaluator.h, with the kernel's
    // settings and logger::root()) into a polyline loop, which takes the
    // item's instance and is converted with `convert`.
    virtual bool convert_impl(std::shared_ptr<taxonomy::offset_function> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::cant_function> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::gradient_function> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::piecewise_function> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::functor_item> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::function_item> item,
                              std::vector<conversion_result>& results);
    // Default: every member with `convert`, in order. A failing member
    // fails the collection at once when `is_last` is false (what members
    // appended before stays); otherwise it is skipped. The results appended
    // get the collection's placement in front of theirs (when it has one)
    // and its style when they have none. True when anything was appended.
    virtual bool convert_impl(std::shared_ptr<taxonomy::collection> item,
                              std::vector<conversion_result>& results);
    // Default: the polyhedral shell of the loft (for a loft that is not
    // polygonal, of its polygonal sections under the kernel's settings),
    // converted with `convert`.
    virtual bool convert_impl(std::shared_ptr<taxonomy::loft> item,
                              std::vector<conversion_result>& results);
    // Default: the polyhedral shell of the swept disk under the kernel's
    // settings, converted with `convert`.
    virtual bool convert_impl(std::shared_ptr<taxonomy::sweep_along_curve> item,
                              std::vector<conversion_result>& results);
    // Each of the others throws korvane::not_implemented_error by default.
    // The colour overload is never called: colours are unsupported.
    virtual bool convert_impl(std::shared_ptr<taxonomy::solid> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::torus> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::sphere> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::cylinder> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::bspline_surface> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::revolve> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::offset_curve> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::plane> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::boolean_result> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::colour> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::node> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::extrusion> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::face> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::shell> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::loop> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::edge> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::bspline_curve> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::ellipse> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::circle> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::line> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::direction3> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::point3> item,
                              std::vector<conversion_result>& results);
    virtual bool convert_impl(std::shared_ptr<taxonomy::matrix4> item,
                              std::vector<conversion_result>& results);

  public:
    // Applies a mapping's layer set to the results. Throws
    // korvane::not_implemented_error by default.
    virtual bool apply_layerset(std::vector<conversion_result>& results,
                                const layerset_information& layers);
    // The same with the layer sets of folded parts. Throws
    // korvane::not_implemented_error by default.
    virtual bool apply_folded_layerset(
        std::vector<conversion_result>& results, const layerset_information& layers,
        const std::map<express::base, layerset_information>& folded_layers);
    // Subtracts `openings` from `results` of `product`, appending the
    // outcome to `output`.
    virtual bool process_openings(const express::entity& product, const opening_list& openings,
                                  const std::vector<conversion_result>& results,
                                  const taxonomy::matrix4& placement,
                                  std::vector<conversion_result>& output) = 0;
    // Merges the shapes of `results` into `output`. Throws
    // korvane::not_implemented_error by default.
    virtual bool unify_shapes(const std::vector<conversion_result>& results,
                              std::vector<conversion_result>& output);
    // A new kernel like this one (the caller owns it) that reports to `log`.
    virtual abstract_kernel* clone(korvane::logger& log) = 0;

    // Replaces the kernel's settings by a copy of `settings_value`.
    void apply_settings(const geom::settings& settings_value);
    const geom::settings& settings() const { return settings_; }
    const std::string& geometry_library() const { return geometry_library_; }
    korvane::logger& logger() const { return *logger_; }

  protected:
    // Copies everything: the cache with its entries (shapes stay shared),
    // the name, the settings, the logger pointer and both flags.
    abstract_kernel(const abstract_kernel& other);

  private:
    friend struct kernel_access;

    // The dispatch of `convert` with every exception turned into a log
    // record and false.
    bool guarded_dispatch(const std::shared_ptr<taxonomy::item>& item,
                          std::vector<conversion_result>& results);
    // Appends the cached results of an item equal to `item`, if any.
    bool take_cached(const std::shared_ptr<taxonomy::item>& item,
                     std::vector<conversion_result>& results);

    cache_map conversion_cache;
    std::string geometry_library_;
    geom::settings settings_;
    korvane::logger* logger_;

  public:
    // The first kernel of a chain: exceptions of a conversion reach the
    // caller of `convert`. False for a kernel used on its own.
    bool is_first = false;
    // The last kernel of a chain: unsupported kinds are reported, and a
    // collection skips the members that fail. True for a kernel used on its
    // own.
    bool is_last = true;
};

}  // namespace korvane::geom::kernels
