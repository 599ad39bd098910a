// The typed inverse query over the document's storage (see
// get_inverse_visitor.h).

#include "parse/document/get_inverse_visitor.h"

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"

namespace korvane::impl {

bool get_inverse_visitor::referencing(const entity*& passing) const {
    passing = type != nullptr ? type->as_entity() : nullptr;
    // Only entity instances refer; no instance is of another declaration.
    return type == nullptr || passing != nullptr;
}

void get_inverse_visitor::operator()(instance_storage& storage) const {
    const entity* passing = nullptr;
    if (!referencing(passing)) return;
    storage.inverses_of_type(id, passing, attribute_index, *result);
}

}  // namespace korvane::impl
