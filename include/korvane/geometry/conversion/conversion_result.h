#pragma once

// What a kernel plugin makes of a taxonomy item: shapes of its own geometry
// library behind `conversion_result_shape`, each paired with the placement,
// style and item id it belongs to in a `conversion_result`. Also the two
// records that travel between mapping, converter and kernel plugins, and the
// placement product they share.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/geometry/conversion/opaque_number.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/parse/instance.h"

namespace korvane {
class logger;
}

namespace korvane::geom {

class triangulation;

// One shape of a kernel. The library never sees inside it; kernels implement
// every operation. The order of the virtual operations is part of the plugin
// interface: the library calls the ten documented ones, the others are
// declared so that the order holds and are for kernels to use among
// themselves (a kernel that has no use for one may throw
// korvane::not_supported_error from it).
//
// Ownership: every shape returned as a raw pointer is new and belongs to the
// caller, who destroys it through the virtual destructor. No operation takes
// over a shape it is given, and none but `to_compound` takes over the shape
// it is called on.
//
// Thread safety: every operation is const. Whether two threads may call the
// operations of one shape at once is the kernel's matter; the library's
// representations are safe to read from several threads when it is.
class KORVANE_GEOMETRY_API conversion_result_shape {
  public:
    conversion_result_shape() = default;
    conversion_result_shape(const conversion_result_shape&) = default;
    conversion_result_shape& operator=(const conversion_result_shape&) = default;

    // Names the kernel that made the shape; a kernel accepts a shape whose
    // backend id equals its own, byte for byte.
    virtual std::string_view backend_id() const = 0;
    // Adds the shape, moved by `placement`, to `target` through its builders,
    // with the given item id and material index.
    virtual void triangulate_into(settings settings_value, const taxonomy::matrix4& placement,
                                  triangulation* target, int item_id, int material_index,
                                  logger& log) const = 0;
    // Writes the shape, moved by `placement`, as the kernel's text.
    virtual void serialize(const taxonomy::matrix4& placement, std::string& output) const = 0;
    // The number of vertices of the shape's boundary.
    virtual int num_vertices() const = 0;
    virtual bool is_closed() const = 0;
    virtual int num_edges() const = 0;
    virtual int num_faces() const = 0;
    // Every edge bounds exactly two faces.
    virtual bool is_manifold() const = 0;
    virtual void bounding_box(opaque_coordinate<3>& lower, opaque_coordinate<3>& upper) const = 0;
    virtual opaque_coordinate<3> centroid() const = 0;
    virtual std::vector<opaque_coordinate<3>> vertices() const = 0;
    // The total length of the shape's edges.
    virtual opaque_number length() const = 0;
    virtual opaque_number area() const = 0;
    virtual opaque_number volume() const = 0;
    virtual opaque_number distance_to(const conversion_result_shape* other) const = 0;
    virtual bool contains(const opaque_coordinate<3>& point) const = 0;
    // The part of the shape below the plane (a, b, c, d): a x + b y + c z + d <= 0.
    virtual conversion_result_shape* clipped(const opaque_coordinate<4>& plane) const = 0;
    virtual conversion_result_shape* moved(const opaque_coordinate<3>& offset) const = 0;
    virtual bool is_valid() const = 0;
    virtual int num_solids() const = 0;
    virtual conversion_result_shape* solid(int index) const = 0;
    // A new compound holding the shape; later shapes join it with `combine`.
    // Takes over the shape it is called on, also when it throws: the kernel
    // keeps it inside the compound or deletes it, and the caller neither
    // deletes nor uses it again (native::as_compound calls it on a moved
    // copy of its own).
    virtual conversion_result_shape* to_compound() const = 0;
    virtual conversion_result_shape* subtract(const conversion_result_shape* other) const = 0;
    virtual conversion_result_shape* intersect(const conversion_result_shape* other) const = 0;
    virtual conversion_result_shape* unite(const conversion_result_shape* other) const = 0;
    virtual conversion_result_shape* offset(double distance) const = 0;
    virtual conversion_result_shape* convex_hull() const = 0;
    virtual conversion_result_shape* reversed() const = 0;
    // A new compound of this compound and `other`.
    virtual conversion_result_shape* combine(conversion_result_shape* other) const = 0;
    virtual conversion_result_shape* scaled(double factor) const = 0;
    virtual conversion_result_shape* simplified(double tolerance) const = 0;
    // A new shape: this one moved by `placement` (null: the identity).
    virtual conversion_result_shape* transformed(
        std::shared_ptr<taxonomy::matrix4> placement) const = 0;
    // The areas of the shape, moved by `placement`, projected along the x, y
    // and z axes (onto the yz, xz and xy planes), within `deflection`.
    virtual void projected_area(double deflection,
                                const std::shared_ptr<taxonomy::matrix4>& placement, double& a,
                                double& b, double& c) const = 0;
    virtual ~conversion_result_shape();

