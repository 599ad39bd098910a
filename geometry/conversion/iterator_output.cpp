// The elements of one task and their hand-out: create_element_,
// process_based_on_settings, get, get_native and get_object.

#include <deque>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "geometry/conversion/element_coordinates.h"
#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

// True only when an output kind is set and equals `kind`. With no `iterator_output` set, neither
// the native nor the serialised path is taken, so elements are triangulated.
bool is_output(const geom::settings& s, settings_detail::IteratorOutputOptions kind) {
    return s.iterator_output && *s.iterator_output == kind;
}

// Makes a product the current one of a logger and clears it again when the
// conversion ends, however it ends.
class product_scope {
  public:
    explicit product_scope(korvane::logger& log) : log_(log) {}
    product_scope(const product_scope&) = delete;
    product_scope& operator=(const product_scope&) = delete;
    // The logger's product is cleared only if `set` was called, so a scope that never named a
    // product leaves the logger as it found it.
    ~product_scope() {
        if (set_) log_.set_product(std::nullopt);
    }

    void set(const express::base& product) {
        log_.set_product(product);
        set_ = true;
    }

  private:
    korvane::logger& log_;
    bool set_ = false;
};

}  // namespace

// The settings come by value: each task converts with a copy of its own.
void iterator::create_element_(converter* task_converter,
                               geom::settings s,  // NOLINT(performance-unnecessary-value-param)
                               geometry_conversion_result* task) {
    // When the tasks were not mapped up front, `list_tasks` copied only the representation and
    // products. The mapping is then done here with the task's own converter. A representation that
    // maps to nothing ends the task with no elements.
    if (!iterator_settings_.no_parallel_mapping.value_or(false)) {
        abstract_mapping& mapping = *task_converter->mapping();
        task->item = mapping.map_instance(task->representation);
        if (!task->item) return;
        for (const express::base& product : task->products) {
            const auto placed =
                taxonomy::upgrade_or_throw<taxonomy::geom_item>(mapping.map_instance(product));
            task->product_placements.emplace_back(product, placed->matrix);
        }
    }
    // A task with no placements yields no elements, and `create_shape_model_for_next_entity` then
    // passes over it.
    if (task->product_placements.empty()) return;

    korvane::logger& log = task_converter->logger();
    const bool native_output = is_output(s, settings_detail::NATIVE);
    const bool serialised_output = is_output(s, settings_detail::SERIALIZED);
    product_scope current(log);
    impl::element_coordinates coordinates;
    // Keeps an element for the host beside the native element it was made
    // from (none with native output). An element whose coordinates are not
    // all finite is kept too, and reported.
    const auto keep = [&](const express::base& product, std::unique_ptr<native_element> native,
                          std::unique_ptr<element> made) {
        // Natives and elements are pushed in pairs, so index k of both vectors belongs to the same
        // product. `process_finished_rep` splices them side by side on that pairing; with native
        // output the native slot holds null.
        task->native_elements.push_back(std::move(native));
        task->elements.push_back(std::move(made));
        // A serialisation shows nothing of its coordinates: its source does.
        const element& seen =
            serialised_output ? *task->native_elements.back() : *task->elements.back();
        if (!coordinates.finite(seen)) {
            log.warning("GEO", 62, "Element geometry has non-finite coordinates.", product);
            error_flag_ = true;
        }
    };

    // The first product's conversion is reused by the others.
    const auto& [first_product, first_placement] = task->product_placements.front();
    current.set(first_product);
    std::unique_ptr<native_element> first =
        task_converter->create_brep_for_representation_and_product(task->item, first_product,
                                                                   first_placement);
    // Later products are built from the first one's conversion, so when it fails the whole task is
    // given up.
    if (!first) return;
    // Moving `first` into the task's vectors moves only the owning pointer, so `reused` stays
    // valid for the loop below.
    native_element* const reused = first.get();
    if (native_output) {
        keep(first_product, nullptr, std::move(first));
    } else {
        std::unique_ptr<element> made = process_based_on_settings(s, reused, log, nullptr);
        // Without the first product's element the task yields nothing.
        if (!made) return;
        keep(first_product, std::move(first), std::move(made));
    }
    // This is null unless the first element is a triangulation, as it is with serialised output.
    // With triangulated output, later products pass this element as `previous` and share its mesh
    // object instead of triangulating again.
    auto* const shared_mesh = dynamic_cast<triangulation_element*>(task->elements.front().get());

    // With three placements, index 0 was converted above and indices 1 and 2 reuse its conversion.
    // A product that fails is skipped and the others still run.
    for (std::size_t k = 1; k < task->product_placements.size(); ++k) {
        const auto& [product, placement] = task->product_placements[k];
        current.set(product);
        std::unique_ptr<native_element> native =
            task_converter->create_brep_for_processed_representation(product, placement, reused);
        if (!native) continue;
        if (native_output) {
            keep(product, nullptr, std::move(native));
            continue;
        }
        std::unique_ptr<element> made =
            process_based_on_settings(s, native.get(), log, shared_mesh);
        if (!made) continue;
        keep(product, std::move(native), std::move(made));
    }
}

