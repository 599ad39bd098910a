// A mapping plugin of a host's own, built out of korvane's tree with
// korvane_add_plugin: it maps the products of TEST_GEOMETRY_SCHEMA models
// whose representations hold spheres (IfcTestPrimitive) and nothing else.
//
//   IfcShapeRepresentation  a collection of its Items' spheres
//   IfcProduct              an empty collection placed at its ObjectPlacement
//   IfcTestPrimitive        a sphere of radius Size, placed at its Position
//
// A placement (IfcTestPlacement) is the translation by Location after the
// placement it is RelativeTo. One task per representation, in id order.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/plugin/entry_points.h"

namespace {

namespace geom = korvane::geom;
namespace tx = korvane::geom::taxonomy;

// Checks the handle first, so an empty handle gives false without ever reaching the
// as<express::entity>() cast.
bool is(const express::base& instance, const char* type) {
    return instance && instance.as<express::entity>().declaration().is(type);
}

// The instance an optional reference attribute names, or an empty handle.
express::base reference(const express::base& instance, const char* attribute) {
    const korvane::attribute_value value = instance.as<express::entity>().get(attribute);
    // A null attribute becomes an empty handle, so callers test the result with `if (!x)` instead
    // of catching a failed conversion.
    if (value.isNull()) return {};
    return static_cast<express::base>(value);
}

// Puts Location into the last column of an identity matrix, then multiplies by the matrix of the
// RelativeTo placement on the left, following the chain up to its top. For example, Location
// (1,0,0) relative to a placement at (0,2,0) gives a translation of (1,2,0).
Eigen::Matrix4d placement_matrix(const express::base& placement) {
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    // An empty placement gives the identity, which also ends the recursion at the top of a
    // RelativeTo chain.
    if (!placement) return matrix;
    const auto location =
        placement.as<express::entity>().get_value<std::vector<double>>("Location");
    // at() throws std::out_of_range if Location has fewer than three coordinates.
    matrix.block<3, 1>(0, 3) = Eigen::Vector3d(location.at(0), location.at(1), location.at(2));
    return placement_matrix(reference(placement, "RelativeTo")) * matrix;
}

std::shared_ptr<tx::matrix4> placement_item(const express::base& placement) {
    return std::make_shared<tx::matrix4>(placement_matrix(placement));
}

class sphere_mapping : public geom::abstract_mapping {
  public:
    sphere_mapping(korvane::file* document, const geom::settings& settings_value,
                   korvane::logger& log)
        : abstract_mapping(settings_value, log), document_(document) {}

    // Chooses what to build from the instance's type, checked in a fixed order; an instance of
    // none of the three types maps to nullptr.
    std::shared_ptr<tx::item> map_instance(const express::base& instance) override {
        if (is(instance, "IfcShapeRepresentation")) {
            auto items = std::make_shared<tx::collection>();
            items->instance = instance;
            for (const express::base& member :
                 instance.as<express::entity>().get_value<std::vector<express::base>>("Items")) {
                // Items that map to nullptr, or to something that is not a geom_item, are left out
                // instead of failing the whole representation.
                if (auto mapped = std::dynamic_pointer_cast<tx::geom_item>(map_instance(member))) {
                    items->children.push_back(std::move(mapped));
                }
            }
            return items;
        }
        if (is(instance, "IfcProduct")) {
            // A product gets no children here, only its placement, which is the identity when
            // ObjectPlacement is null.
            auto product = std::make_shared<tx::collection>();
            product->instance = instance;
            product->matrix = placement_item(reference(instance, "ObjectPlacement"));
            return product;
        }
        if (is(instance, "IfcTestPrimitive")) {
            auto sphere = std::make_shared<tx::sphere>();
            sphere->instance = instance;
            sphere->radius = instance.as<express::entity>().get_value<double>("Size");
            sphere->matrix = placement_item(reference(instance, "Position"));
            return sphere;
        }
        return nullptr;
    }

    void get_representation_tasks(const std::vector<geom::instance_filter>& filters,
                                  std::vector<geom::geometry_conversion_task>& tasks) override {
        // Keyed by representation id, so products sharing one representation merge into a single
        // task and the tasks come out in ascending id order.
        std::map<unsigned, geom::geometry_conversion_task> by_representation;
        for (const express::base& product : document_->instances_by_type("IfcProduct")) {
            const express::base representation = reference(product, "Representation");
            // Products without a Representation give no task at all.
            if (!representation) continue;
            bool wanted = true;
            // A product is kept only if every filter accepts it; because && short-circuits,
            // filters after the first rejection are not called.
            for (const geom::instance_filter& filter : filters) wanted = wanted && filter(product);
            if (!wanted) continue;
            // operator[] makes a new task the first time an id is seen and returns the same task
            // for later products.
            geom::geometry_conversion_task& task = by_representation[representation.id()];
            task.representation = representation;
            task.products.push_back(product);
        }
        for (auto& entry : by_representation) {
            // The index is the task's position in `tasks`, so it counts any tasks that were
            // already in the vector before this call.
            entry.second.index = static_cast<int>(tasks.size());
            tasks.push_back(std::move(entry.second));
        }
    }

    express::base find_parent(const express::base& instance, bool) override {
        return is(instance, "IfcProduct") ? reference(instance, "Parent") : express::base();
    }
    void uncalled_operation() override {}
    std::vector<express::base> find_openings(const express::base&) override { return {}; }
    void initialize_settings() override {}
    bool find_layerset(const express::base&, geom::layerset_information&, int&) override {
        return false;
    }
    bool find_folded_layerset_elements(
        const express::base&, std::vector<std::pair<express::base, express::base>>&) override {
        return false;
    }
    express::base find_material_fallback(const express::base&) override { return {}; }
    express::base find_material(const express::base&) override { return {}; }
    // Lengths are taken as they stand, with a scale of 1 under the name METRE.
    double unit_magnitude() override { return 1.0; }
    // Returns a reference to a member, so it stays valid for as long as the mapping does.
    const std::string& unit_name() override { return unit_name_; }
    express::base find_representation(const express::base& instance) override {
        return is(instance, "IfcProduct") ? reference(instance, "Representation") : express::base();
    }

  private:
    // Not owned here; it must stay valid for as long as get_representation_tasks may be called.
    korvane::file* document_;
    std::string unit_name_ = "METRE";
};

void register_plugin(geom::impl::mapping_registry& registry,
                     const korvane::plugin::module& module) {
    // Binds the schema name to a factory that makes a new sphere_mapping for each document it is
    // given.
    registry.bind(
        "TEST_GEOMETRY_SCHEMA",
        [](korvane::file* document, const geom::settings& settings_value,
           korvane::logger& log) -> geom::abstract_mapping* {
            return new sphere_mapping(document, settings_value, log);
        },
        module);
}

korvane::plugin::abi_info plugin_abi() { return korvane::plugin::compiled_abi("1.0"); }

korvane::plugin::metadata plugin_metadata() {
    return geom::impl::mapping_plugin_metadata("TEST_GEOMETRY_SCHEMA");
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_PLUGIN_ENTRY_POINT(geom::impl::mapping_registration_function,
                           korvane_register_mapping_plugin_v1, &register_plugin)
