#pragma once

#include <string>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/eigen_base.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

// An RGB colour, or no value (reads as black).
struct KORVANE_GEOMETRY_API colour : item, eigen_base<Eigen::Vector3d> {
    colour();
    colour(double r, double g, double b);
    colour(const colour&) = default;
    colour& operator=(const colour&) = default;
    ~colour() override;

    const double& r() const { return ccomponents()[0]; }
    const double& g() const { return ccomponents()[1]; }
    const double& b() const { return ccomponents()[2]; }

    item* clone_() const override;
    kinds kind() const override;
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

// A surface style. Mappings attach styles to items; the default-style table,
// kernels and serializers read them. Styles are shared and may be changed in
// place by their holders. NaN marks an unset specularity or transparency.
struct KORVANE_GEOMETRY_API style : item {
    std::string name;
    colour diffuse;
    colour surface_colour;
    colour specular;
    double specularity;
    double transparency;
    // `get_color` prefers `surface_colour` when it holds a value.
    bool use_surface_colour = false;

    // Take four identities: the style's, then those of the three colours.
    style();
    explicit style(const std::string& name);
    style(const style&) = default;
    // Moves the name; the colours are copied.
    style(style&&) = default;
    style& operator=(const style&) = default;
    style& operator=(style&&) = default;
    ~style() override;

    const colour& get_color() const;
    bool has_specularity() const;
    bool has_transparency() const;

    // Styles are the same style when they come from the same model instance
    // (two styles without instance included); their values are not compared.
    bool operator==(const style& other) const;
    bool operator!=(const style& other) const { return !(*this == other); }

    item* clone_() const override;
    kinds kind() const override;
    // "style", then, each behind five spaces, "name " with the name and,
    // when they hold a value, "diffuse" and "specular" with the colour below
    // the end of its label. Specularity and transparency are not printed.
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