    // The shape alone as a new triangulation (the caller owns it): item id
    // -1, material index -1, an identity placement, no rebasing.
    triangulation* triangulate(const settings& settings_value, logger& log) const;
};

// The placement product left x right (right acts first on a point) as a new
// matrix4; neither argument changes. A null placement counts as the
// identity.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::matrix4> compose_placements(
    const std::shared_ptr<taxonomy::matrix4>& left,
    const std::shared_ptr<taxonomy::matrix4>& right);

// One shape with the id of the model instance it was made from, its placement
// (never null after construction: a null one becomes a new identity) and its
// style (may be null). Placements and styles are shared and never changed
// through the result. Copies share all three; a moved-from result holds null
// pointers.
//
// Thread safety: a value; copies may go to other threads. `append`,
// `prepend`, `setStyle` and assignment must not run while another thread
// reads the same result.
class KORVANE_GEOMETRY_API conversion_result {
  public:
    // Each constructor adopts `shape` at once; should building the result
    // fail, the shape is destroyed before the error leaves.
    conversion_result(int item_id, std::shared_ptr<taxonomy::matrix4> placement,
                      conversion_result_shape* shape, std::shared_ptr<taxonomy::style> style);
    conversion_result(int item_id, std::shared_ptr<taxonomy::matrix4> placement,
                      conversion_result_shape* shape);
    conversion_result(int item_id, conversion_result_shape* shape,
                      std::shared_ptr<taxonomy::style> style);
    conversion_result(int item_id, conversion_result_shape* shape);
    conversion_result(const conversion_result&) = default;
    conversion_result(conversion_result&&) = default;
    conversion_result& operator=(const conversion_result&) = default;
    conversion_result& operator=(conversion_result&&) = default;
    ~conversion_result();

    int ItemId() const { return item_id_; }
    std::shared_ptr<taxonomy::matrix4> placement() const { return placement_; }
    std::shared_ptr<conversion_result_shape> shape() const { return shape_; }
    bool hasStyle() const { return static_cast<bool>(style_); }
    // Throws std::logic_error "conversion_result has no style" when
    // `hasStyle` is false.
    const taxonomy::style& style() const;
    std::shared_ptr<taxonomy::style> style_ptr() const { return style_; }
    void setStyle(std::shared_ptr<taxonomy::style> style) { style_ = std::move(style); }

    // A new shape (the caller owns it): the shape moved by the placement,
    // whose rotation and translation are first scaled by `scale` unless it is
    // exactly 1. The result's own placement does not change.
    conversion_result_shape* apply_transform(double scale) const;
    // The placement becomes placement x other (other acts first).
    void append(std::shared_ptr<taxonomy::matrix4> other);
    // The placement becomes other x placement.
    void prepend(std::shared_ptr<taxonomy::matrix4> other);

  private:
    conversion_result(std::shared_ptr<conversion_result_shape> shape, int item_id,
                      std::shared_ptr<taxonomy::matrix4> placement,
                      std::shared_ptr<taxonomy::style> style);

    int item_id_;
    std::shared_ptr<taxonomy::matrix4> placement_;
    std::shared_ptr<conversion_result_shape> shape_;
    std::shared_ptr<taxonomy::style> style_;
};

// Layer-set data a mapping plugin fills and a kernel plugin reads; the
// library only carries it. The meaning of the three lists is agreed between
// those plugins. Copies share the items and copy the styles.
struct KORVANE_GEOMETRY_API layerset_information {
    std::vector<double> values;
    std::vector<std::shared_ptr<taxonomy::item>> items;
    std::vector<taxonomy::style> styles;
};

// One unit of work that a mapping produces for the iterator: a
// representation instance and the products that use it.
struct KORVANE_GEOMETRY_API geometry_conversion_task {
    // Set by the mapping; -1 until then.
    int index = -1;
    express::base representation;
    std::vector<express::base> products;
};

}  // namespace korvane::geom
