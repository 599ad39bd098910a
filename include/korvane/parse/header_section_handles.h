#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/export.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance.h"

namespace korvane {
class entity;
class instance_data;
class type_declaration;
}  // namespace korvane

// Typed handles on the instances of the header-section schema: the three
// header instances FILE_DESCRIPTION, FILE_NAME and FILE_SCHEMA of a document
// (see korvane::spf_header) and instances of its two defined types.
//
// Each class is an express::base and nothing more: a weak reference to one
// instance record, empty or referring to an instance of the matching
// declaration. Getters read an attribute by position and convert it; an
// unset attribute or one of another kind fails with the conversion's
// korvane::exception, an empty or expired handle with std::runtime_error
// "Trying to access deleted instance reference". Setters store one value;
// initialize stores all of them in attribute order and returns a copy of
// the handle (a failure part-way leaves the earlier values stored).
//
// Class() returns the declaration of the latest build of the header-section
// schema; it must not be used after clear_schema until the schema is built
// again (get_schema).
//
// Ownership and thread-safety: as express::base. A handle never keeps its
// instance alive; reading and writing through it follow the one-thread-at-a-
// time rule of the document or header that owns the instance.
namespace Header_section_schema {

class KORVANE_PARSE_API file_description : public express::base {
  public:
    file_description() noexcept = default;
    file_description(std::nullopt_t) noexcept {}
    explicit file_description(const std::weak_ptr<korvane::instance_data>& data) noexcept
        : base(data) {}

    static const korvane::entity& Class();

    std::vector<std::string> description() const;
    void setdescription(const std::vector<std::string>& value);
    std::string implementation_level() const;
    void setimplementation_level(const std::string& value);

    file_description initialize(std::vector<std::string> description,
                                std::string implementation_level);
};

class KORVANE_PARSE_API file_name : public express::base {
  public:
    file_name() noexcept = default;
    file_name(std::nullopt_t) noexcept {}
    explicit file_name(const std::weak_ptr<korvane::instance_data>& data) noexcept : base(data) {}

    static const korvane::entity& Class();

    std::string name() const;
    void setname(const std::string& value);
    std::string time_stamp() const;
    void settime_stamp(const std::string& value);
    std::vector<std::string> author() const;
    void setauthor(const std::vector<std::string>& value);
    std::vector<std::string> organization() const;
    void setorganization(const std::vector<std::string>& value);
    std::string preprocessor_version() const;
    void setpreprocessor_version(const std::string& value);
    std::string originating_system() const;
    void setoriginating_system(const std::string& value);
    std::string authorization() const;
    void setauthorization(const std::string& value);

    file_name initialize(std::string name, std::string time_stamp, std::vector<std::string> author,
                         std::vector<std::string> organization, std::string preprocessor_version,
                         std::string originating_system, std::string authorization);
};

class KORVANE_PARSE_API file_schema : public express::base {
  public:
    file_schema() noexcept = default;
    file_schema(std::nullopt_t) noexcept {}
    explicit file_schema(const std::weak_ptr<korvane::instance_data>& data) noexcept : base(data) {}

    static const korvane::entity& Class();

    std::vector<std::string> schema_identifiers() const;
    void setschema_identifiers(const std::vector<std::string>& value);

    file_schema initialize(std::vector<std::string> schema_identifiers);
};

class KORVANE_PARSE_API schema_name : public express::base {
  public:
    schema_name() noexcept = default;
    schema_name(std::nullopt_t) noexcept {}
    explicit schema_name(const std::weak_ptr<korvane::instance_data>& data) noexcept : base(data) {}

    static const korvane::type_declaration& Class();

    // The value, attribute 0.
    operator std::string() const;

    schema_name initialize(std::string value);
};

class KORVANE_PARSE_API time_stamp_text : public express::base {
  public:
    time_stamp_text() noexcept = default;
    time_stamp_text(std::nullopt_t) noexcept {}
    explicit time_stamp_text(const std::weak_ptr<korvane::instance_data>& data) noexcept
        : base(data) {}

    static const korvane::type_declaration& Class();

    // The value, attribute 0.
    operator std::string() const;

    time_stamp_text initialize(std::string value);
};

}  // namespace Header_section_schema
