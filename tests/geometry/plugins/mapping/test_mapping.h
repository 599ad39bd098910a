#pragma once

// The test mapping: a geom::abstract_mapping for the geometry test schema
// (tests/geometry/plugins/test_geometry_schema.exp), built into the test
// mapping plugins (mapping_plugin.cpp).
//
// What it makes of the model (every attribute named is the schema's):
//   - tasks: every IfcProduct with a Representation that passes every
//     filter, grouped by representation: one task per representation in id
//     order, its products in id order, `index` its position in the list. The
//     knob knobs::throw_tasks makes it throw instead.
//   - map_instance, by entity:
//       IfcShapeRepresentation  a collection of its Items' items (items it
//                               maps to nothing are left out);
//       IfcProduct (subtypes)   an empty collection placed at its
//                               ObjectPlacement (an identity matrix4 without);
//       IfcTestPlacement        a matrix4: RelativeTo's, then the Location
//                               translation, then (IfcTestRotatedPlacement)
//                               a turn by Angle degrees about z, exact for
//                               quarter turns;
//       IfcTestMesh             a shell flagged closed: one face of one
//                               external loop per entry of Faces (1-based
//                               indexes into Coordinates, one point object
//                               per coordinate, shared by the faces), with
//                               the style of Style, placed at Position for
//                               an IfcTestPlacedMesh (none otherwise);
//       IfcTestMappedItem       a collection of the one item of
//                               MappingSource, placed at MappingTarget;
//       IfcTestCurve            a line, or a circle of Radius (1 when
//                               unset), placed at Position (none when unset);
//       IfcTestPrimitive        a sphere of radius Size, placed at Position;
//       IfcTestStyle            a style named by Name with Colour as its
//                               diffuse colour and its Transparency;
//       anything else           null.
//     Every item carries the instance it was made from. With `use_caching`
//     each instance is mapped once and later calls get the same object.
//     References nested deeper than 64 levels (a cycle) throw
//     std::runtime_error.
//   - find_parent: Parent (the knob knobs::throw_parent makes it throw
//     instead, knobs::throw_parent_text_of throw a plain text for one
//     instance); find_openings: the inverse Openings (through the
//     document's inverse index), in the order the document gives;
//     find_representation: Representation; find_material: Material (of a
//     product or an IfcTestType); find_material_fallback: TypeObject;
//     find_layerset: LayerSet (values its Thicknesses, styles those of its
//     Styles, id its instance id); find_folded_layerset_elements: the pairs
//     of Folded. For an instance without the attribute: an empty handle,
//     nothing, or false.
//   - unit: LengthUnitName and LengthUnitScale of the first IfcProject
//     ("METRE" and 1 when unset or without project), read on construction.
//   - initialize_settings sets the witness knobs::mapping_witness, or throws
//     with the knob knobs::throw_init before changing anything.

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

class test_mapping : public caching_mapping {
  public:
    // `document` must outlive the mapping.
    test_mapping(korvane::file* document, const geom::settings& settings_value,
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
    korvane::file* document_;
    std::string unit_name_ = "METRE";
    double unit_magnitude_ = 1.0;
};

}  // namespace korvane::test
