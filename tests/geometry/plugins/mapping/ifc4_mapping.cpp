/*
 * Maps IFC4 instances to taxonomy items and answers the mapping's relationship queries by reading
 * attributes and inverse attributes. map_entity dispatches on entity type and recurses through
 * map_instance, so nested placements, profiles and curves share caching_mapping's cache and depth
 * guard. Lengths are multiplied by unit_magnitude_, which stays 1 until initialize_settings has
 * read the project's length unit. get_representation_tasks groups products by shape
 * representation, and append_tasks numbers the groups.
 */
#include "tests/geometry/plugins/mapping/ifc4_mapping.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/file.h"
#include "korvane/parse/utility.h"
#include "tests/geometry/plugins/mapping/instance_access.h"

namespace korvane::test {

namespace tx = geom::taxonomy;

namespace {

// Prefixes every error message in this file and names the mapping to caching_mapping's depth
// guard.
constexpr const char* mapping_name = "IFC4 mapping";

// Conversion-based units defined through each other further than this are
// taken for a cycle.
constexpr int max_unit_depth = 16;

// The instance that the first relationship of an inverse attribute names in
// `attribute`; an empty handle when the inverse holds none.
express::base related(const express::entity& object, const char* inverse, const char* attribute) {
    // Relationships are tried in the inverse's order; one whose attribute is unset is passed over
    // for the next.
    for (const express::entity& relationship : object.get_inverse(inverse)) {
        if (express::base found = reference(relationship, attribute)) return found;
    }
    return {};
}

// Up to three numbers of a list attribute as a vector; missing ones are 0.
Eigen::Vector3d vector_of(const express::entity& instance, const char* name) {
    const auto values = instance.get_value<std::vector<double>>(name);
    // Both an empty list and more than three values are refused.
    if (values.empty() || values.size() > 3) {
        throw std::runtime_error(std::string(mapping_name) + ": " + name + " of #" +
                                 std::to_string(instance.id()) + " needs 1 to 3 values");
    }
    // Missing values stay zero, so the 2D point (3, 4) becomes (3, 4, 0).
    Eigen::Vector3d v = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<Eigen::Index>(i)] = values[i];
    return v;
}

// The unit direction of an IfcDirection.
Eigen::Vector3d unit_direction(const express::entity& direction) {
    const Eigen::Vector3d ratios = vector_of(direction, "DirectionRatios");
    // Only an exactly zero vector is refused. Any other vector is scaled to length 1, so ratios
    // (0, 0, 5) give (0, 0, 1).
    if (ratios.norm() == 0.0) {
        throw std::runtime_error(std::string(mapping_name) + ": direction #" +
                                 std::to_string(direction.id()) + " has no length");
    }
    return ratios.normalized();
}

// The number a typed value such as IFCLENGTHMEASURE(0.0254) holds.
double number_of(const express::base& typed) {
    if (!typed)
        throw std::runtime_error(std::string(mapping_name) + ": a conversion factor has no value");
    // Attribute 0 of the typed value holds the number itself.
    const attribute_value value = typed.get_attribute_value(0);
    // Integer and real values both give a double; any other attribute type throws below.
    if (value.type() == argument_int) return static_cast<double>(static_cast<std::int64_t>(value));
    if (value.type() == argument_double) return value;
    throw std::runtime_error(std::string(mapping_name) + ": the conversion factor " +
                             typed.declaration().name() + " is no number");
}

// A unit's name and its size relative to the SI unit.
struct unit_value {
    std::string name;
    double magnitude = 1.0;
};

// The name and magnitude (in SI units) of a named unit.
unit_value named_unit(const express::entity& unit, int depth) {
    // depth counts the conversion-based units followed so far. A unit whose factor names itself
    // throws once depth reaches 17, instead of recursing without end.
    if (depth > max_unit_depth) {
        throw std::runtime_error(std::string(mapping_name) +
                                 ": conversion-based units refer to each other");
    }
    if (is(unit, "IfcSIUnit")) {
        // Prefix is optional. Its text is joined to the name, so MILLI and METRE give MILLIMETRE,
        // and the magnitude is whatever si_prefix_to_value returns for the prefix.
        const std::string prefix = unit.get_value<std::string>("Prefix", "");
        return {prefix + unit.get_value<std::string>("Name"), si_prefix_to_value(prefix)};
    }
    if (is(unit, "IfcConversionBasedUnit")) {
        const express::entity factor = reference(unit, "ConversionFactor").as<express::entity>();
        if (!factor) {
            throw std::runtime_error(std::string(mapping_name) + ": unit #" +
                                     std::to_string(unit.id()) + " has no conversion factor");
        }
        // Value and unit are read separately because the factor's magnitude is their product.
        const double value = number_of(reference(factor, "ValueComponent"));
        const unit_value base =
            named_unit(reference(factor, "UnitComponent").as<express::entity>(), depth + 1);
        // For example, a foot defined as 12 of an inch unit whose own magnitude is 0.0254 gets 12
        // × 0.0254 = 0.3048.
        return {unit.get_value<std::string>("Name"), value * base.magnitude};
    }
    // Reached by any other unit type and by a null UnitComponent; a null handle shows as (none) in
    // the message.
    throw std::runtime_error(std::string(mapping_name) + ": no magnitude for the unit " +
                             (unit ? unit.declaration().name() : std::string("(none)")));
}

}  // namespace

