/*
 * Turns a native representation into a serialized one. Each shape result, in result order, adds
 * four style numbers (red, green, blue and alpha) and one style instance id. The serialized
 * compound of all shapes is stored in model units.
 */
#include <cmath>
#include <memory>

#include "korvane/geometry/conversion/representation.h"

namespace korvane::geom {

namespace {

// Red, green, blue and alpha of a result; -1, -1, -1, 1 without style.
void append_surface_style(const conversion_result& result, std::vector<double>& styles,
                          std::vector<int>& ids) {
    if (!result.hasStyle()) {
        styles.insert(styles.end(), {-1.0, -1.0, -1.0, 1.0});
        ids.push_back(-1);
        return;
    }
    const taxonomy::style& style = result.style();
    const Eigen::Vector3d& rgb = style.get_color().ccomponents();
    // Alpha is one minus transparency, so a transparency of 0.25 gives 0.75; a NaN transparency
    // counts as opaque.
    const double alpha = std::isnan(style.transparency) ? 1.0 : 1.0 - style.transparency;
    styles.insert(styles.end(), {rgb.x(), rgb.y(), rgb.z(), alpha});
    ids.push_back(style.instance ? static_cast<int>(style.instance.id()) : -1);
}

}  // namespace

serialization::serialization(const native& source)
    : representation(source.settings(), source.entity(), source.id()) {
    surface_styles_.reserve(4 * source.shapes().size());
    surface_style_ids_.reserve(source.shapes().size());
    for (const conversion_result& result : source)
        append_surface_style(result, surface_styles_, surface_style_ids_);
    const std::unique_ptr<conversion_result_shape> compound(source.as_compound(false));
    // Without results the compound is null and the brep data stays empty.
    if (compound) compound->serialize(taxonomy::matrix4(), brep_data_);
}

serialization::~serialization() = default;

}  // namespace korvane::geom
