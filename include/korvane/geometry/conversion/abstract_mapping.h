#pragma once

// The base class of every geometry mapping: a mapping turns the instances of
// one schema's models into taxonomy items and knows which representations to
// convert, which products use them, and where their placements, materials,
// layer sets, openings and parents are. Mappings are plugins, one per
// schema; the library creates them by the document's schema through the
// mapping registry (mapping_registry.h).

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/conversion_result.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/parse/instance.h"

namespace korvane {
class logger;
}

namespace korvane::geom {

// A host's choice of products: a product is converted only when every filter
// of the list returns true for it. Handed to the mapping unchanged.
using instance_filter = std::function<bool(const express::base& product)>;

// A mapping. A plugin derives from it and implements every operation; the
// base holds only the settings copy, the logger and the caching flag.
//
// The class crosses shared-library boundaries: its data layout and the order
// of its virtual operations are part of the plugin interface. Add nothing,
// remove nothing, reorder nothing.
//
// Ownership: a mapping belongs to whoever asked the registry for it (a
// converter owns one). The logger is not owned and must outlive the mapping;
// so must the document the mapping was made for. The mapping's plugin stays
// loaded while the registry entry that made it lives.
//
// Thread safety: one thread at a time per mapping. Workers of a concurrent
// conversion each get their own mapping.
class KORVANE_GEOMETRY_API abstract_mapping {
  public:
    // Copies the settings and keeps the logger; caching is on.
    abstract_mapping(const geom::settings& settings_value, korvane::logger& log);
    // Copies the settings, the logger pointer and the caching flag.
    abstract_mapping(const abstract_mapping& other);
    abstract_mapping& operator=(const abstract_mapping&) = delete;
    virtual ~abstract_mapping();

    // The item made of `instance` (a representation, a product, a placement,
    // a material, an opening), or null when the mapping makes none.
    virtual std::shared_ptr<taxonomy::item> map_instance(const express::base& instance) = 0;
    // Appends to `tasks` the representations to convert with the products
    // that use them, for the products that pass every filter.
    virtual void get_representation_tasks(const std::vector<instance_filter>& filters,
                                          std::vector<geometry_conversion_task>& tasks) = 0;
    // The parent of `instance` in the model's structure, or an empty handle.
    // The library passes true as the second argument; what it selects is the
    // mapping's choice.
    virtual express::base find_parent(const express::base& instance, bool flag) = 0;
    // Holds a place in the order of the operations; the library never calls
    // it.
    virtual void uncalled_operation() = 0;
    // The opening instances to subtract from `product`.
    virtual std::vector<express::base> find_openings(const express::base& product) = 0;
    // Called once by the registry right after the mapping was made: may
    // change the mapping's own settings, which then become those of the
    // whole conversion.
    virtual void initialize_settings() = 0;
    // Fills `layers` and `id` with the layer set of `instance`; false when it
    // has none.
    virtual bool find_layerset(const express::base& instance, layerset_information& layers,
                               int& id) = 0;
    // Appends the pairs of instances folded with `product`; false when there
    // are none.
    virtual bool find_folded_layerset_elements(
        const express::base& product,
        std::vector<std::pair<express::base, express::base>>& pairs) = 0;
    // Where to look for a material when `product` has none itself, or an
    // empty handle.
    virtual express::base find_material_fallback(const express::base& product) = 0;
    // The material of `instance` (its item maps to a style), or an empty
    // handle.
    virtual express::base find_material(const express::base& instance) = 0;
    // The model's length unit: its factor to metres and its name.
    virtual double unit_magnitude() = 0;
    virtual const std::string& unit_name() = 0;
    // The representation of `instance` (of an opening), or an empty handle.
    virtual express::base find_representation(const express::base& instance) = 0;

    korvane::logger& logger() const { return *logger_; }
    // Whether the mapping may keep what it made for reuse. Cleared by a
    // concurrent iterator on its main converter's mapping; the library reads
    // it nowhere else.
    bool use_caching() const { return use_caching_; }
    bool& use_caching() { return use_caching_; }
    const geom::settings& settings() const { return settings_; }
    geom::settings& settings() { return settings_; }

  private:
    geom::settings settings_;
    korvane::logger* logger_;
    bool use_caching_ = true;
};

}  // namespace korvane::geom
