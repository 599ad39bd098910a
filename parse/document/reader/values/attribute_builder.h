#pragma once

// parse/document/reader/values: turning one parameter list into attribute
// storage: the attribute builder (this header, with its token operations in
// attribute_builder_tokens.cpp), the aggregate builder for lists and lists
// of lists (aggregate_builder.h), the checks of the values against the
// schema (reader_checks.h) and how deep values may nest (nesting_limit.h).
//
// The sink of the lexer's value scan over one parameter list: turns the
// tokens of one instance's "(...)" into its attribute array.
//
// A stack of frames follows the parentheses: the parameter list of a
// declaration (the instance itself, or a typed value such as
// IFCLABEL('text') written inline, which becomes a record of its own), an
// aggregate (accumulated by aggregate_builder), or parentheses whose content
// is ignored (a value in a position the declaration does not have). Values
// are stored with the kind of their token; the schema is consulted only for
// enumeration literals, typed-value names, the attribute count and the kind
// of an empty aggregate. References by instance name stay unresolved: in
// their slots or in the storage's reference list, as the storage says.
//
// Problems with single values are logged (severity error, no instance; a
// real beyond double's range, kept as an infinity, is a warning with its
// offset) and reading goes on; a ";" inside the list, a "(" that would open
// level 257 (the list itself being level 1; nesting_limit.h), a malformed
// binary literal and an undefined simple type throw and end the read.
//
// Inverse references are registered once the list's own ")" is read, and
// only for references the instance keeps: a reference dropped with its
// value (refused by a list of another kind, inside a list nested too deep,
// in a position the declaration lacks) is no inverse, and neither is one
// inside a typed value or any of a read that throws or runs out of input.
// A storage that reads for a document registers none: the document files
// its inverses when the references resolve (its loader, lazy
// materialisation), as only then is it known which names exist.
//
// One builder per parameter list, on one thread; it fills the storage it is
// given and owns nothing else.
//
// attribute_builder.cpp holds the frames (opening, closing, and handing a
// closed aggregate or typed value to its enclosing frame) and where
// references go; attribute_builder_tokens.cpp the token operations.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/container/small_vector.hpp>

#include "korvane/parse/instance_data.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/values/aggregate_builder.h"
#include "parse/document/reader/values/reader_checks.h"
#include "plugin/internal_export.h"

namespace korvane {
class aggregation_type;
class declaration;
class entity;
class logger;
class schema_definition;
}  // namespace korvane

namespace korvane::impl {

class in_memory_file_storage;

class KORVANE_INTERNAL_API attribute_builder {
  public:
    // Every value token is classified and handed over.
    static constexpr token_scan scan = token_scan::values;

    enum class frame_kind : std::uint8_t { parameter_list = 0, aggregate = 1, skipped = 2 };

    struct frame {
        frame_kind kind = frame_kind::skipped;
        const korvane::declaration* declaration = nullptr;
        std::optional<parameter_types> parameters;
        std::optional<attribute_array> values;
        std::size_t parameter_count = 0;
        // The slot the next value fills; "," moves it on.
        std::size_t index = 0;
        // Values met at this level, surplus ones included.
        std::size_t values_seen = 0;
        // The attribute of the enclosing instance a typed value fills; -1
        // for the instance's own list.
        std::int32_t index_in_parent = -1;
        const aggregation_type* aggregation = nullptr;
        std::optional<aggregate_builder> aggregate;
        // The attribute of the instance an aggregate belongs to.
        std::int32_t attribute_index = -1;
        // Open parentheses of a skipped frame.
        std::int32_t depth = 0;
        // The references noted for inverses before this frame opened; those
        // after it are taken back when the frame's value is dropped.
        std::size_t inverse_mark = 0;
    };

    // A builder over `storage` for the parameter list of `decl`, whose
    // opening "(" has been read. `instance_name` is none for header
    // entities; `inverse_entity` null turns inverse registration off.
    attribute_builder(in_memory_file_storage& storage, std::optional<std::uint32_t> instance_name,
                      const declaration* decl, const entity* inverse_entity);

