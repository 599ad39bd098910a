/*
 * Implements the map_instance machinery that the test mappings share. A call first looks in this
 * mapping's cache, then guards the nesting depth around the subclass's map_entity, then tags the
 * result with its instance and stores it. placement, representation_item and product_item all
 * recurse through map_instance, so they share one cache and one depth counter. append_tasks turns
 * tasks keyed by representation id into a numbered list.
 */
#include "tests/geometry/plugins/mapping/caching_mapping.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tests/geometry/plugins/mapping/instance_access.h"

namespace korvane::test {

namespace tx = geom::taxonomy;

namespace {

// Deep enough for any model of ours; a cycle of references gets there.
constexpr int max_depth = 64;

// Counts the nesting of map_instance calls; a cycle of references ends in an
// error instead of overflowing the stack.
class nesting {
  public:
    // The count is raised first and undone before throwing, because a destructor never runs for an
    // object whose constructor threw. With max_depth 64, the 65th nested call throws and depth_
    // goes back to 64.
    nesting(int& depth, const std::string& who) : depth_(depth) {
        if (++depth_ > max_depth) {
            --depth_;
            throw std::runtime_error(who + ": references nest deeper than " +
                                     std::to_string(max_depth) + " levels");
        }
    }
    // Copies are deleted so that exactly one destructor undoes each increment.
    nesting(const nesting&) = delete;
    nesting& operator=(const nesting&) = delete;
    ~nesting() { --depth_; }

  private:
    int& depth_;
};

}  // namespace

caching_mapping::caching_mapping(const geom::settings& settings_value, korvane::logger& log,
                                 std::string who)
    : abstract_mapping(settings_value, log), who_(std::move(who)) {}

std::shared_ptr<tx::item> caching_mapping::map_instance(const express::base& instance) {
    if (!instance) return nullptr;
    if (use_caching()) {
        // The cache is checked before the depth guard, so a cache hit costs no nesting level.
        const auto cached = cache_.find(instance);
        if (cached != cache_.end()) return cached->second;
    }
    // The guard lives until this call returns, so each map_instance that map_entity makes inside
    // adds one level.
    const nesting level(depth_, who_);
    std::shared_ptr<tx::item> item = map_entity(instance.as<express::entity>());
    // Tagging happens before caching, so a later cache hit returns the item already carrying its
    // instance.
    if (item) item->instance = instance;
    // A null result is cached as well, so an instance that maps to nothing is not mapped again.
    if (use_caching()) cache_.emplace(instance, item);
    return item;
}

std::shared_ptr<tx::matrix4> caching_mapping::placement(const express::base& instance) {
    return std::dynamic_pointer_cast<tx::matrix4>(map_instance(instance));
}

std::shared_ptr<tx::collection> caching_mapping::representation_item(
    const express::entity& representation) {
    auto items = std::make_shared<tx::collection>();
    for (const express::base& part :
         representation.get_value<std::vector<express::base>>("Items")) {
        // Parts that map to null, or to something that fails the cast to geom_item, are dropped
        // without a message.
        if (auto child = std::dynamic_pointer_cast<tx::geom_item>(map_instance(part))) {
            items->children.push_back(std::move(child));
        }
    }
    return items;
}

std::shared_ptr<tx::collection> caching_mapping::product_item(const express::entity& product) {
    auto item = std::make_shared<tx::collection>();
    item->matrix = placement(reference(product, "ObjectPlacement"));
    if (!item->matrix) item->matrix = std::make_shared<tx::matrix4>();
    return item;
}

void caching_mapping::append_tasks(
    std::map<unsigned, geom::geometry_conversion_task>& by_representation,
    std::vector<geom::geometry_conversion_task>& tasks) {
    for (auto& numbered : by_representation) {
        geom::geometry_conversion_task& task = numbered.second;
        // Sorting by id makes the product order independent of the order in which products were
        // collected.
        std::sort(task.products.begin(), task.products.end(),
                  [](const express::base& a, const express::base& b) { return a.id() < b.id(); });
        // The index comes from the count of tasks already present, so appending continues the
        // numbering. With 3 tasks present, the first new task gets index 3.
        task.index = static_cast<int>(tasks.size());
        // Each task is moved out of by_representation, so the map's tasks should not be used after
        // the call.
        tasks.push_back(std::move(task));
    }
}

}  // namespace korvane::test
