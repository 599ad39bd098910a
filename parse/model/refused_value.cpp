/*
 * Builds and logs the message that names which attribute of which instance held the non-finite
 * value a copy refused; any std::exception raised while building or logging it is swallowed.
 */
#include "parse/model/refused_value.h"

#include <exception>
#include <string>

#include "korvane/parse/attribute.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"

namespace korvane::impl {

void log_non_finite_copy(logger& log, const express::base& instance, std::size_t index) noexcept {
    // Called while the refusal leaves: that is what the caller hears of,
    // whatever goes wrong here.
    try {
        const declaration& type = instance.declaration();
        const entity* as_entity = type.as_entity();
        std::string where;
        // A type instance is named without an id. For an entity, an index at or beyond the
        // attribute count is printed as a number rather than looked up; for example, index 7 on a
        // five-attribute entity gives "attribute 7 of ...".
        if (as_entity == nullptr) {
            where = "the value of " + type.name();
        } else {
            where = "attribute " +
                    (index < as_entity->attribute_count()
                         ? "'" + as_entity->attribute_by_index(index)->name() + "'"
                         : std::to_string(index)) +
                    " of " + type.name() + " #" + std::to_string(instance.id());
        }
        log.error("Cannot copy " + where + ": the value is not finite");
    } catch (const std::exception&) {
    }
}

}  // namespace korvane::impl
