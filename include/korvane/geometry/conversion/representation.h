#pragma once

// The converted geometry of one representation of one product, as the host
// receives it: native (the kernel's own shapes) or serialised (one text of
// the kernel's, plus per-result colours). The triangulated form is in
// triangulation.h.

#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/conversion_result.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"

namespace korvane::geom {

// The settings the geometry was made with, the entity type name of the
// product (the default style is looked up by it) and the representation id.
//
// Thread safety: built on one thread, then only read; reading from several
// threads is safe as long as the kernel's shape operations are.
class KORVANE_GEOMETRY_API representation {
  public:
    representation(const geom::settings& settings_value, const std::string& entity,
                   const std::string& id);
    representation(const representation&) = default;
    representation& operator=(const representation&) = default;
    virtual ~representation();

    const geom::settings& settings() const { return settings_; }
    const std::string& entity() const { return entity_; }
    const std::string& id() const { return id_; }

  private:
    geom::settings settings_;
    std::string entity_;
    std::string id_;
};

// The kernel's shapes of one representation, in the order the converter made
// them; shapes, placements and styles are shared with the results given.
class KORVANE_GEOMETRY_API native : public representation {
  public:
    native(const geom::settings& settings_value, const std::string& entity, const std::string& id,
           const std::vector<conversion_result>& shapes);
    ~native() override;

    const std::vector<conversion_result>& shapes() const { return shapes_; }
    std::vector<conversion_result>::const_iterator begin() const { return shapes_.begin(); }
    std::vector<conversion_result>::const_iterator end() const { return shapes_.end(); }
    int size() const { return static_cast<int>(shapes_.size()); }

    // Result i's shape moved by its placement (new; the caller owns it), or
    // null for i outside [0, size).
    const conversion_result_shape* item(int i) const;
    // Result i's item id, or 0 for i outside [0, size).
    int item_id(int i) const;

    // All shapes moved by their placements and combined into one new
    // compound (the caller owns it); null without results. When the
    // settings ask to convert back units and `kernel_units` is false, every
    // placement is first scaled by 1 / unit-scale.
    conversion_result_shape* as_compound(bool kernel_units) const;
    // The surface area of the compound; 0 and false without results.
    bool calculate_surface_area(double& area) const;
    // The volume of the compound; 0 and false without results.
    bool calculate_volume(double& volume) const;
    // The areas projected along x, y and z, summed over the results, each
    // shape taken with `placement` (not its own); a closed shape counts
    // half, since its projection covers each point twice. Always true.
    bool calculate_projected_surface_area(const std::shared_ptr<taxonomy::matrix4>& placement,
                                          double& a, double& b, double& c) const;

  private:
    std::vector<conversion_result> shapes_;
};

// The compound of a native representation written by the kernel's
// `serialize` (with an identity placement), and per result four values
// (red, green, blue, alpha; -1, -1, -1, 1 without style) and the id of its
// style's model instance (-1 when none).
class KORVANE_GEOMETRY_API serialization : public representation {
  public:
    // Without results, brep_data stays empty.
    explicit serialization(const native& source);
    ~serialization() override;

    const std::string& brep_data() const { return brep_data_; }
    const std::vector<double>& surface_styles() const { return surface_styles_; }
    const std::vector<int>& surface_style_ids() const { return surface_style_ids_; }

  private:
    std::string brep_data_;
    std::vector<double> surface_styles_;
    std::vector<int> surface_style_ids_;
};

}  // namespace korvane::geom
