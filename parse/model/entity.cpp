/*
 * Entity declarations hold their own attributes and inverse attributes, set after construction,
 * plus queries that join them with every supertype's, root first. An attribute's position in an
 * entity is its index in that joined list, so attribute_by_index and attribute_index number
 * attributes the same way. The entity deletes its own attributes and inverse attributes, not those
 * of its supertypes or subtypes.
 */
#include "korvane/parse/entity.h"

#include "korvane/parse/exception.h"

namespace korvane {

entity::entity(const std::string& name, bool is_abstract, int index_in_schema, entity* supertype)
    : declaration(name, index_in_schema), is_abstract_(is_abstract), supertype_(supertype) {}

entity::~entity() {
    for (const attribute* attr : attributes_) delete attr;
    for (const inverse_attribute* inv : inverse_attributes_) delete inv;
}

void entity::set_subtypes(const std::vector<const entity*>& subtypes) { subtypes_ = subtypes; }

void entity::set_attributes(const std::vector<const attribute*>& attributes,
                            const std::vector<bool>& derived) {
    attributes_ = attributes;
    derived_ = derived;
}

void entity::set_inverse_attributes(
    const std::vector<const inverse_attribute*>& inverse_attributes) {
    inverse_attributes_ = inverse_attributes;
}

const std::vector<const attribute*>& entity::all_attributes() const {
    // The list is built on the first call and then kept, so the attributes of this entity and all
    // its supertypes must be set before that call. The reserve is only a capacity hint.
    if (!all_attributes_) {
        std::vector<const attribute*> all;
        all.reserve(derived_.size());
        if (supertype_ != nullptr) {
            const auto& inherited = supertype_->all_attributes();
            all.insert(all.end(), inherited.begin(), inherited.end());
        }
        all.insert(all.end(), attributes_.begin(), attributes_.end());
        all_attributes_ = std::move(all);
    }
    return *all_attributes_;
}

std::vector<const inverse_attribute*> entity::all_inverse_attributes() const {
    std::vector<const inverse_attribute*> all;
    // Unlike all_attributes, this list is rebuilt on every call and returned by value.
    if (supertype_ != nullptr) all = supertype_->all_inverse_attributes();
    all.insert(all.end(), inverse_attributes_.begin(), inverse_attributes_.end());
    return all;
}

std::size_t entity::attribute_count() const {
    std::size_t inherited = supertype_ != nullptr ? supertype_->attribute_count() : 0;
    return inherited + attributes_.size();
}

const attribute* entity::attribute_by_index(std::size_t index) const {
    // Walk the levels from the root down, consuming each level's share.
    std::vector<const entity*> levels;
    for (const entity* level = this; level != nullptr; level = level->supertype_) {
        levels.push_back(level);
    }
    std::size_t remaining = index;
    // Example: A has two own attributes and B, under A, has three. Index 3 skips A (remaining 1)
    // and returns B's second attribute; index 5 passes both levels and throws.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const auto& own = (*it)->attributes_;
        if (remaining < own.size()) return own[remaining];
        remaining -= own.size();
    }
    throw exception("Attribute index out of bounds");
}

namespace {
// Position in the levels' all-attributes list of the first own attribute
// that matches, walking from the most derived level up.
template <typename Matches>
std::int64_t find_attribute_index(const entity* start, Matches matches) {
    // The index stays -1 until a level holds a match. After that, each higher level adds its size,
    // which turns the level-local position into one in the joined list. Example: a match at
    // position 1 of B's own attributes, with A above holding two, gives 3. A subtype's own
    // attribute wins over a same-named inherited one, and no match returns -1.
    std::int64_t index = -1;
    for (const entity* level = start; level != nullptr; level = level->supertype()) {
        const auto& own = level->attributes();
        if (index == -1) {
            for (std::size_t i = 0; i < own.size(); ++i) {
                if (matches(own[i])) {
                    index = static_cast<std::int64_t>(i);
                    break;
                }
            }
        } else {
            index += static_cast<std::int64_t>(own.size());
        }
    }
    return index;
}
}  // namespace

std::int64_t entity::attribute_index(const attribute* attr) const {
    return find_attribute_index(this, [attr](const attribute* a) { return a == attr; });
}

std::int64_t entity::attribute_index(const std::string& name) const {
    return find_attribute_index(this, [&name](const attribute* a) { return a->name() == name; });
}

}  // namespace korvane