ifc4_mapping::ifc4_mapping(korvane::file* document, const geom::settings& settings_value,
                           korvane::logger& log)
    : caching_mapping(settings_value, log, mapping_name), document_(document) {}

void ifc4_mapping::read_length_unit() {
    const auto projects = document_->instances_by_type("IfcProject");
    if (projects.empty()) return;
    const express::entity assignment =
        reference(projects.front().as<express::entity>(), "UnitsInContext").as<express::entity>();
    if (!assignment) return;
    // Only the first named unit whose UnitType is LENGTHUNIT counts; later length units are
    // ignored.
    for (const express::base& unit : assignment.get_value<std::vector<express::base>>("Units")) {
        if (!is(unit, "IfcNamedUnit")) continue;
        const express::entity named = unit.as<express::entity>();
        if (named.get_value<std::string>("UnitType") != "LENGTHUNIT") continue;
        // named_unit may throw. Both fields are assigned only after it returns, so a failure
        // leaves them at their previous values.
        const unit_value length = named_unit(named, 0);
        unit_name_ = length.name;
        unit_magnitude_ = length.magnitude;
        return;
    }
}

void ifc4_mapping::initialize_settings() {
    read_length_unit();
    // read_length_unit runs first, so unit_scale gets the project's magnitude rather than the
    // default 1.
    settings().unit_scale = unit_magnitude_;
}

