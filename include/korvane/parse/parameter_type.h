#pragma once

#include <string>

#include "korvane/parse/export.h"

namespace korvane {

class declaration;
class named_type;
class simple_type;
class aggregation_type;

// What an attribute or a defined type holds: a named declaration, a built-in
// simple type or an aggregate. Part of a schema: built once, then only read,
// so every operation may run on several threads at once.
class KORVANE_PARSE_API parameter_type {
  public:
    parameter_type() = default;
    parameter_type(const parameter_type&) = delete;
    parameter_type& operator=(const parameter_type&) = delete;
    virtual ~parameter_type();

    virtual const named_type* as_named_type() const { return nullptr; }
    virtual const simple_type* as_simple_type() const { return nullptr; }
    virtual const aggregation_type* as_aggregation_type() const { return nullptr; }

    // Whether the type refers to a declaration that `is` the given one.
    // By default it refers to none.
    virtual bool is(const declaration&) const { return false; }
    virtual bool is(const std::string&) const { return false; }
};

// Refers to a declaration of the same schema, without owning it.
class KORVANE_PARSE_API named_type : public parameter_type {
  public:
    explicit named_type(declaration* declared_type) : declared_type_(declared_type) {}

    declaration* declared_type() const { return declared_type_; }

    const named_type* as_named_type() const override { return this; }
    bool is(const declaration& target) const override;
    bool is(const std::string& name) const override;

  private:
    declaration* declared_type_;
};

// One of the simple types of EXPRESS.
class KORVANE_PARSE_API simple_type : public parameter_type {
  public:
    enum data_type {
        binary_type,
        boolean_type,
        integer_type,
        logical_type,
        number_type,
        real_type,
        string_type
    };

    explicit simple_type(data_type type) : type_(type) {}

    data_type declared_type() const { return type_; }

    const simple_type* as_simple_type() const override { return this; }

  private:
    data_type type_;
};

// ARRAY, BAG, LIST or SET of an element type, which it owns. An upper bound
// of -1 stands for "?" (unbounded).
class KORVANE_PARSE_API aggregation_type : public parameter_type {
  public:
    enum aggregate_type { array_type, bag_type, list_type, set_type };

    aggregation_type(aggregate_type type, int bound1, int bound2, parameter_type* type_of_element)
        : type_(type), bound1_(bound1), bound2_(bound2), type_of_element_(type_of_element) {}
    ~aggregation_type() override;

    aggregate_type type_of_aggregation() const { return type_; }
    int bound1() const { return bound1_; }
    int bound2() const { return bound2_; }
    parameter_type* type_of_element() const { return type_of_element_; }

    const aggregation_type* as_aggregation_type() const override { return this; }

  private:
    aggregate_type type_;
    int bound1_;
    int bound2_;
    parameter_type* type_of_element_;
};

}  // namespace korvane