std::unique_ptr<element> iterator::process_based_on_settings(geom::settings s,
                                                             native_element* native,
                                                             korvane::logger& log,
                                                             triangulation_element* previous) {
    // The serialisation is built from the native geometry. Any exception is logged and sets the
    // error flag, and null makes the caller drop that product.
    if (is_output(s, settings_detail::SERIALIZED)) {
        try {
            auto made = std::make_unique<serialized_element>(*native);
            made->geometry = std::make_shared<serialization>(*native->geometry);
            return made;
        } catch (...) {
            log.error("GEO", 54, "Getting a serialized element from model failed.");
            error_flag_ = true;
            return nullptr;
        }
    }
    // Native output never reaches this point in `create_element_`, since natives are kept directly
    // there; any kind other than serialised or triangulated throws here.
    if (s.iterator_output && *s.iterator_output != settings_detail::TRIANGULATED) {
        throw std::runtime_error("native iterator output must be moved directly");
    }
    try {
        // Given a previous element, the new element holds the same triangulation object, so every
        // product of a task after the first shares one mesh.
        std::shared_ptr<triangulation> mesh =
            previous ? previous->geometry : std::make_shared<triangulation>(*native->geometry);
        return std::make_unique<triangulation_element>(*native, std::move(mesh));
    } catch (...) {
        log.error("GEO", 55, "Getting a triangulation element from model failed.");
        error_flag_ = true;
        return nullptr;
    }
}

std::unique_ptr<element> iterator::get() {
    validate_iterator_state();
    std::unique_ptr<element> taken;
    {
        const std::lock_guard<std::mutex> lock(list_mutex_);
        // The element is moved out of the current node under the list lock, leaving null there. A
        // second `get` at the same position therefore throws, until `next` moves on.
        taken = std::move(*current_element_);
    }
    if (!taken) throw std::runtime_error("current element has already been retrieved");
    // Here `parents_storage` owns the ancestors and `parents` holds raw pointers into it, in the
    // same outermost-first order.
    if (iterator_settings_.element_hierarchy.value_or(false) && taken->parent_id != -1) {
        taken->parents_storage = parent_chain(*taken);
        taken->parents.clear();
        for (const auto& parent : taken->parents_storage) taken->parents.push_back(parent.get());
    }
    return taken;
}

// Ancestors are pushed to the front, so the outermost comes first. Example: child 10 has parent 5,
// 5 has parent 2, and 2 has parent 1, which is an IfcProject. The chain starts as [5], then
// becomes [2, 5], then stops at 1, giving [2, 5]. The direct parent is not checked against
// IfcProject.
std::vector<std::shared_ptr<element>> iterator::parent_chain(const element& child) {
    std::deque<std::shared_ptr<element>> chain;
    std::shared_ptr<element> current;
    try {
        current = get_object(child.parent_id);
    } catch (const std::exception& e) {
        main_logger_.error("GEO", 56, e);
        return {};
    }
    // A failure to build the direct parent gives an empty chain, while a failure further up keeps
    // what was built so far.
    chain.push_front(current);
    // A model whose parents form a cycle ends the chain where it closes.
    std::set<int> met = {child.id, child.parent_id};
    // `met` holds every id seen, the child's included, so a repeated parent id ends the walk
    // instead of looping.
    while (current->parent_id != -1 && met.insert(current->parent_id).second) {
        const express::base parent = model_->instance_by_id(current->parent_id);
        // The project is left out.
        if (parent.declaration().name() == "IfcProject") break;
        try {
            current = get_object(current->parent_id);
        } catch (const std::exception& e) {
            main_logger_.error("GEO", 57, e);
            break;
        }
        chain.push_front(current);
    }
    return {chain.begin(), chain.end()};
}

std::unique_ptr<native_element> iterator::get_native() {
    validate_iterator_state();
    // With native output the native element sits in the element list and its native slot is null,
    // so this call is refused outright.
    if (is_output(iterator_settings_, settings_detail::NATIVE)) {
        throw std::runtime_error("native output is returned by get(); use get() instead");
    }
    std::unique_ptr<native_element> taken;
    {
        const std::lock_guard<std::mutex> lock(list_mutex_);
        taken = std::move(*current_native_);
    }
    if (!taken) throw std::runtime_error("current native element has already been retrieved");
    return taken;
}

// A failing step is logged and an element is still returned with whatever was filled in before the
// failure. Type, GlobalId and Name stay empty, the parent stays -1 and the placement stays null.
std::unique_ptr<element> iterator::get_object(int id) {
    express::base instance;
    std::string type;
    std::string guid;
    std::string name;
    int parent_id = -1;
    std::shared_ptr<taxonomy::matrix4> placement;
    try {
        abstract_mapping& mapping = *main_converter_->mapping();
        instance = model_->instance_by_id(id);
        type = instance.declaration().name();
        if (instance.declaration().is("IfcRoot")) {
            const express::entity root = instance.as<express::entity>();
            // An unset GlobalId reads as the empty text, as for the elements
            // the converter makes.
            guid = root.get_value<std::string>("GlobalId", "");
            name = root.get_value<std::string>("Name", "");
        }
        const express::base parent = mapping.find_parent(instance, true);
        if (parent) parent_id = static_cast<int>(parent.id());
        // A plain cast rather than `upgrade_or_throw` is used here, so an instance that does not
        // map to a placed item leaves the placement null instead of throwing.
        const auto placed =
            std::dynamic_pointer_cast<taxonomy::geom_item>(mapping.map_instance(instance));
        if (placed) placement = placed->matrix;
    } catch (const std::exception& e) {
        main_logger_.error("GEO", 58, e);
    } catch (...) {
        main_logger_.error("GEO", 59, "Unknown error returning product");
    }
    return std::make_unique<element>(iterator_settings_, id, parent_id, name, type, guid, "",
                                     placement, instance.as<express::entity>());
}

}  // namespace korvane::geom
