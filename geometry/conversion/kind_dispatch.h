#pragma once

// The dispatch of `abstract_kernel::convert`: an item goes to the
// `convert_impl` overload of its kind; an overload that is not implemented
// makes the kernel try the item through the item upgrades; what cannot be
// converted at all is reported. Internal to the library.

#include <memory>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"

namespace korvane::geom::kernels {

// Reaches the protected conversion overloads of a kernel.
struct kernel_access {
    template <class T>
    static bool convert_impl(abstract_kernel& kernel, std::shared_ptr<T> item,
                             std::vector<conversion_result>& results) {
        return kernel.convert_impl(std::move(item), results);
    }
};

// Calls the overload of the item's kind (kinds 0 to 30) with the item as its
// own class; colours, styles and unknown kinds are reported with UNS001. A
// korvane::not_implemented_error from that call turns into
// `convert_with_upgrades`; every other exception passes. A null item throws
// std::invalid_argument "Cannot convert a null item".
bool kind_dispatch(abstract_kernel& kernel, const std::shared_ptr<taxonomy::item>& item,
                   std::vector<conversion_result>& results);

// The item as an edge, a loop, a face or a piecewise function (the first of
// these that `taxonomy::upgrade` gives), converted by that overload directly,
// without cache or second dispatch; its exceptions pass. Reported with
// UNS002 when none applies. `item` must not be null.
bool convert_with_upgrades(abstract_kernel& kernel, const std::shared_ptr<taxonomy::item>& item,
                           std::vector<conversion_result>& results);

// The error UNS001 (UNS002 after the upgrades) naming the item's kind, the
// entity of its instance and the kernel, logged on the kernel's logger when
// the kernel is the last of its chain. Always false.
bool report_unsupported_kind(const abstract_kernel& kernel, const taxonomy::item& item);
bool report_unsupported_after_upgrade(const abstract_kernel& kernel, const taxonomy::item& item);

}  // namespace korvane::geom::kernels
