/*
 * Holds a converted element's shape results and answers questions about them: single items moved
 * by their placements, one compound of all of them, and surface area, volume and projected area.
 * The compound is built anew on each call and handed to the caller to own. The measures build one,
 * read it and free it. The settings given at construction decide the unit scale and the deflection
 * used.
 */
#include "korvane/geometry/conversion/representation.h"

#include <memory>

#include "geometry/conversion/unit_conversion.h"

namespace korvane::geom {

representation::representation(const geom::settings& settings_value, const std::string& entity,
                               const std::string& id)
    : settings_(settings_value), entity_(entity), id_(id) {}

representation::~representation() = default;

native::native(const geom::settings& settings_value, const std::string& entity,
               const std::string& id, const std::vector<conversion_result>& shapes)
    : representation(settings_value, entity, id), shapes_(shapes) {}

native::~native() = default;

// Out-of-range indices give null rather than throwing; otherwise the shape is returned moved by
// its placement.
const conversion_result_shape* native::item(int i) const {
    if (i < 0 || i >= size()) return nullptr;
    const conversion_result& result = shapes_[static_cast<std::size_t>(i)];
    return result.shape()->transformed(result.placement());
}

int native::item_id(int i) const {
    if (i < 0 || i >= size()) return 0;
    return shapes_[static_cast<std::size_t>(i)].ItemId();
}

// Each result is moved by its placement and scaled by factor. Without kernel units the factor is
// the inverse of the back-conversion scale, so a scale of 1000 gives 0.001. The first copy becomes
// the compound, and each later one is combined into it and then freed. With no results this
// returns null. The caller owns the result.
conversion_result_shape* native::as_compound(bool kernel_units) const {
    const double factor = kernel_units ? 1.0 : 1.0 / back_conversion_unit_scale(settings());
    std::unique_ptr<conversion_result_shape> compound;
    for (const conversion_result& result : shapes_) {
        std::unique_ptr<conversion_result_shape> moved(result.apply_transform(factor));
        if (!compound) {
            // The kernel takes the first moved copy over with the compound
            // (it may keep it inside): it is neither deleted nor used here.
            compound.reset(moved.release()->to_compound());
        } else {
            // The combined shape replaces the compound only after combine returns, so the
            // assignment frees the old compound.
            std::unique_ptr<conversion_result_shape> next(compound->combine(moved.get()));
            moved.reset();
            compound = std::move(next);
        }
    }
    return compound.release();
}

namespace {

// The compound's area or volume as a double; 0 and false without results.
template <class Measure>
bool measure_compound(const native& source, double& output, Measure measure) {
    // Measured in model units, not kernel units.
    const std::unique_ptr<conversion_result_shape> compound(source.as_compound(false));
    if (!compound) {
        output = 0.0;
        return false;
    }
    output = measure(*compound).to_double();
    return true;
}

}  // namespace

bool native::calculate_surface_area(double& area) const {
    return measure_compound(*this, area,
                            [](const conversion_result_shape& shape) { return shape.area(); });
}

bool native::calculate_volume(double& volume) const {
    return measure_compound(*this, volume,
                            [](const conversion_result_shape& shape) { return shape.volume(); });
}

bool native::calculate_projected_surface_area(const std::shared_ptr<taxonomy::matrix4>& placement,
                                              double& a, double& b, double& c) const {
    // The outputs start at zero, so an element without shapes reports zeros and still returns
    // true.
    a = b = c = 0.0;
    // Falls back to the settings default when no deflection is set.
    const double deflection =
        settings().linear_deflection.value_or(geom::settings::defaults::linear_deflection);
    for (const conversion_result& result : shapes_) {
        double pa = 0.0, pb = 0.0, pc = 0.0;
        const std::shared_ptr<conversion_result_shape> shape = result.shape();
        shape->projected_area(deflection, placement, pa, pb, pc);
        if (shape->is_closed()) {
            // A closed shape's projection covers every point twice.
            pa *= 0.5;
            pb *= 0.5;
            pc *= 0.5;
        }
        a += pa;
        b += pb;
        c += pc;
    }
    return true;
}

}  // namespace korvane::geom
