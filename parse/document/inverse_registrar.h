#pragma once

// The inverse upkeep of one attribute change: the instance whose attribute
// changes (its id and entity) and its document, through whose storage each
// reference an old value held is unregistered and each one a new value holds
// registered. Each call goes to the storage: in memory the inverse index
// (registration records nothing while the storage does not keep inverses),
// in a database the inverse lists.
//
// Only references the storage records as inverses are registered
// (instance_storage::is_inverse_target): references to entity instances,
// and in memory only those to instances the id map holds under their ids.
// A reference to an instance of a defined type, or to an entity record
// written inline as a typed value, is skipped both ways, as no index ever
// holds one. An old reference whose
// instance is gone is skipped too: removing an instance already dropped
// every record that referred to it.
//
// Stateless beyond what it holds; runs on the document's thread. A document
// without storage fails with "Storage not initialized".

#include <cstddef>
#include <vector>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/instance.h"

namespace korvane {
class entity;
class file;
}  // namespace korvane

namespace korvane::impl {

class inverse_registrar {
  public:
    inverse_registrar(file& document, unsigned id, const entity& referencing) noexcept
        : document_(&document), id_(id), referencing_(&referencing) {}

    // Registers that this instance refers to `referenced` through the
    // attribute at `index`.
    void operator()(const express::base& referenced, std::size_t index) const;
    // Removes one such record.
    void unregister(const express::base& referenced, std::size_t index) const;

    // The same for each handle of a list, in order.
    void register_each(const std::vector<express::base>& instances, std::size_t index) const;
    void unregister_each(const std::vector<express::base>& instances, std::size_t index) const;

    // Every instance a value holds: its instance, every instance of its
    // list, or of every inner list, in order.
    void register_value(const express::base& instance, std::size_t index) const;
    void register_value(const std::vector<express::base>& instances, std::size_t index) const;
    void register_value(const std::vector<std::vector<express::base>>& lists,
                        std::size_t index) const;
    // By the value's stored kind `kind`, read before: the instances of a
    // reference, a list or a list of lists of references; any other kind
    // holds none.
    void unregister_value(const attribute_value& value, argument_type kind,
                          std::size_t index) const;

  private:
    file* document_;
    unsigned id_;
    const entity* referencing_;
};

// Whether a value of this kind holds references: an instance, a list of
// instances or a list of lists of instances.
bool holds_references(argument_type kind);

}  // namespace korvane::impl
