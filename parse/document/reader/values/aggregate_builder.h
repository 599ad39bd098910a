#pragma once

// The accumulator of one parenthesised aggregate while a parameter list is
// read. It takes its list kind from the elements themselves (integers,
// reals, strings, binaries or references, and lists of lists of integers,
// reals or references), promotes integers to reals when both occur, refuses
// what in-memory attribute storage cannot hold, and gives an aggregate that
// closed without elements the empty value of its declared kind.
//
// Empty lists whose kind the schema does not give are kept: "()" alone is an
// empty aggregate; a list that holds only such lists ("(())") an aggregate
// of empty aggregates; such a list inside a list of lists an empty inner
// list at its position; inside a flat list it is dropped with an error.
//
// Every refusal is logged at severity error with no instance and the element
// is dropped; reading goes on. One accumulator per aggregate frame, used by
// one thread; it does not own its logger.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/detail/unresolved_reference.h"
#include "plugin/internal_export.h"

namespace korvane {
class aggregation_type;
class logger;
}  // namespace korvane

namespace korvane::impl {

// List buffers kept from one aggregate to the next while a file is read.
// A list of integers, reals or references is accumulated in a buffer that
// already has room, and what an attribute keeps is an exact-size copy
// (`settle`): reading then allocates once per list instead of once per
// doubling, and a loaded model carries no growth slack in its lists.
//
// Holds a few buffers per element type, none beyond a size that a single
// huge list could leave behind. One per storage, used by one thread.
class KORVANE_INTERNAL_API aggregate_scratch {
  public:
    // An empty list, with the capacity of a buffer given back if any.
    template <typename T>
    std::vector<T> take();
    // Keeps the buffer of `list` (emptied) for a later take.
    template <typename T>
    void give(std::vector<T>&& list) noexcept;

    // An exact-size copy of `list`, whose buffer is given back (moved
    // elements are left behind). Inner lists of a list of lists are settled
    // one by one.
    template <typename T>
    std::vector<T> settle(std::vector<T>& list);
    template <typename T>
    std::vector<std::vector<T>> settle(std::vector<std::vector<T>>& lists);

  private:
    template <typename T>
    std::vector<std::vector<T>>& spares() noexcept;

    std::vector<std::vector<std::int64_t>> integers_;
    std::vector<std::vector<double>> reals_;
    std::vector<std::vector<reference_value>> references_;
};

class KORVANE_INTERNAL_API aggregate_builder {
  public:
    // The list so far. Alternative 0 is nothing accepted yet; the others
    // are, in order, lists of INT, DOUBLE, STRING, BINARY and ENTITY
    // INSTANCE, and lists of lists of INT, DOUBLE and ENTITY INSTANCE.
    using value_type =
        std::variant<std::monostate, std::vector<std::int64_t>, std::vector<double>,
                     std::vector<std::string>, std::vector<boost::dynamic_bitset<>>,
                     std::vector<reference_value>, std::vector<std::vector<std::int64_t>>,
                     std::vector<std::vector<double>>, std::vector<std::vector<reference_value>>>;

    // What a closed aggregate gives its attribute or enclosing aggregate.
    enum class shape {
        nothing,                       // every element dropped: no value
        empty_aggregate,               // "()" of no known kind
        aggregate_of_empty_aggregate,  // only empty lists of no known kind
        list,                          // the list in value()
    };

    // `scratch`, when given, supplies the buffers of new lists of
    // integers, reals and references.
    explicit aggregate_builder(logger& log, aggregate_scratch* scratch = nullptr) noexcept
        : logger_(&log), scratch_(scratch) {}

    // One element; INT to a list of DOUBLE is converted, DOUBLE to a list of
    // INT converts the list. A kind conflict drops the element with the
    // error "Inconsistent aggregate valuation while attempting to append
    // <kind> to an aggregate of <element kind>". True when the element was
    // kept.
    bool append(std::int64_t element);
    bool append(double element);
    bool append(std::string&& element);
    bool append(boost::dynamic_bitset<>&& element);
    bool append(reference_value&& element);

    // One inner aggregate just closed, with the same promotion and conflict
    // rules one level up. True when it was kept.
    bool append_nested(std::vector<std::int64_t>&& inner);
    bool append_nested(std::vector<double>&& inner);
    bool append_nested(std::vector<reference_value>&& inner);

    // An element this storage cannot hold in a list (BOOL, LOGICAL,
    // ENUMERATION, DERIVED, lists of strings or binaries, a third level):
    // counted, dropped, UNS031 "Aggregates of <kind> are not supported in
    // the Korvane parser".
    void append_unsupported(argument_type kind);

    // One empty inner aggregate of no known kind.
    void push_empty_nested();

    // Gives an aggregate that closed with no element its empty value: the
    // empty list of the kind of a's elements when storage has such a list,
    // otherwise it becomes an empty aggregate of no known kind. Lets the
    // korvane::exception of an undefined simple type pass.
    void set_empty_typed(const aggregation_type* a);

    // Closing: types an aggregate that met no element, then tells what it
    // holds.
    shape close(const aggregation_type* declared);
    shape current_shape() const noexcept;

    // The element kind of the list so far; none for nothing yet.
    std::optional<argument_type> element_kind() const noexcept;
    std::size_t element_count() const noexcept { return element_count_; }

    value_type& value() noexcept { return value_; }
    const value_type& value() const noexcept { return value_; }

  private:
    template <typename T>
    bool append_element(T element);
    template <typename T>
    std::vector<T> new_list();
    template <typename T>
    bool append_inner(std::vector<T>&& inner);
    void drop_pending_empties();
    void inconsistent(argument_type appended);

    value_type value_;
    std::size_t element_count_ = 0;
    // Empty inner lists met while the value was still nothing.
    std::size_t empty_nested_ = 0;
    // The aggregate itself closed empty with no known kind.
    bool empty_itself_ = false;
    logger* logger_;
    aggregate_scratch* scratch_;
};

}  // namespace korvane::impl
