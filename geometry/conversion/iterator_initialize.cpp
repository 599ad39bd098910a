// initialize: listing the tasks, mapping them up front, merging those that
// share a shape, and converting up to the first element (on the caller's
// thread, or by starting the background processing).

#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

#include "geometry/taxonomy/placement_value.h"
#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

bool is_set(const boost::optional<bool>& flag) { return flag.value_or(false); }

// The products of tasks that share one shape, in the order the shapes were
// first met (an order as good as any other, and the same on every run).
class shared_shapes {
  public:
    void add(const std::shared_ptr<taxonomy::item>& shape,
             geometry_conversion_result::product_placement pair) {
        const auto found = position_.emplace(shape.get(), entries_.size());
        if (found.second) entries_.push_back({shape, {}});
        entries_[found.first->second].second.push_back(std::move(pair));
    }

    std::size_t size() const { return entries_.size(); }

    std::vector<geometry_conversion_result> tasks() {
        std::vector<geometry_conversion_result> merged(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            merged[i].index = static_cast<int>(i);
            merged[i].item = std::move(entries_[i].first);
            merged[i].product_placements = std::move(entries_[i].second);
        }
        return merged;
    }

  private:
    using entry = std::pair<std::shared_ptr<taxonomy::item>,
                            std::vector<geometry_conversion_result::product_placement>>;
    std::unordered_map<const taxonomy::item*, std::size_t> position_;
    std::vector<entry> entries_;
};

}  // namespace

bool iterator::initialize() {
    if (initialized_) return init_result_;
    const bool deferred = is_set(iterator_settings_.defer_processing_first_element);
    time_points_[0] = std::chrono::steady_clock::now();
    // A call that failed part way leaves the iterator uninitialised; what it
    // listed is not listed twice.
    tasks_.clear();

    list_tasks();
    const bool mapped_up_front = is_set(iterator_settings_.no_parallel_mapping);
    if (mapped_up_front) {
        if (is_set(iterator_settings_.permissive_shape_reuse)) merge_shared_shapes();
        remove_offset_();
    }
    // The mapping's item cache gives one object per instance, and merging
    // finds shared shapes by object: it stays on for the mapping up front
    // and the merging, so that any thread count merges the same tasks. Once
    // workers convert the tasks' items, what the host asks of its mapping
    // (get_object, rough bounds) is made afresh rather than handed out from
    // the objects the workers read.
    if (num_threads_ != 1) main_converter_->mapping()->use_caching() = false;

    const std::size_t products = count_products();
    time_points_[2] = std::chrono::steady_clock::now();
    main_logger_.notice("SYS", 27,
                        "Created " + std::to_string(tasks_.size()) + " tasks for " +
                            std::to_string(products) + " products");
    if (tasks_.empty()) {
        main_logger_.warning("GEO", 51, "No representations encountered, aborting");
        init_result_ = false;
        initialized_ = true;
        return false;
    }
    if (deferred) {
        init_result_ = true;
        initialized_ = true;
        return true;
    }

    next_task_ = 0;
    if (num_threads_ == 1) {
        create();
        // Whether an element arrived, rather than whether the handle is set:
        // a task's item need not carry an instance.
        init_result_ = has_elements_;
    } else {
        init_result_ = start_background_processing();
    }
    initialized_ = true;
    return init_result_;
}

void iterator::list_tasks() {
    std::vector<geometry_conversion_task> listed;
    try {
        main_converter_->mapping()->get_representation_tasks(filter_list_, listed);
    } catch (const std::exception& e) {
        main_logger_.error("GEO", 50, e);
    }
    time_points_[1] = std::chrono::steady_clock::now();
    if (is_set(iterator_settings_.no_parallel_mapping)) {
        map_tasks_up_front(listed);
        return;
    }
    tasks_.reserve(listed.size());
    for (geometry_conversion_task& listed_task : listed) {
        geometry_conversion_result task;
        task.index = listed_task.index;
        task.representation = listed_task.representation;
        task.products = std::move(listed_task.products);
        tasks_.push_back(std::move(task));
    }
}

void iterator::map_tasks_up_front(std::vector<geometry_conversion_task>& listed) {
    abstract_mapping& mapping = *main_converter_->mapping();
    for (const geometry_conversion_task& listed_task : listed) {
        geometry_conversion_result task;
        task.index = listed_task.index;
        // A representation the mapping makes nothing of is dropped silently.
        task.item = mapping.map_instance(listed_task.representation);
        if (!task.item) continue;
        for (const express::base& product : listed_task.products) {
            const auto placed =
                taxonomy::upgrade_or_throw<taxonomy::geom_item>(mapping.map_instance(product));
            task.product_placements.emplace_back(product, placed->matrix);
        }
        tasks_.push_back(std::move(task));
    }
}

void iterator::merge_shared_shapes() {
    shared_shapes shapes;
    for (const geometry_conversion_result& task : tasks_) {
        // Collections of one child only pass their placement on: the shape
        // is the first item below them that is something else.
        Eigen::Matrix4d passed = Eigen::Matrix4d::Identity();
        std::shared_ptr<taxonomy::item> shape = task.item;
        for (auto wrapper = std::dynamic_pointer_cast<taxonomy::collection>(shape);
             wrapper && wrapper->children.size() == 1;
             wrapper = std::dynamic_pointer_cast<taxonomy::collection>(shape)) {
            passed = passed * placement_value(wrapper->matrix);
            shape = wrapper->children.front();
        }
        for (const auto& pair : task.product_placements) {
            shapes.add(shape, {pair.first, std::make_shared<taxonomy::matrix4>(
                                               placement_value(pair.second) * passed)});
        }
    }
    if (shapes.size() >= tasks_.size()) return;
    const std::size_t before = tasks_.size();
    tasks_ = shapes.tasks();
    main_logger_.notice("SYS", 26,
                        "Merged " + std::to_string(before) + " tasks into " +
                            std::to_string(tasks_.size()) + " tasks due to permissive shape reuse");
}

std::size_t iterator::count_products() const {
    const bool mapped = is_set(iterator_settings_.no_parallel_mapping);
    std::size_t count = 0;
    for (const geometry_conversion_result& task : tasks_) {
        count += mapped ? task.product_placements.size() : task.products.size();
    }
    return count;
}

}  // namespace korvane::geom