std::shared_ptr<tx::item> ifc4_mapping::map_entity(const express::entity& instance) {
    if (!instance) return nullptr;
    if (is(instance, "IfcShapeRepresentation")) return representation_item(instance);
    if (is(instance, "IfcProduct")) return product_item(instance);
    if (is(instance, "IfcLocalPlacement")) {
        // Both placements are mapped, and cached, before relative is checked.
        const auto relative = placement(reference(instance, "RelativePlacement"));
        const auto parent = placement(reference(instance, "PlacementRelTo"));
        if (!relative) return nullptr;
        // A new matrix4 is made instead of returning the cached relative, because map_instance
        // sets instance on whatever this branch returns and would otherwise overwrite the
        // relative's tag.
        if (!parent || !*parent) return std::make_shared<tx::matrix4>(*relative);
        // Parent times relative places the relative frame inside the parent's frame.
        return std::make_shared<tx::matrix4>(
            Eigen::Matrix4d(parent->ccomponents() * relative->ccomponents()));
    }
    if (is(instance, "IfcAxis2Placement3D")) {
        // Only Location is scaled to metres; directions are normalized, so they carry no unit.
        const Eigen::Vector3d origin =
            vector_of(reference(instance, "Location").as<express::entity>(), "Coordinates") *
            unit_magnitude_;
        const express::entity axis = reference(instance, "Axis").as<express::entity>();
        const express::entity x = reference(instance, "RefDirection").as<express::entity>();
        // Without Axis, z is +Z. Without RefDirection, the two-argument matrix4 constructor
        // decides x.
        const Eigen::Vector3d z = axis ? unit_direction(axis) : Eigen::Vector3d::UnitZ();
        if (!x) return std::make_shared<tx::matrix4>(origin, z);
        return std::make_shared<tx::matrix4>(origin, z, unit_direction(x));
    }
    if (is(instance, "IfcExtrudedAreaSolid")) {
        auto profile =
            std::dynamic_pointer_cast<tx::face>(map_instance(reference(instance, "SweptArea")));
        if (!profile) return nullptr;
        const Eigen::Vector3d d =
            unit_direction(reference(instance, "ExtrudedDirection").as<express::entity>());
        // Position may be unset, which gives a null placement. Depth is scaled: 2400 with unit
        // magnitude 0.001 gives 2.4.
        return std::make_shared<tx::extrusion>(
            placement(reference(instance, "Position")), std::move(profile),
            std::make_shared<tx::direction3>(d.x(), d.y(), d.z()),
            instance.get_value<double>("Depth") * unit_magnitude_);
    }
    if (is(instance, "IfcArbitraryClosedProfileDef")) {
        // Only AREA profiles give a face; any other ProfileType maps to null.
        if (instance.get_value<std::string>("ProfileType") != "AREA") return nullptr;
        const auto curve =
            std::dynamic_pointer_cast<tx::loop>(map_instance(reference(instance, "OuterCurve")));
        if (!curve) return nullptr;
        // A copy of its own: the polyline may serve elsewhere as a plain
        // curve. A copied loop starts without instance.
        auto boundary = std::make_shared<tx::loop>(*curve);
        boundary->instance = curve->instance;
        // The face's single loop is marked as its outer boundary and closed, whatever the
        // polyline's own flags were.
        boundary->external = true;
        boundary->closed = true;
        auto face = std::make_shared<tx::face>();
        face->children.push_back(std::move(boundary));
        return face;
    }
    if (is(instance, "IfcPolyline")) {
        std::vector<std::shared_ptr<tx::point3>> points;
        std::vector<Eigen::Vector3d> coordinates;
        for (const express::base& point :
             instance.get_value<std::vector<express::base>>("Points")) {
            const express::entity p = point.as<express::entity>();
            // Points are scaled before comparison, so closure is tested in metres. Coordinates are
            // kept separately because point objects would not compare equal.
            coordinates.push_back(vector_of(p, "Coordinates") * unit_magnitude_);
            points.push_back(std::make_shared<tx::point3>(
                coordinates.back().x(), coordinates.back().y(), coordinates.back().z()));
        }
        // A polyline that ends where it starts closes on its first point object.
        const bool closed = points.size() > 2 && coordinates.front() == coordinates.back();
        // Needs more than two points: for A, B, C, A, the last entry becomes the first point
        // object, so the loop shares one point3 at its seam.
        if (closed) points.back() = points.front();
        auto polyline = geom::polygon_from_points(points, false);
        // external is cleared, so a plain polyline is no outer boundary; the profile branch sets
        // it on its own copy.
        polyline->external.reset();
        polyline->closed = closed;
        return polyline;
    }
    return nullptr;
}

void ifc4_mapping::get_representation_tasks(const std::vector<geom::instance_filter>& filters,
                                            std::vector<geom::geometry_conversion_task>& tasks) {
    std::map<unsigned, geom::geometry_conversion_task> by_representation;
    for (const express::base& product : document_->instances_by_type("IfcProduct")) {
        // Openings only void what they open: the converter subtracts them.
        if (is(product, "IfcFeatureElementSubtraction")) continue;
        const express::entity shape =
            reference(product.as<express::entity>(), "Representation").as<express::entity>();
        if (!shape) continue;
        // A product must pass every filter. With no filters, all_of is true and every product
        // passes.
        const bool passes = std::all_of(filters.begin(), filters.end(),
                                        [&](const geom::instance_filter& f) { return f(product); });
        if (!passes) continue;
        for (const express::base& representation :
             shape.get_value<std::vector<express::base>>("Representations")) {
            if (!is(representation, "IfcShapeRepresentation")) continue;
            // operator[] creates the task for the first product using this representation. Later
            // products sharing it are added to the same task, so two walls with one representation
            // give one task holding both.
            geom::geometry_conversion_task& task = by_representation[representation.id()];
            task.representation = representation;
            task.products.push_back(product);
        }
    }
    append_tasks(by_representation, tasks);
}

