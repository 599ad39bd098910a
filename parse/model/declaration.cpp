/*
 * Schema declarations and their type tests. Each declaration keeps its name and an upper-cased
 * copy. A test by name climbs the supertype chain comparing upper-cased keys, so it ignores case;
 * a test against a declaration also accepts any member of a select target. Both tests end by
 * following a defined type to the named type it stands for. Enumeration types map between item
 * positions and item text, and throw korvane::exception when either is unknown.
 */
#include "korvane/parse/declaration.h"

#include <boost/lexical_cast.hpp>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/parameter_type.h"
#include "parse/model/name_key.h"

namespace korvane {

declaration::declaration(const std::string& name, int index_in_schema)
    : name_(name), name_uc_(impl::to_upper_name(name)), index_in_schema_(index_in_schema) {}

declaration::~declaration() = default;

// One buffer per thread, into which upper_name_key writes the upper-cased key, so a test by name
// allocates nothing once the buffer has grown. The key it returns is overwritten by the next call
// on the same thread.
std::string& declaration::temp_string_() {
    thread_local std::string scratch;
    return scratch;
}

namespace {
// What a defined type stands for when it is defined as another declaration.
const named_type* underlying_named_type(const declaration* decl) {
    if (const auto* td = decl->as_type_declaration()) {
        if (td->declared_type() != nullptr) return td->declared_type()->as_named_type();
    }
    return nullptr;
}
}  // namespace

bool declaration::is(const std::string& name) const {
    const std::string& key = impl::upper_name_key(name, temp_string_());
    const declaration* current = this;
    while (true) {
        if (current->name_uc() == key) return true;
        const entity* ent = current->as_entity();
        if (ent == nullptr || ent->supertype() == nullptr) break;
        current = ent->supertype();
    }
    // The recursive test refills the shared scratch buffer, but key is not read after the loop, so
    // the overwrite does not change this result.
    if (const named_type* nt = underlying_named_type(current)) return nt->is(name);
    return false;
}

bool declaration::is(const declaration& target) const {
    const declaration* current = this;
    while (current != &target) {
        // This is checked at every level climbed. For a select target S listing A, a B whose
        // supertype is A passes, because B.is(A) climbs to A.
        if (const select_type* select = target.as_select_type()) {
            for (const declaration* member : select->select_list()) {
                if (current->is(*member)) return true;
            }
        }
        const entity* ent = current->as_entity();
        if (ent != nullptr && ent->supertype() != nullptr) {
            current = ent->supertype();
            continue;
        }
        if (const named_type* nt = underlying_named_type(current)) return nt->is(target);
        return false;
    }
    return true;
}

type_declaration::type_declaration(const std::string& name, int index_in_schema,
                                   const parameter_type* declared_type)
    : declaration(name, index_in_schema), declared_type_(declared_type) {}

// The declared type is owned by this declaration and deleted here.
type_declaration::~type_declaration() { delete declared_type_; }

select_type::select_type(const std::string& name, int index_in_schema,
                         const std::vector<const declaration*>& select_list)
    : declaration(name, index_in_schema), select_list_(select_list) {}

enumeration_type::enumeration_type(const std::string& name, int index_in_schema,
                                   const std::vector<std::string>& enumeration_items)
    : declaration(name, index_in_schema), enumeration_items_(enumeration_items) {}

const char* enumeration_type::lookup_enum_value(std::size_t index) const {
    if (index >= enumeration_items_.size()) {
        throw exception("Unable to find keyword in schema for index " +
                        boost::lexical_cast<std::string>(index));
    }
    return enumeration_items_[index].c_str();
}

std::size_t enumeration_type::lookup_enum_offset(const std::string& item) const {
    // A case-sensitive linear search that returns the position of the first equal item.
    for (std::size_t i = 0; i < enumeration_items_.size(); ++i) {
        if (enumeration_items_[i] == item) return i;
    }
    throw exception("Unable to find keyword in schema: " + item);
}

}  // namespace korvane
