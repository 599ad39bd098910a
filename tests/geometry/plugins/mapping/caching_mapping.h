#pragma once

// What the test mappings (test_mapping.h, ifc4_mapping.h) share: map_instance
// with its cache and its guard against references that nest without end,
// over each mapping's own map_entity, and the numbering of tasks grouped by
// representation.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::test {

class caching_mapping : public geom::abstract_mapping {
  public:
    // `who` names the mapping in its messages.
    caching_mapping(const geom::settings& settings_value, korvane::logger& log, std::string who);

    // The item map_entity makes of the instance, carrying the instance; null
    // for an empty handle. With `use_caching` each instance is mapped once
    // and later calls get the same object. References nested deeper than 64
    // levels (a cycle) throw std::runtime_error "<who>: references nest
    // deeper than 64 levels".
    std::shared_ptr<geom::taxonomy::item> map_instance(const express::base& instance) final;

  protected:
    // The mapping proper: the item of one instance, or null.
    virtual std::shared_ptr<geom::taxonomy::item> map_entity(const express::entity& instance) = 0;
    // The placement the instance maps to; null when it maps to something else.
    std::shared_ptr<geom::taxonomy::matrix4> placement(const express::base& instance);
    // What both schemas' shape representations and products map to, by the
    // attribute names they share: a collection of the items of a
    // representation's Items (items mapped to nothing, or to no geometry
    // item, left out); an empty collection placed at a product's
    // ObjectPlacement (an identity matrix4 without).
    std::shared_ptr<geom::taxonomy::collection> representation_item(
        const express::entity& representation);
    std::shared_ptr<geom::taxonomy::collection> product_item(const express::entity& product);
    // Appends the tasks keyed by representation id in id order, each with its
    // products in id order and numbered by its position in `tasks`.
    static void append_tasks(std::map<unsigned, geom::geometry_conversion_task>& by_representation,
                             std::vector<geom::geometry_conversion_task>& tasks);

  private:
    std::string who_;
    std::map<express::base, std::shared_ptr<geom::taxonomy::item>> cache_;
    int depth_ = 0;
};

}  // namespace korvane::test
