#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {
class settings;
}

namespace korvane::geom::taxonomy {

struct face;
struct function_item;
struct loop;
struct point3;
struct shell;

// An ordered list of shared child items on top of `geom_item`: the boundary
// topology (loop, face, shell, solid), free groups (collection), lofts and
// boolean results. Children are shared, never copied, and their order is
// significant: hashing, printing and reversal follow it.
//
// Copying differs from every other item: the copy constructor (and so
// clone_) makes a NEW item base (new identity, no hash, no instance,
// orientation, style or placement) holding the same children and the
// class's own members; callers that want the instance, style or orientation
// set them afterwards. Assignment copies everything, the item base included.
// A move copies the children (the source keeps them) and moves the class's
// own members. Instantiated for T = geom_item, edge, loop, face and shell.
template <class T>
struct KORVANE_GEOMETRY_API collection_base : geom_item {
    std::vector<std::shared_ptr<T>> children;

    collection_base();
    collection_base(const collection_base& other);
    // Moves copy (a fresh base holding the same children), so they may throw.
    collection_base(collection_base&& other);  // NOLINT(performance-noexcept-move-constructor)
    collection_base& operator=(const collection_base& other);
    collection_base& operator=(collection_base&& other);  // NOLINT(performance-noexcept-*)
    ~collection_base() override;

    // The kind name, the placement when it is not the identity, every child
    // and `print_impl`, each further in by 4.
    void print(std::ostream& out, int indent) const override;
    // Reverses the child order, then every child. A child that cannot be
    // reversed (or a null child) throws topology_error; what was done before
    // stays done.
    void reverse() override;
    // The class's own part of the printout; nothing by default. A face
    // prints "basis" and its surface, a shell "closed " and "yes", "no" or
    // "unknown", a loft "axis" and its axis (nothing without one).
    virtual void print_impl(std::ostream& out, int indent) const;

    // The children's cached hashes folded into 0 in order (a null child
    // counts 0), cut to 32 bits.
    std::uint32_t hash_elements() const;
};

// Declared before any class derives from them, so that the attribute takes:
// it makes the instantiations exported whatever the template arguments.
extern template struct KORVANE_GEOMETRY_API collection_base<geom_item>;
extern template struct KORVANE_GEOMETRY_API collection_base<edge>;
extern template struct KORVANE_GEOMETRY_API collection_base<loop>;
extern template struct KORVANE_GEOMETRY_API collection_base<face>;
extern template struct KORVANE_GEOMETRY_API collection_base<shell>;

// A free group of geometry items.
struct KORVANE_GEOMETRY_API collection : collection_base<geom_item> {
    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// Edges in boundary order.
struct KORVANE_GEOMETRY_API loop : collection_base<edge> {
    // True: the outer boundary of its face; false: a hole; unset: not stated.
    std::optional<bool> external;
    // Unset: consumers decide from the geometry.
    std::optional<bool> closed;
    // The function item built from this loop by its upgrade, kept for reuse.
    // Not hashed.
    std::optional<std::shared_ptr<function_item>> cached_function_item;
    // One text tag per polygon vertex, matching loft profiles. Not hashed.
    std::optional<std::vector<std::string>> tags;

    // The derivative of order `derivative` at `u` in [0, number of edges]:
    // edge floor(u) (the last edge at u = number of edges) at the rest of u,
    // moved by the loop's placement; with orientation false the loop runs
    // backwards and odd derivatives change sign. Throws std::runtime_error
    // "Negative curve derivative", "Parameter outside of the loop" (no
    // edges, u outside the range or NaN), "Evaluation not implemented on
    // this geometry type" for a null edge, and what the edge throws.
    Eigen::Vector3d evaluate(int derivative, double u) const;

    // New points along every edge in order, a junction point closer than the
    // `precision` setting to the one before it kept once, the first point
    // repeated at the end of a loop flagged closed whose points do not
    // return to it, reversed for orientation false and moved by the loop's
    // placement (polygonisation.h). Throws what polygonising an edge throws,
    // and "Unsupported curve basis" for a null edge.
    std::vector<point3> to_polygon(const settings& s) const;

    // Every edge has no basis or a line basis (an empty loop included).
    bool is_polyhedron() const;
    // Gives every straight edge between two points (no basis) a line basis
    // from its start towards its end. The edges are shared: every holder
    // sees the change.
    void calculate_linear_edge_curves() const;
    // Removes every line basis, whoever set it.
    void remove_linear_edge_curves() const;
    // The mean of the edge ends given as points (a point without value
    // counts as the origin); NaN coordinates when there is none.
    std::shared_ptr<point3> centroid() const;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// Boundary loops on a surface `basis` (null: none).
struct KORVANE_GEOMETRY_API face : collection_base<loop> {
    std::shared_ptr<item> basis;

    void print_impl(std::ostream& out, int indent) const override;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

struct KORVANE_GEOMETRY_API shell : collection_base<face> {
    std::optional<bool> closed;

    // The mean of the point ends of every edge of every loop of every face;
    // NaN coordinates when there is none.
    std::shared_ptr<point3> centroid() const;

    // Structural tests (topology.h gives the details). None of them throws
    // or changes anything: a problem, null children included, answers
    // false. Coordinates are compared exactly unless a tolerance is given.
    //
    // Every face has no surface or a plane, and every edge no basis or a
    // line (a shell without faces included).
    bool is_polyhedral() const;
    // The edges, taken by their end points, form a closed two-manifold
    // oriented consistently: every edge is met exactly once in each
    // direction. False without faces, for a face without loops, a loop of
    // fewer than 3 edges, an edge whose ends are not finite points, or an
    // edge from a point to itself.
    bool is_manifold() const;
    // Every edge end lies within `tolerance` of the plane of the reference
    // loop: the outer (else first) loop of the face with the largest
    // bounding box. False for a tolerance that is negative or not finite,
    // and when that loop has no plane (fewer than 3 edges, collinear).
    bool is_coplanar(double tolerance) const;

    void print_impl(std::ostream& out, int indent) const override;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

struct KORVANE_GEOMETRY_API solid : collection_base<shell> {
    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

// Cross sections (the children) along the directrix `axis`, when the
// producer sets one.
struct KORVANE_GEOMETRY_API loft : collection_base<geom_item> {
    std::shared_ptr<item> axis;

    // Turning a loft into triangles (polyhedra.h gives the rules, the
    // failures and the thread safety). None of them changes this loft.
    //
    // A new loft whose sections correspond: every section has as many
    // boundaries, corresponding boundaries agree in their flags, and every
    // edge carries the segment count of its counterpart in the first section;
    // curved edges that differ between sections are replaced by straight
    // ones. Throws std::runtime_error naming the first mismatch.
    std::shared_ptr<loft> make_compatible_sections(const settings& s) const;
    // The axis is absent or straight and every section is a face or loop of
    // straight edges (a loft without sections is not polygonal).
    bool is_polygonal() const;
    // make_compatible_sections, then every boundary with curved edges, a
    // placement or a reversed orientation replaced by a loop of straight
    // edges in its section's coordinates.
    std::shared_ptr<loft> make_polygonal_sections(const settings& s) const;
    // The shell of triangles between corresponding boundaries of
    // consecutive polygonal sections, closed by a cap face at either end
    // when the sections are faces.
    std::shared_ptr<shell> to_polyhedron() const;

    void print_impl(std::ostream& out, int indent) const override;

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
