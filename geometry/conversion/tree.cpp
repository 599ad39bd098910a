/*
 * Gives the tree base class its default behaviour. Every query, clash and style operation throws a
 * korvane::exception naming the back-end and the operation, so a back-end overrides only what it
 * supports. add_file(iterator) is the one concrete path: it walks the iterator's elements and
 * hands each one to add_element. Unless a back-end overrides add_element, that path throws too.
 */
#include "korvane/geometry/conversion/tree.h"

#include <memory>

#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/parse/exception.h"

namespace korvane::geom {

tree::~tree() = default;

// The message reads "Tree backend '<name>' does not support select_ray()", with backend_name()
// supplying the name.
void tree::unsupported(const char* operation) const {
    throw korvane::exception("Tree backend '" + backend_name() + "' does not support " + operation);
}

void tree::add_file(korvane::file&, const geom::settings&) { unsupported("add_file()"); }

void tree::add_element(element*) { unsupported("add_element()"); }

// unsupported always throws, so none of these bodies reaches its end needing a return value.
std::vector<express::base> tree::select_box(const bounds&, bool) const {
    unsupported("select_box(bounds)");
}

std::vector<express::base> tree::select_box(const point&) const {
    unsupported("select_box(point)");
}

std::vector<express::base> tree::select_box(const express::base&, bool, double) const {
    unsupported("select_box(entity)");
}

std::vector<express::base> tree::select(const point&, double) const {
    unsupported("select(point)");
}

std::vector<express::base> tree::select(const element*, bool, double) const {
    unsupported("select(element)");
}

std::vector<express::base> tree::select(const express::base&, bool, double) const {
    unsupported("select(entity)");
}

std::vector<ray_intersection_result> tree::select_ray(const point&, const point&, double) const {
    unsupported("select_ray()");
}

std::vector<clash> tree::clash_intersection_many(const std::vector<express::base>&,
                                                 const std::vector<express::base>&, double,
                                                 bool) const {
    unsupported("clash_intersection_many()");
}

std::vector<clash> tree::clash_collision_many(const std::vector<express::base>&,
                                              const std::vector<express::base>&, bool) const {
    unsupported("clash_collision_many()");
}

std::vector<clash> tree::clash_clearance_many(const std::vector<express::base>&,
                                              const std::vector<express::base>&, double,
                                              bool) const {
    unsupported("clash_clearance_many()");
}

// Throws before any reference is formed.
const std::vector<double>& tree::distances() const { unsupported("distances()"); }

const std::vector<double>& tree::protrusion_distances() const {
    unsupported("protrusion_distances()");
}

void tree::enable_face_styles(bool) { unsupported("enable_face_styles(bool)"); }

bool tree::enable_face_styles() const { unsupported("enable_face_styles()"); }

const tree::style_list& tree::styles() const { unsupported("styles()"); }

void tree::add_file(iterator& it) {
    // An iterator that fails to initialise adds nothing and raises nothing.
    if (!it.initialize()) return;
    // The do-while adds the element that initialize positioned on before asking next for another;
    // next returning false ends the walk.
    do {
        // Destroyed when this step ends, whether add_element returns or
        // throws: the tree keeps copies of what it needs.
        const std::unique_ptr<element> current = it.get();
        add_element(current.get());
    } while (it.next());
}

}  // namespace korvane::geom
