/*
 * A schema_definition orders the declarations it is given by their index in the schema and points
 * each one back at itself. It also sorts them into per-kind lists and fills every entity's
 * attribute cache, and only then binds itself in the process registry. The destructor unbinds the
 * schema and deletes every declaration, so the schema owns them. Name look-up binary-searches the
 * same index-ordered vector by upper-cased name, so it relies on index order matching upper-cased
 * name order.
 */
#include "korvane/parse/schema_definition.h"

#include <algorithm>
#include <stdexcept>

#include "korvane/parse/exception.h"
#include "korvane/parse/schema_registry.h"
#include "parse/model/live_schema_registry.h"
#include "parse/model/name_key.h"

namespace korvane {

schema_definition::schema_definition(const std::string& name,
                                     const std::vector<const declaration*>& declarations)
    : name_(name), declarations_(declarations) {
    // This one ordering serves both declaration_by_name overloads: the position look-up and the
    // binary search.
    std::sort(declarations_.begin(), declarations_.end(),
              [](const declaration* a, const declaration* b) {
                  return a->index_in_schema() < b->index_in_schema();
              });
    for (const declaration* decl : declarations_) {
        const_cast<declaration*>(decl)->schema_ = this;
        if (const auto* td = decl->as_type_declaration()) type_declarations_.push_back(td);
        if (const auto* st = decl->as_select_type()) select_types_.push_back(st);
        if (const auto* et = decl->as_enumeration_type()) enumeration_types_.push_back(et);
        if (const auto* en = decl->as_entity()) entities_.push_back(en);
    }
    // Filled now so that reads from several threads never race on the cache.
    for (const entity* ent : entities_) ent->all_attributes();
    // Binding comes last, so a registry reader never receives a schema whose lists and caches are
    // still being filled.
    schema_registry_instance().bind(*this);
}

schema_definition::~schema_definition() {
    // No registry answer may point at a destroyed schema. At unload the
    // registry may be gone already; then there is nothing to forget.
    if (schema_registry* registry = impl::live_schema_registry()) registry->forget(*this);
    for (const declaration* decl : declarations_) delete decl;
}

std::string& schema_definition::temp_string_() {
    // A per-thread scratch buffer builds the upper-cased key without sharing it across threads; a
    // key taken from it stays valid only until the next look-up on the same thread.
    thread_local std::string scratch;
    return scratch;
}

const declaration* schema_definition::declaration_by_name(const std::string& name) const {
    const std::string& key = impl::upper_name_key(name, temp_string_());
    auto it = std::lower_bound(
        declarations_.begin(), declarations_.end(), key,
        [](const declaration* decl, const std::string& k) { return decl->name_uc() < k; });
    if (it != declarations_.end() && (*it)->name_uc() == key) return *it;
    // A name that matches no declaration throws korvane::exception; the look-up never returns
    // null.
    throw exception("Entity with name '" + name + "' not found in schema '" + name_ + "'");
}

const declaration* schema_definition::declaration_by_name(std::size_t index) const {
    // at() throws std::out_of_range for any index at or beyond the number of declarations.
    return declarations_.at(index);
}

}  // namespace korvane
