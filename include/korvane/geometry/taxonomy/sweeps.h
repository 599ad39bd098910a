#pragma once

#include <memory>
#include <optional>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom {
class settings;
}

namespace korvane::geom::taxonomy {

struct direction3;
struct face;
struct point3;
struct shell;

// A solid swept from a profile (`basis`, normally a face). Copies share
// every member item.
struct KORVANE_GEOMETRY_API sweep : geom_item {
    std::shared_ptr<item> basis;

    explicit sweep(std::shared_ptr<face> profile);
    sweep(std::shared_ptr<matrix4> placement, std::shared_ptr<item> basis);
    sweep(const sweep&) = default;
    sweep(sweep&&) = default;
    sweep& operator=(const sweep&) = default;
    sweep& operator=(sweep&&) = default;
    ~sweep() override;
};

// `basis` moved `depth` along `direction`.
struct KORVANE_GEOMETRY_API extrusion : sweep {
    std::shared_ptr<direction3> direction;
    double depth;

    extrusion(std::shared_ptr<matrix4> placement, std::shared_ptr<item> basis,
              std::shared_ptr<direction3> direction, double depth);

    item* clone_() const override;
    kinds kind() const override;
    // "extrusion " and the depth, then the direction and the basis further
    // in; the placement is not printed.
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

// `basis` turned about the axis through `axis_origin` along `axis_direction`
// by `angle` (unset: as the creator's kernel decides).
struct KORVANE_GEOMETRY_API revolve : sweep {
    std::shared_ptr<point3> axis_origin;
    std::shared_ptr<direction3> axis_direction;
    std::optional<double> angle;

    revolve(std::shared_ptr<matrix4> placement, std::shared_ptr<item> basis,
            std::shared_ptr<point3> axis_origin, std::shared_ptr<direction3> axis_direction,
            const std::optional<double>& angle);

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// A profile swept along the directrix `curve`, oriented either by a
// reference surface or by a fixed reference direction (one of the two is
// null). The reference direction is not part of the hash.
struct KORVANE_GEOMETRY_API sweep_along_curve : sweep {
    std::shared_ptr<item> surface;
    std::shared_ptr<item> curve;
    std::shared_ptr<direction3> reference_direction;

    sweep_along_curve(std::shared_ptr<matrix4> placement, std::shared_ptr<face> basis,
                      std::shared_ptr<item> surface, std::shared_ptr<item> directrix);
    sweep_along_curve(std::shared_ptr<matrix4> placement, std::shared_ptr<face> basis,
                      std::shared_ptr<item> directrix,
                      std::shared_ptr<direction3> reference_direction);

    // A swept disk (a profile face of one circle, or of two concentric
    // circles for a ring) as a closed shell of triangles: a tube of regular
    // polygons mitred at the vertices of the polygonised directrix, with flat
    // caps at the ends of an open directrix (polyhedra.h gives the rules and
    // the failures). Does not change the sweep.
    std::shared_ptr<shell> to_polyhedron(const settings& s) const;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
