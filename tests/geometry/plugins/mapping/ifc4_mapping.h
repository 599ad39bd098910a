#pragma once

// The IFC4 test mapping: a geom::abstract_mapping over the published IFC4
// schema (its plugin is built in tests/schemas/), built into the mapping
// plugin "geometry_mapping_ifc4" (mapping_plugin.cpp). It knows just what a
// wall with an opening and a window needs (tests/data/
// ifc4_wall_with_opening_and_window.ifc): extruded polygons, local
// placements, spatial structure, voids and fillings, material layer set
// usages and the length unit. Relations are followed through the inverse
// attributes the schema declares, so the document's inverse index answers
// them.
//
// Lengths are converted to metres on the way: every coordinate, depth and
// thickness is multiplied by the magnitude of the project's length unit,
// which initialize_settings also stores as `unit-scale` (so that
// `convert-back-units` gives model units again).
//
// What it makes of the model (attribute names are the schema's):
//   - tasks: per IfcShapeRepresentation of the Representation of every
//     IfcProduct that passes every filter, except openings and other
//     IfcFeatureElementSubtraction (they only void what they open), one
//     task with the products using it: tasks in representation id order,
//     products in id order, `index` the task's position.
//   - map_instance, by entity:
//       IfcShapeRepresentation        a collection of its Items' items
//                                     (items it maps to nothing are left
//                                     out);
//       IfcProduct (subtypes)         an empty collection placed at its
//                                     ObjectPlacement (an identity
//                                     matrix4 without);
//       IfcLocalPlacement             a matrix4: PlacementRelTo's, then
//                                     RelativePlacement;
//       IfcAxis2Placement3D           a matrix4 from Location, Axis and
//                                     RefDirection (z and x by default);
//       IfcExtrudedAreaSolid          an extrusion of its SweptArea's face
//                                     along ExtrudedDirection (made a unit
//                                     direction) by Depth, placed at
//                                     Position (none when unset);
//       IfcArbitraryClosedProfileDef  of ProfileType AREA: a face of one
//                                     external loop, its OuterCurve;
//       IfcPolyline                   a loop of straight edges through its
//                                     Points (2D points at z 0), flagged
//                                     closed when it ends where it starts;
//       anything else                 null (materials included: the file
//                                     styles none of them).
//     Every item carries the instance it was made from. With `use_caching`
//     each instance is mapped once and later calls get the same object.
//     References nested deeper than 64 levels (a cycle) throw
//     std::runtime_error.
//   - find_parent: the spatial structure an element is contained in
//     (ContainedInStructure), else the object it is aggregated into
//     (Decomposes), else for an opening the element it voids
//     (VoidsElements), else for an element the opening it fills
//     (FillsVoids); an empty handle when none applies.
//   - find_openings: the openings of an element's HasOpenings, in the
//     document's order. find_representation: the "Body" representation of
//     a product (its first shape representation when none is called so).
//   - find_material: the RelatingMaterial of the first
//     IfcRelAssociatesMaterial among HasAssociations;
//     find_material_fallback: the type of IsTypedBy.
//   - find_layerset: for a material IfcMaterialLayerSetUsage, the positions
//     of the layer boundaries across the element along the layer set
//     direction, in metres from the reference line: OffsetFromReferenceLine
//     first, then after each layer of ForLayerSet, in DirectionSense
//     (POSITIVE adds, NEGATIVE subtracts thicknesses); no items or styles;
//     the id is the usage's instance id. No folded layer sets.
//   - unit: the length unit of the first IfcProject's UnitsInContext: an
//     IfcSIUnit (prefix and name, such as "MILLIMETRE", magnitude from the
//     prefix) or an IfcConversionBasedUnit (its Name, magnitude the value
//     of its ConversionFactor times the magnitude of that factor's unit,
//     followed through further conversion-based units). "METRE" and 1
//     without a project, unit assignment or length unit. Read by
//     initialize_settings, which throws std::runtime_error for a factor
//     that is no number or units that refer to each other.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/geometry/plugins/mapping/caching_mapping.h"

namespace korvane {
class file;
}

namespace korvane::test {

class ifc4_mapping : public caching_mapping {
  public:
    // `document` must outlive the mapping.
    ifc4_mapping(korvane::file* document, const geom::settings& settings_value,
                 korvane::logger& log);

    void get_representation_tasks(const std::vector<geom::instance_filter>& filters,
                                  std::vector<geom::geometry_conversion_task>& tasks) override;
    express::base find_parent(const express::base& instance, bool flag) override;
    void uncalled_operation() override;
    std::vector<express::base> find_openings(const express::base& product) override;
    void initialize_settings() override;
    bool find_layerset(const express::base& instance, geom::layerset_information& layers,
                       int& id) override;
    bool find_folded_layerset_elements(
        const express::base& product,
        std::vector<std::pair<express::base, express::base>>& pairs) override;
    express::base find_material_fallback(const express::base& product) override;
    express::base find_material(const express::base& instance) override;
    double unit_magnitude() override;
    const std::string& unit_name() override;
    express::base find_representation(const express::base& instance) override;

  protected:
    std::shared_ptr<geom::taxonomy::item> map_entity(const express::entity& instance) override;

  private:
    void read_length_unit();

    korvane::file* document_;
    std::string unit_name_ = "METRE";
    double unit_magnitude_ = 1.0;
};

}  // namespace korvane::test
