#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "korvane/parse/export.h"

namespace korvane {

class schema_definition;
class parameter_type;
class type_declaration;
class select_type;
class enumeration_type;
class entity;

// A named declaration of an EXPRESS schema. Names are matched without regard
// to letter case through name_uc, an upper-case copy made once.
//
// Declarations are built, handed to a schema_definition which owns them,
// and only read afterwards; every const operation may then run on several
// threads at once.
class KORVANE_PARSE_API declaration {
  public:
    declaration(const std::string& name, int index_in_schema);
    declaration(const declaration&) = delete;
    declaration& operator=(const declaration&) = delete;
    virtual ~declaration();

    virtual const type_declaration* as_type_declaration() const { return nullptr; }
    virtual const select_type* as_select_type() const { return nullptr; }
    virtual const enumeration_type* as_enumeration_type() const { return nullptr; }
    virtual const entity* as_entity() const { return nullptr; }

    const std::string& name() const { return name_; }
    const std::string& name_uc() const { return name_uc_; }
    int index_in_schema() const { return index_in_schema_; }
    // The same number as index_in_schema().
    int type() const { return index_in_schema_; }
    // Null until a schema_definition takes the declaration.
    const schema_definition* schema() const { return schema_; }

    // Subtype test by name (any letter case): this declaration, one of its
    // supertypes, or what a defined type is defined as. Selects do not count.
    bool is(const std::string& name) const;
    // Subtype test by declaration; also true for every select that lists
    // this declaration, directly, through nested selects or a supertype.
    bool is(const declaration& target) const;

  protected:
    // The per-thread buffer that holds the upper-cased query of a look-up.
    static std::string& temp_string_();

  private:
    friend class schema_definition;

    std::string name_;
    std::string name_uc_;
    int index_in_schema_;
    const schema_definition* schema_ = nullptr;
};

// A defined type; owns its declared parameter type.
class KORVANE_PARSE_API type_declaration : public declaration {
  public:
    type_declaration(const std::string& name, int index_in_schema,
                     const parameter_type* declared_type);
    ~type_declaration() override;

    const type_declaration* as_type_declaration() const override { return this; }
    const parameter_type* declared_type() const { return declared_type_; }

  private:
    const parameter_type* declared_type_;
};

// A select type; refers to its members without owning them.
class KORVANE_PARSE_API select_type : public declaration {
  public:
    select_type(const std::string& name, int index_in_schema,
                const std::vector<const declaration*>& select_list);

    const select_type* as_select_type() const override { return this; }
    const std::vector<const declaration*>& select_list() const { return select_list_; }

  private:
    std::vector<const declaration*> select_list_;
};

// An enumeration type with its items in schema order. Items are matched
// exactly (case-sensitive).
class KORVANE_PARSE_API enumeration_type : public declaration {
  public:
    enumeration_type(const std::string& name, int index_in_schema,
                     const std::vector<std::string>& enumeration_items);

    const enumeration_type* as_enumeration_type() const override { return this; }
    const std::vector<std::string>& enumeration_items() const { return enumeration_items_; }

    // The item at a position; korvane::exception when there is none.
    const char* lookup_enum_value(std::size_t index) const;
    // The position of the first item equal to the text; korvane::exception
    // when there is none.
    std::size_t lookup_enum_offset(const std::string& item) const;

  private:
    std::vector<std::string> enumeration_items_;
};

}  // namespace korvane
