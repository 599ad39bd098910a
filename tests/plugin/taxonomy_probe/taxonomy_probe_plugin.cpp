// A plugin that makes, casts and reverses taxonomy items on its side of the
// library boundary (see taxonomy_probe.h).

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/plugin/entry_points.h"
#include "tests/plugin/taxonomy_probe/taxonomy_probe.h"

namespace {

using namespace korvane::geom::taxonomy;

std::shared_ptr<item> make_square() {
    const std::shared_ptr<point3> corners[] = {
        std::make_shared<point3>(0, 0, 0), std::make_shared<point3>(1, 0, 0),
        std::make_shared<point3>(1, 1, 0), std::make_shared<point3>(0, 1, 0)};
    auto square = std::make_shared<loop>();
    for (int i = 0; i < 4; ++i) {
        square->children.push_back(std::make_shared<edge>(corners[i], corners[(i + 1) % 4]));
    }
    return square;
}

std::string describe(const std::shared_ptr<const item>& probed) {
    if (const auto l = std::dynamic_pointer_cast<const loop>(probed)) {
        std::size_t edges = 0;
        for (const auto& child : l->children) {
            if (dynamic_cast<const trimmed_curve*>(child.get())) ++edges;
        }
        return "loop of " + std::to_string(edges) + " edges";
    }
    if (std::dynamic_pointer_cast<const face>(probed)) return "face";
    if (std::dynamic_pointer_cast<const point3>(probed)) return "point3";
    return "other";
}

std::string reverse_error(item& reversed) {
    try {
        reversed.reverse();
    } catch (const topology_error& e) {
        return e.what();
    }
    return "";
}

korvane::plugin::abi_info probe_abi() {
    return korvane::plugin::compiled_abi("taxonomy-probe-1.0");
}

korvane::plugin::metadata probe_metadata() {
    return {korvane::plugin::linework_processing, "geometry_kernel_taxonomy_probe", "", ""};
}

void probe_registration() {}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &probe_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &probe_metadata)
using probe_registration_function = void (*)();
KORVANE_PLUGIN_ENTRY_POINT(probe_registration_function, korvane_register_kernel_plugin_v1,
                           &probe_registration)
KORVANE_PLUGIN_ENTRY_POINT(korvane::test::taxonomy_probe, korvane_taxonomy_probe_v1,
                           (korvane::test::taxonomy_probe{&make_square, &describe, &reverse_error}))
