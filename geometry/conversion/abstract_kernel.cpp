// The kernel base (see korvane/geometry/conversion/abstract_kernel.h). File map:
// abstract_kernel.cpp (construction, `convert` with its cache and guard, the
// operations that throw), kernel_item_defaults.cpp (the default conversions
// of collections and function items), kernel_loft_defaults.cpp (lofts and
// swept disks), kind_dispatch.cpp (the dispatch by kind, the upgrade
// fall-back and the unsupported-kind reports).

#include "korvane/geometry/conversion/abstract_kernel.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "geometry/conversion/kind_dispatch.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/parse/logger.h"

namespace korvane::geom::kernels {

namespace tx = taxonomy;

namespace {

using results_type = std::vector<conversion_result>;

// An empty base for a null item, so the error log in guarded_dispatch can name an instance whether
// or not there is an item.
express::base instance_of(const std::shared_ptr<tx::item>& item) {
    return item ? item->instance : express::base();
}

// "#<id>" of the item's instance, for the cache notice.
std::string instance_label(const express::base& instance) {
    // A null instance gets a fixed label instead of an id; a hit on #12 found under the key of #7
    // reads "Cache hit #12 -> #7".
    if (!instance) return "(no instance)";
    return "#" + std::to_string(instance.id());
}

// Marked noreturn, so each bool operation below that only calls it needs no return statement.
[[noreturn]] void not_implemented() { throw not_implemented_error(); }

}  // namespace

// The logger is kept by pointer, so it must outlive the kernel and every copy of it.
abstract_kernel::abstract_kernel(const std::string& geometry_library,
                                 const geom::settings& settings_value, korvane::logger& log)
    : geometry_library_(geometry_library), settings_(settings_value), logger_(&log) {}

// Copies member by member: a copy shares the logger and gets its own copy of the settings and of
// the conversion cache.
abstract_kernel::abstract_kernel(const abstract_kernel& other) = default;

abstract_kernel::~abstract_kernel() = default;

// Appends the item's results to `results` and reports success. With cache_shapes set, a cached
// item is answered from the cache without dispatching. Otherwise the item goes to kind_dispatch:
// directly while is_first is set, so exceptions reach the caller, and through guarded_dispatch
// otherwise, so exceptions become a logged false. Only the entries this call appended are cached:
// with 2 results already present and 3 appended, the cache gets entries 2 to 4.
bool abstract_kernel::convert(std::shared_ptr<tx::item> item, results_type& results) {
    const bool caching = settings_.cache_shapes.value_or(false);
    // A null item is never looked up in the cache.
    if (caching && item && take_cached(item, results)) return true;
    const std::size_t before = results.size();
    const bool converted =
        is_first ? kind_dispatch(*this, item, results) : guarded_dispatch(item, results);
    if (caching && converted) {
        // An equal key already cached keeps its results.
        const auto first =
            results.begin() + static_cast<std::ptrdiff_t>(std::min(before, results.size()));
        conversion_cache.try_emplace(item, first, results.end());
    }
    return converted;
}

// Copies the cached results onto the end of `results`; the notice names the asked item's instance
// and the cached key's, which differ when the cache matched an equal but distinct item.
bool abstract_kernel::take_cached(const std::shared_ptr<tx::item>& item, results_type& results) {
    const auto found = conversion_cache.find(item);
    if (found == conversion_cache.end()) return false;
    results.insert(results.end(), found->second.begin(), found->second.end());
    logger_->notice("SYS", 25,
                    "Cache hit " + instance_label(item->instance) + " -> " +
                        instance_label(found->first->instance));
    return true;
}

// Any exception is logged as GEO 27 against the item's instance and turns into false; results the
// dispatch appended before throwing are not removed here.
bool abstract_kernel::guarded_dispatch(const std::shared_ptr<tx::item>& item,
                                       results_type& results) {
    try {
        return kind_dispatch(*this, item, results);
    } catch (const std::exception& e) {
        logger_->error("GEO", 27, e, instance_of(item));
    } catch (...) {
        logger_->error("GEO", 27, "Unknown exception", instance_of(item));
    }
    return false;
}

// The library name given at construction; the view stays valid only while the kernel lives.
std::string_view abstract_kernel::backend_id() const { return geometry_library_; }

// Only shapes whose backend id equals this kernel's library name are accepted.
bool abstract_kernel::accepts(const conversion_result_shape& shape) const {
    return shape.backend_id() == backend_id();
}

// Replaces the whole settings; convert reads cache_shapes from them on each call.
void abstract_kernel::apply_settings(const geom::settings& settings_value) {
    settings_ = settings_value;
}

bool abstract_kernel::apply_layerset(results_type&, const layerset_information&) {
    not_implemented();
}

bool abstract_kernel::apply_folded_layerset(results_type&, const layerset_information&,
                                            const std::map<express::base, layerset_information>&) {
    not_implemented();
}

bool abstract_kernel::unify_shapes(const results_type&, results_type&) { not_implemented(); }

// The item classes without a default conversion.
bool abstract_kernel::convert_impl(std::shared_ptr<tx::solid>, results_type&) { not_implemented(); }
// Each convert_impl here throws not_implemented_error; under guarded_dispatch this becomes a
// logged GEO 27 error and a false result.
bool abstract_kernel::convert_impl(std::shared_ptr<tx::torus>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::sphere>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::cylinder>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::bspline_surface>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::revolve>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::offset_curve>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::plane>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::boolean_result>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::colour>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::node>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::extrusion>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::face>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::shell>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::loop>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::edge>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::bspline_curve>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::ellipse>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::circle>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::line>, results_type&) { not_implemented(); }
bool abstract_kernel::convert_impl(std::shared_ptr<tx::direction3>, results_type&) {
    not_implemented();
}
bool abstract_kernel::convert_impl(std::shared_ptr<tx::point3>, results_type&) {
    not_implemented();
}
// While is_first is set the throw is not caught by convert, since kind_dispatch is then called
// without the guard.
bool abstract_kernel::convert_impl(std::shared_ptr<tx::matrix4>, results_type&) {
    not_implemented();
}

}  // namespace korvane::geom::kernels
