#pragma once

// The back-end of the test tree plugins (tree_plugin.cpp): one axis-aligned
// box per product, the box of the placed vertices of its triangulated
// elements. Built into each plugin, so that the tree is made and used on
// the plugin's side of the library boundary.
//
// It offers adding elements and selecting by box or point; the other
// operations are the base class's. Selections list products in id order,
// each once.

#include <map>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/tree.h"

namespace korvane::test {

class box_tree : public geom::tree {
  public:
    explicit box_tree(std::string name);

    std::string backend_name() const override;

    // Grows the box of the element's product by the element's placed
    // vertices. Throws std::invalid_argument "<name> indexes triangulated
    // elements only" for any other element, and for a null one.
    void add_element(geom::element* e) override;

    // With `within` false, the products whose box meets `box`; with it true,
    // those whose box lies inside `box`.
    std::vector<express::base> select_box(const bounds& box, bool within) const override;
    // The products whose box holds the point.
    std::vector<express::base> select_box(const point& p) const override;
    using geom::tree::select_box;

  private:
    struct product_box {
        express::base product;
        bounds box;
    };

    template <class Keep>
    std::vector<express::base> select_(Keep keep) const;

    std::string name_;
    // By product id: the selections' order.
    std::map<int, product_box> boxes_;
};

}  // namespace korvane::test
