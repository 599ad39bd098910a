#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"

namespace korvane {

// One EXPRESS schema: owns its declarations, indexes them by
// index_in_schema and finds them by name in any letter case.
//
// Builders must number the declarations 0, 1, 2, ... in the byte order of
// their upper-case names: look-ups are a binary search over that order.
// The constructor binds the schema in the process-wide schema registry; the
// destructor deletes the declarations and makes the registry forget the
// schema wherever it is cached. Read-only once built; every const
// operation may run on several threads at once.
class KORVANE_PARSE_API schema_definition {
  public:
    schema_definition(const std::string& name, const std::vector<const declaration*>& declarations);
    schema_definition(const schema_definition&) = delete;
    schema_definition& operator=(const schema_definition&) = delete;
    ~schema_definition();

    const std::string& name() const { return name_; }
    const std::vector<const declaration*>& declarations() const { return declarations_; }
    const std::vector<const type_declaration*>& type_declarations() const {
        return type_declarations_;
    }
    const std::vector<const select_type*>& select_types() const { return select_types_; }
    const std::vector<const enumeration_type*>& enumeration_types() const {
        return enumeration_types_;
    }
    const std::vector<const entity*>& entities() const { return entities_; }

    // Never null: korvane::exception "Entity with name '<name>' not found in
    // schema '<schema>'" when no declaration has that name.
    const declaration* declaration_by_name(const std::string& name) const;
    // std::out_of_range past the end.
    const declaration* declaration_by_name(std::size_t index) const;

  private:
    static std::string& temp_string_();

    std::string name_;
    std::vector<const declaration*> declarations_;
    std::vector<const type_declaration*> type_declarations_;
    std::vector<const select_type*> select_types_;
    std::vector<const enumeration_type*> enumeration_types_;
    std::vector<const entity*> entities_;
};

}  // namespace korvane
