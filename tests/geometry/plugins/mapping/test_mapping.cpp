/*
 * Implements the test mapping over a parsed document. The constructor reads the length unit once.
 * map_entity picks a branch by testing the instance's declared type and builds a taxonomy item,
 * calling map_instance and placement() for the placements, styles and sources it refers to.
 * Because is() also matches subtypes, the order of the tests matters, and the rotated placement
 * and the placed mesh are handled inside their supertypes' branches. get_representation_tasks and
 * the find_* queries each read one or two named attributes through reference(). Several methods
 * read test knobs from settings() first and throw, so tests can reach failure paths.
 */
#include "tests/geometry/plugins/mapping/test_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "tests/geometry/plugins/mapping/instance_access.h"
#include "tests/geometry/support/test_knobs.h"

namespace korvane::test {

namespace tx = geom::taxonomy;

namespace {

// Sets the item's matrix and returns the same pointer, so a branch can build and place an item in
// one expression. A null placement leaves the matrix null, which is how an unset Position comes
// out as no placement.
template <class T>
std::shared_ptr<T> placed(std::shared_ptr<T> item, std::shared_ptr<tx::matrix4> placement) {
    item->matrix = std::move(placement);
    return item;
}

// Makes every point object before any face, so faces that name the same index share one point3.
// For example, Faces ((1,2,3),(1,3,4)) over four coordinates gives two faces that share the points
// of indexes 1 and 3.
std::shared_ptr<tx::shell> mesh_shell(const express::entity& mesh) {
    const auto coordinates = mesh.get_value<std::vector<std::vector<double>>>("Coordinates");
    const auto faces = mesh.get_value<std::vector<std::vector<std::int64_t>>>("Faces");
    std::vector<std::shared_ptr<tx::point3>> points;
    for (const auto& c : coordinates) {
        if (c.size() != 3)
            throw std::runtime_error("Test mapping: a mesh point needs 3 coordinates");
        points.push_back(std::make_shared<tx::point3>(c[0], c[1], c[2]));
    }
    auto shell = std::make_shared<tx::shell>();
    shell->instance = mesh;
    shell->closed = true;
    for (const auto& indexes : faces) {
        std::vector<std::shared_ptr<tx::point3>> corners;
        for (const std::int64_t index : indexes) {
            // Indexes are 1-based. They are checked against the point count before subtracting 1,
            // so an index of 0, a negative index or one past the end throws instead of reading out
            // of bounds.
            if (index < 1 || index > static_cast<std::int64_t>(points.size())) {
                throw std::runtime_error("Test mapping: a mesh face index is out of range");
            }
            corners.push_back(points[static_cast<std::size_t>(index - 1)]);
        }
        // Repeats the first corner so the loop ends where it starts. For example, face (1,2,3)
        // becomes p1,p2,p3,p1.
        corners.push_back(corners.front());
        auto face = std::make_shared<tx::face>();
        face->instance = mesh;
        face->children.push_back(geom::polygon_from_points(corners, true));
        shell->children.push_back(std::move(face));
    }
    return shell;
}

// Exact for multiples of 90 degrees, so that quarter turns move points
// without rounding.
Eigen::Matrix3d rotation_about_z(double degrees) {
    double c = 0.0;
    double s = 0.0;
    const double quarters = degrees / 90.0;
    // Takes the table path only when degrees is a whole multiple of 90. Every other angle goes
    // through cos and sin, which carry rounding.
    if (quarters == std::floor(quarters)) {
        static const double cosines[] = {1.0, 0.0, -1.0, 0.0};
        // The double fmod maps negative turns into 0..3. For example, -90 degrees gives quarters
        // -1, fmod gives -1, adding 4 gives 3, so turn is 3, c = 0 and s = -1.
        const int turn = static_cast<int>(std::fmod(std::fmod(quarters, 4.0) + 4.0, 4.0));
        c = cosines[turn];
        // The sine is read as the cosine one quarter turn earlier, at index (turn+3)%4. For turn 1
        // (90 degrees) that is cosines[0] = 1.
        s = cosines[(turn + 3) % 4];
    } else {
        // Pi is taken as acos(-1).
        const double radians = degrees * std::acos(-1.0) / 180.0;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    // Only the top-left 2x2 block changes. The z axis stays fixed: [[c,-s],[s,c]].
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    r(0, 0) = c;
    r(0, 1) = -s;
    r(1, 0) = s;
    r(1, 1) = c;
    return r;
}

std::shared_ptr<tx::style> surface_style(const express::entity& style) {
    // An unset Name gives an empty style name.
    auto made = std::make_shared<tx::style>(style.get_value<std::string>("Name", ""));
    made->instance = style;
    const auto colour = style.get_value<std::vector<double>>("Colour");
    if (colour.size() != 3) throw std::runtime_error("Test mapping: a colour needs 3 components");
    made->diffuse = tx::colour(colour[0], colour[1], colour[2]);
    const attribute_value transparency = style.get("Transparency");
    // Transparency is assigned only when the attribute is set. Otherwise the style keeps whatever
    // transparency it was constructed with.
    if (!transparency.isNull()) made->transparency = transparency;
    return made;
}

}  // namespace

test_mapping::test_mapping(korvane::file* document, const geom::settings& settings_value,
                           korvane::logger& log)
    : caching_mapping(settings_value, log, "Test mapping"), document_(document) {
    // When there are several projects, only the first is read. Each attribute falls back to the
    // current member value, so "METRE" and 1 remain when an attribute is unset.
    const auto projects = document_->instances_by_type("IfcProject");
    if (projects.empty()) return;
    const express::entity project = projects.front().as<express::entity>();
    unit_name_ = project.get_value<std::string>("LengthUnitName", unit_name_);
    unit_magnitude_ = project.get_value<double>("LengthUnitScale", unit_magnitude_);
}

std::shared_ptr<tx::item> test_mapping::map_entity(const express::entity& instance) {
    // An empty handle maps to nullptr before any type test.
    if (!instance) return nullptr;
    if (is(instance, "IfcShapeRepresentation")) return representation_item(instance);
    if (is(instance, "IfcProduct")) return product_item(instance);
    if (is(instance, "IfcTestPlacement")) {
        const auto location = instance.get_value<std::vector<double>>("Location");
        if (location.size() != 3)
            throw std::runtime_error("Test mapping: a location needs 3 values");
        Eigen::Matrix4d value = Eigen::Matrix4d::Identity();
        // Location goes into the last column as the translation. A rotated placement then
        // overwrites only the upper 3x3.
        value.block<3, 1>(0, 3) = Eigen::Vector3d(location[0], location[1], location[2]);
        if (is(instance, "IfcTestRotatedPlacement")) {
            value.topLeftCorner<3, 3>() = rotation_about_z(instance.get_value<double>("Angle"));
        }
        if (const auto parent = placement(reference(instance, "RelativeTo"))) {
            // The parent is multiplied on the left, so this placement applies first and the
            // parent's after it. For example, a Location of (1,0,0) relative to a parent whose
            // Location is (0,5,0) gives a translation of (1,5,0).
            value = parent->ccomponents() * value;
        }
        return std::make_shared<tx::matrix4>(value);
    }
    if (is(instance, "IfcTestMesh")) {
        auto shell = mesh_shell(instance);
        // Only IfcTestPlacedMesh reads Position. A plain mesh keeps a null matrix.
        if (is(instance, "IfcTestPlacedMesh"))
            shell->matrix = placement(reference(instance, "Position"));
        // A Style that is unset or does not map to a tx::style leaves surface_style null.
        shell->surface_style =
            std::dynamic_pointer_cast<tx::style>(map_instance(reference(instance, "Style")));
        return shell;
    }
    if (is(instance, "IfcTestMappedItem")) {
        auto mapped = std::make_shared<tx::collection>();
        // The source is added only when it maps to a geom_item. Otherwise the collection stays
        // empty but is still placed.
        if (auto source = std::dynamic_pointer_cast<tx::geom_item>(
                map_instance(reference(instance, "MappingSource")))) {
            mapped->children.push_back(std::move(source));
        }
        return placed(std::move(mapped), placement(reference(instance, "MappingTarget")));
    }
    if (is(instance, "IfcTestCurve")) {
        const auto position = placement(reference(instance, "Position"));
        // Only the exact text "LINE" gives a line. Every other Form value falls through to a
        // circle.
        if (instance.get_value<std::string>("Form") == "LINE") {
            return placed(std::make_shared<tx::line>(), position);
        }
        auto circle = std::make_shared<tx::circle>();
        circle->radius = instance.get_value<double>("Radius", 1.0);
        return placed(std::move(circle), position);
    }
    if (is(instance, "IfcTestPrimitive")) {
        auto sphere = std::make_shared<tx::sphere>();
        sphere->radius = instance.get_value<double>("Size");
        return placed(std::move(sphere), placement(reference(instance, "Position")));
    }
    if (is(instance, "IfcTestStyle")) return surface_style(instance);
    return nullptr;
}

void test_mapping::get_representation_tasks(const std::vector<geom::instance_filter>& filters,
                                            std::vector<geom::geometry_conversion_task>& tasks) {
    // The knob is checked before the document is read, so a configured failure never leaves
    // partial tasks.
    if (knobs::throw_tasks(settings()).value_or(false)) {
        throw std::runtime_error(knobs::tasks_failure);
    }
    // Keying by representation id makes the tasks come out in id order. Products that share a
    // representation join one task in the order instances_by_type yields them.
    std::map<unsigned, geom::geometry_conversion_task> by_representation;
    for (const express::base& product : document_->instances_by_type("IfcProduct")) {
        const express::base representation =
            reference(product.as<express::entity>(), "Representation");
        if (!representation) continue;
        // all_of over an empty filter list is true, so with no filters every product that has a
        // representation is kept.
        const bool passes = std::all_of(filters.begin(), filters.end(),
                                        [&](const geom::instance_filter& f) { return f(product); });
        if (!passes) continue;
        geom::geometry_conversion_task& task = by_representation[representation.id()];
        task.representation = representation;
        task.products.push_back(product);
    }
    append_tasks(by_representation, tasks);
}

express::base test_mapping::find_parent(const express::base& instance, bool) {
    if (knobs::throw_parent(settings()).value_or(false)) {
        throw std::runtime_error(knobs::parent_failure);
    }
    const auto text_of = knobs::throw_parent_text_of(settings());
    // Throws the knob's text itself, not a std::runtime_error, and only for the instance whose id
    // matches the configured number.
    if (text_of && instance && instance.id() == static_cast<unsigned>(*text_of)) {
        throw knobs::parent_failure;
    }
    // An empty handle also fails is(), so it returns an empty handle here.
    if (!is(instance, "IfcProduct")) return {};
    return reference(instance.as<express::entity>(), "Parent");
}

void test_mapping::uncalled_operation() {}

std::vector<express::base> test_mapping::find_openings(const express::base& product) {
    std::vector<express::base> openings;
    if (!is(product, "IfcProduct")) return openings;
    // Each inverse entity is copied into a base handle. Non-products get an empty list.
    for (const express::entity& opening : product.as<express::entity>().get_inverse("Openings")) {
        openings.push_back(opening);
    }
    return openings;
}

void test_mapping::initialize_settings() {
    // The check comes before the witness is written, so a failing call leaves the witness as it
    // was.
    if (knobs::throw_init(settings()).value_or(false)) {
        throw std::runtime_error(knobs::init_failure);
    }
    knobs::mapping_witness(settings()) = std::string(knobs::witness_text);
}

bool test_mapping::find_layerset(const express::base& instance, geom::layerset_information& layers,
                                 int& id) {
    if (!is(instance, "IfcProduct")) return false;
    const express::base set = reference(instance.as<express::entity>(), "LayerSet");
    if (!set) return false;
    const express::entity layer_set = set.as<express::entity>();
    // Thicknesses overwrites layers.values, while styles are appended to whatever layers.styles
    // already held. id is written only on success.
    layers.values = layer_set.get_value<std::vector<double>>("Thicknesses");
    for (const express::base& style :
         layer_set.get_value<std::vector<express::base>>("Styles", {})) {
        // Styles that do not map to a tx::style are skipped, so layers.styles can be shorter than
        // Thicknesses.
        if (const auto made = std::dynamic_pointer_cast<tx::style>(map_instance(style))) {
            layers.styles.push_back(*made);
        }
    }
    id = static_cast<int>(set.id());
    return true;
}

bool test_mapping::find_folded_layerset_elements(
    const express::base& product, std::vector<std::pair<express::base, express::base>>& pairs) {
    if (!is(product, "IfcProduct")) return false;
    const auto folded =
        product.as<express::entity>().get_value<std::vector<std::vector<express::base>>>("Folded",
                                                                                         {});
    for (const auto& pair : folded) {
        // Entries that do not have exactly two members are skipped. The result depends only on
        // Folded being non-empty, so it is true even when every entry was skipped.
        if (pair.size() == 2) pairs.emplace_back(pair[0], pair[1]);
    }
    return !folded.empty();
}

express::base test_mapping::find_material_fallback(const express::base& product) {
    if (!is(product, "IfcProduct")) return {};
    return reference(product.as<express::entity>(), "TypeObject");
}

express::base test_mapping::find_material(const express::base& instance) {
    // Unlike the other finders, this one also accepts IfcTestType instances.
    if (!is(instance, "IfcProduct") && !is(instance, "IfcTestType")) return {};
    return reference(instance.as<express::entity>(), "Material");
}

// Both unit getters return the values read once by the constructor.
double test_mapping::unit_magnitude() { return unit_magnitude_; }

const std::string& test_mapping::unit_name() { return unit_name_; }

express::base test_mapping::find_representation(const express::base& instance) {
    if (!is(instance, "IfcProduct")) return {};
    return reference(instance.as<express::entity>(), "Representation");
}

}  // namespace korvane::test