// The bool argument is not used. The checks run in a fixed order and the first relationship found
// wins.
express::base ifc4_mapping::find_parent(const express::base& instance, bool) {
    if (!is(instance, "IfcObjectDefinition")) return {};
    const express::entity object = instance.as<express::entity>();
    const bool element = is(object, "IfcElement");
    if (element) {
        if (express::base structure = related(object, "ContainedInStructure", "RelatingStructure"))
            return structure;
    }
    if (express::base whole = related(object, "Decomposes", "RelatingObject")) return whole;
    if (is(object, "IfcFeatureElementSubtraction")) {
        if (express::base voided = related(object, "VoidsElements", "RelatingBuildingElement"))
            return voided;
    }
    // A window with neither containment nor aggregation thus gets the opening it fills as its
    // parent.
    if (element) return related(object, "FillsVoids", "RelatingOpeningElement");
    return {};
}

void ifc4_mapping::uncalled_operation() {}

std::vector<express::base> ifc4_mapping::find_openings(const express::base& product) {
    std::vector<express::base> openings;
    if (!is(product, "IfcElement")) return openings;
    for (const express::entity& voids : product.as<express::entity>().get_inverse("HasOpenings")) {
        // Relationships whose RelatedOpeningElement is unset are skipped.
        if (express::base opening = reference(voids, "RelatedOpeningElement"))
            openings.push_back(opening);
    }
    return openings;
}

bool ifc4_mapping::find_layerset(const express::base& instance, geom::layerset_information& layers,
                                 int& id) {
    const express::base material = find_material(instance);
    // Anything other than a layer set usage returns false and leaves layers and id untouched.
    if (!is(material, "IfcMaterialLayerSetUsage")) return false;
    const express::entity usage = material.as<express::entity>();
    const express::entity set = reference(usage, "ForLayerSet").as<express::entity>();
    // Any DirectionSense other than NEGATIVE counts as positive.
    const double sense = usage.get_value<std::string>("DirectionSense") == "NEGATIVE" ? -1.0 : 1.0;
    // Example: offset 0, layers 100 and 200 thick, magnitude 0.001 and POSITIVE give 0, 0.1 and
    // 0.3; NEGATIVE gives 0, -0.1 and -0.3.
    double position = usage.get_value<double>("OffsetFromReferenceLine") * unit_magnitude_;
    // Values are appended, so whatever layers.values held before stays in front.
    layers.values.push_back(position);
    for (const express::base& layer : set.get_value<std::vector<express::base>>("MaterialLayers")) {
        position += sense * layer.as<express::entity>().get_value<double>("LayerThickness") *
                    unit_magnitude_;
        layers.values.push_back(position);
    }
    id = static_cast<int>(usage.id());
    return true;
}

bool ifc4_mapping::find_folded_layerset_elements(
    const express::base&, std::vector<std::pair<express::base, express::base>>&) {
    // Reports no folded layer sets and leaves the pairs vector as it was passed in.
    return false;
}

express::base ifc4_mapping::find_material_fallback(const express::base& product) {
    if (!is(product, "IfcObject")) return {};
    // Only IfcObject instances are asked. The result is the type object itself, found through the
    // first typing relationship that names one.
    return related(product.as<express::entity>(), "IsTypedBy", "RelatingType");
}

express::base ifc4_mapping::find_material(const express::base& instance) {
    if (!is(instance, "IfcObjectDefinition")) return {};
    // The first material association in inverse order wins; later ones are ignored.
    for (const express::entity& association :
         instance.as<express::entity>().get_inverse("HasAssociations")) {
        if (is(association, "IfcRelAssociatesMaterial"))
            return reference(association, "RelatingMaterial");
    }
    return {};
}

// Stays 1 until initialize_settings has read a length unit.
double ifc4_mapping::unit_magnitude() { return unit_magnitude_; }

const std::string& ifc4_mapping::unit_name() { return unit_name_; }

express::base ifc4_mapping::find_representation(const express::base& instance) {
    if (!is(instance, "IfcProduct")) return {};
    const express::entity shape =
        reference(instance.as<express::entity>(), "Representation").as<express::entity>();
    if (!shape) return {};
    // first remembers the earliest shape representation, so a product without a Body
    // representation still gets one. The result is null when there is none.
    express::base first;
    for (const express::base& representation :
         shape.get_value<std::vector<express::base>>("Representations")) {
        if (!is(representation, "IfcShapeRepresentation")) continue;
        const auto identifier = representation.as<express::entity>().get_value<std::string>(
            "RepresentationIdentifier", "");
        // An unset identifier counts as empty, and the comparison is exact and case-sensitive.
        if (identifier == "Body") return representation;
        if (!first) first = representation;
    }
    return first;
}

}  // namespace korvane::test
