#pragma once

// Spatial trees: the interface that tree back-ends (plugins) implement to
// index the elements of a model for selection, ray and clash queries, and
// the two records they hand back. Back-ends are created by name through the
// tree registry (tree_registry.h).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/parse/instance.h"

namespace korvane {
class file;
}  // namespace korvane

namespace korvane::geom {

class element;
class iterator;

namespace taxonomy {
struct style;
}  // namespace taxonomy

// One hit of a ray query. The meaning of every number is the back-end's:
// the library only carries them. Default construction gives a null instance
// and zero numbers.
struct ray_intersection_result {
    double plugin_number_1 = 0;
    std::int32_t plugin_integer = 0;
    express::base instance;
    std::array<double, 3> plugin_triple_1{};
    std::array<double, 3> plugin_triple_2{};
    double plugin_number_2 = 0;
    double plugin_number_3 = 0;
};

// One clash between two instances. The meaning of the numbers is the
// back-end's: the library only carries them. Default construction gives
// null instances and zero numbers.
struct clash {
    std::int32_t plugin_integer = 0;
    express::base first_instance;
    express::base second_instance;
    double plugin_number = 0;
    std::array<double, 3> plugin_triple_1{};
    std::array<double, 3> plugin_triple_2{};
};

// A spatial index of the elements of a model, implemented by a back-end.
//
// Every operation but `backend_name` has a body of its own that throws
// korvane::exception "Tree backend '<backend_name>' does not support <op>"
// (the op texts are given below) and changes nothing; a back-end overrides
// the operations it offers. The meanings of the bool and double arguments
// and of the lists returned are the back-end's. The order of the virtual
// operations is part of the plugin interface.
//
// A back-end that overrides the virtual `add_file` hides the driver of the
// same name; it brings it back with `using tree::add_file;`.
//
// Thread safety: a tree is used by one thread at a time.
class KORVANE_GEOMETRY_API tree {
  public:
    using bounds = std::array<std::array<double, 3>, 2>;
    using point = std::array<double, 3>;
    using style_list = std::vector<std::shared_ptr<taxonomy::style>>;

    virtual ~tree();

    // The back-end's name.
    virtual std::string backend_name() const = 0;

    // "add_file()".
    virtual void add_file(korvane::file& document, const geom::settings& settings_value);
    // "add_element()". The element belongs to the caller and may be
    // destroyed as soon as this returns: a back-end copies what it keeps.
    virtual void add_element(element* e);
    // "select_box(bounds)".
    virtual std::vector<express::base> select_box(const bounds& box, bool flag) const;
    // "select_box(point)".
    virtual std::vector<express::base> select_box(const point& p) const;
    // "select_box(entity)".
    virtual std::vector<express::base> select_box(const express::base& instance, bool flag,
                                                  double value) const;
    // "select(point)".
    virtual std::vector<express::base> select(const point& p, double value) const;
    // "select(element)".
    virtual std::vector<express::base> select(const element* e, bool flag, double value) const;
    // "select(entity)".
    virtual std::vector<express::base> select(const express::base& instance, bool flag,
                                              double value) const;
    // "select_ray()".
    virtual std::vector<ray_intersection_result> select_ray(const point& origin,
                                                            const point& direction,
                                                            double value) const;
    // "clash_intersection_many()".
    virtual std::vector<clash> clash_intersection_many(const std::vector<express::base>& set_a,
                                                       const std::vector<express::base>& set_b,
                                                       double value, bool flag) const;
    // "clash_collision_many()".
    virtual std::vector<clash> clash_collision_many(const std::vector<express::base>& set_a,
                                                    const std::vector<express::base>& set_b,
                                                    bool flag) const;
    // "clash_clearance_many()".
    virtual std::vector<clash> clash_clearance_many(const std::vector<express::base>& set_a,
                                                    const std::vector<express::base>& set_b,
                                                    double value, bool flag) const;
    // "distances()".
    virtual const std::vector<double>& distances() const;
    // "protrusion_distances()".
    virtual const std::vector<double>& protrusion_distances() const;
    // "enable_face_styles(bool)".
    virtual void enable_face_styles(bool enabled);
    // "enable_face_styles()".
    virtual bool enable_face_styles() const;
    // "styles()".
    virtual const style_list& styles() const;

    // Feeds the tree from a geometry iterator (iterator.h): initialises it
    // and, when that gives true, passes every element of the walk to
    // `add_element`, destroying each one right after. An iterator whose
    // `initialize` gives false adds nothing. What the iterator or
    // `add_element` throws leaves unchanged, the element being destroyed.
    void add_file(iterator& it);

    // The bytes as lower-case hexadecimal text, two digits each ({0, 255,
    // 16} gives "00ff10"); despite its name, no Base64.
    std::string uint8_to_b64(const std::vector<unsigned char>& bytes) const;

    // Whether a triangle list (three vertex indices per triangle) is closed
    // and consistently oriented: every edge a triangle walks from u to v is
    // walked from v to u by another. An empty list is; a list whose length
    // is not a multiple of three is no triangle list and is not.
    static bool is_manifold(const std::vector<int>& indices);

  private:
    [[noreturn]] void unsupported(const char* operation) const;
};

}  // namespace korvane::geom