    // Sink operations, one per token; false ends the scan, which happens
    // only when the list's own ")" is read. Offsets count bytes from the
    // start of the input.
    bool visit_punctuation(std::size_t offset, char c);
    bool visit_integer(std::int64_t value);
    bool visit_real(double value);
    // A real beyond double's range, kept as the infinity `value`: warns
    // "A real value '<text>' beyond the range of a double read as an
    // infinity at offset <offset>" when the value is kept.
    bool visit_infinite_real(std::size_t offset, const std::string& text, double value);
    bool visit_logical(char letter);
    bool visit_enumeration(std::size_t offset, std::string& text);
    bool visit_string(std::string& text);
    bool visit_binary(std::string& text);
    bool visit_keyword(std::size_t offset, std::string& text);
    bool visit_instance_name(std::size_t offset, std::int32_t id);

    // Whether the list's own ")" has been read.
    bool finished() const noexcept { return finished_; }

    // Closes every open frame as if its ")" had been read (the input ended
    // inside the list) and hands out the array of the list.
    attribute_array take_result();

  private:
    // `offset` is that of the token that opens the typed value's list.
    bool take_pending_name(std::size_t offset);
    // Counts a level about to open at `offset`; throws past the limit.
    void open_level(std::size_t offset);
    void push_parameter_frame(const korvane::declaration* decl, std::int32_t index_in_parent);
    void push_aggregate_frame(const aggregation_type* aggregation, std::int32_t attribute_index);
    void push_skipped_frame();
    bool close_frame();
    void close_aggregate_frame();
    void close_typed_value(const korvane::declaration* decl, attribute_array&& values,
                           std::size_t inverse_mark);
    void open_parenthesis(std::size_t offset);

    // A real token: stored when the frame takes it, `on_kept` called first.
    template <typename Kept>
    bool take_real(double value, Kept&& on_kept);
    // The frame checks of a value: true when the value is to be stored in
    // the top frame's slot or appended to its aggregate.
    bool accepts_value();
    template <typename T>
    void store_value(T&& value);
    template <typename T>
    void store_unsupported_in_aggregate(T&& value, argument_type kind);
    // The storing steps say whether the value was kept.
    template <typename V>
    bool set_unresolved(frame& target, V&& value);
    bool store_aggregate(frame& target, aggregate_builder& aggregate,
                         aggregate_builder::shape shape);
    bool nest_aggregate(frame& target, aggregate_builder& aggregate,
                        aggregate_builder::shape shape);
    // Notes a reference kept so far, to register as an inverse when the
    // list closes.
    void note_inverse(std::uint32_t referenced, std::int32_t attribute_index);
    // Takes back the notes of a frame whose value was dropped.
    void drop_inverses_since(std::size_t mark);
    void register_inverses();
    const korvane::declaration* expected_enumeration(const frame& top) const;
    const schema_definition& typed_value_schema() const;

    static std::int32_t attribute_index_of(const frame& f);

    in_memory_file_storage& storage_;
    logger* logger_;
    boost::container::small_vector<frame, 4> frames_;
    std::optional<std::uint32_t> instance_name_;
    const entity* inverse_entity_;
    // Levels open: parameter lists and aggregates, and the parentheses
    // inside ignored values.
    std::uint32_t levels_ = 0;
    // The offset of the last token whose offset the scan gives, for a level
    // opened by a token that has none.
    std::size_t last_offset_ = 0;
    bool pending_name_ = false;
    bool pending_known_ = false;
    std::int32_t pending_index_ = -1;
    const korvane::declaration* pending_declaration_ = nullptr;
    bool finished_ = false;
    // The input ended before the list's own ")": nothing is registered.
    bool input_ended_ = false;
    // Parameter lists of typed values open above the instance's own.
    std::size_t typed_values_open_ = 0;
    std::optional<attribute_array> result_;

    struct noted_inverse {
        std::uint32_t referenced;
        std::int32_t attribute_index;
    };
    boost::container::small_vector<noted_inverse, 8> inverses_;
};

}  // namespace korvane::impl
