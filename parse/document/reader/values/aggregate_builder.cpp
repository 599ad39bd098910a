/*
 * Accumulates one aggregate's elements into a variant of typed lists and pools list buffers for
 * reuse. aggregate_builder starts with no value, takes its list kind from the first element or
 * inner list, widens integers to reals when both meet, and counts every element offered, refused
 * ones too. aggregate_scratch lends buffers through take, takes them back through give, and settle
 * copies a finished list to exact size before recycling its buffer. give keeps nothing for a type
 * until settle has reserved that type's pool.
 */
#include "parse/document/reader/values/aggregate_builder.h"

#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "korvane/parse/logger.h"
#include "korvane/parse/parameter_type.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

template <typename T>
constexpr argument_type kind_of() {
    if constexpr (std::is_same_v<T, std::int64_t>) return argument_int;
    if constexpr (std::is_same_v<T, double>) return argument_double;
    if constexpr (std::is_same_v<T, std::string>) return argument_string;
    if constexpr (std::is_same_v<T, boost::dynamic_bitset<>>) return argument_binary;
    if constexpr (std::is_same_v<T, reference_value>) return argument_entity_instance;
}

// Widens every integer to a double, e.g. {1, 2} becomes {1.0, 2.0}; used when integers and reals
// meet in one aggregate.
std::vector<double> to_doubles(const std::vector<std::int64_t>& integers) {
    return std::vector<double>(integers.begin(), integers.end());
}

const char* const empty_nested_refused =
    "Inconsistent aggregate valuation while attempting to append an empty nested aggregate";

// Buffers beyond this many elements are not kept: one huge list must not
// hold its memory for the rest of a read.
constexpr std::size_t largest_kept_buffer = 4096;
// Buffers kept per element type; a read needs one per open nesting level.
constexpr std::size_t buffers_kept = 8;

// Only these element types have pools in aggregate_scratch; lists of strings and binaries always
// start as a fresh vector.
template <typename T>
constexpr bool has_scratch = std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                             std::is_same_v<T, reference_value>;

}  // namespace

// Selects the pool of each pooled element type for take, give and settle.
template <>
std::vector<std::vector<std::int64_t>>& aggregate_scratch::spares<std::int64_t>() noexcept {
    return integers_;
}
template <>
std::vector<std::vector<double>>& aggregate_scratch::spares<double>() noexcept {
    return reals_;
}
template <>
std::vector<std::vector<reference_value>>& aggregate_scratch::spares<reference_value>() noexcept {
    return references_;
}

template <typename T>
std::vector<T> aggregate_scratch::take() {
    auto& kept = spares<T>();
    if (kept.empty()) return {};
    std::vector<T> list = std::move(kept.back());
    kept.pop_back();
    return list;
}

template <typename T>
void aggregate_scratch::give(std::vector<T>&& list) noexcept {
    auto& kept = spares<T>();
    // A buffer is kept only if it has capacity, holds at most 4096 elements, the pool has fewer
    // than 8, and the pool already has room, so push_back cannot allocate and nothing throws. A
    // buffer of capacity 8192, or a ninth buffer, is freed instead.
    if (list.capacity() == 0 || list.capacity() > largest_kept_buffer ||
        kept.size() >= buffers_kept || kept.capacity() == kept.size()) {
        // Room for the kept buffers is made once, outside this noexcept
        // path (see settle).
        return;
    }
    list.clear();
    kept.push_back(std::move(list));
}

template <typename T>
std::vector<T> aggregate_scratch::settle(std::vector<T>& list) {
    // The copy is built from the element range, so it is sized to the list's length: a list of 3
    // in a buffer of 64 yields a vector of 3.
    std::vector<T> exact(std::make_move_iterator(list.begin()),
                         std::make_move_iterator(list.end()));
    auto& kept = spares<T>();
    // Reserving the pool here, where throwing is allowed, is what lets the noexcept give keep
    // buffers at all.
    if (kept.capacity() < buffers_kept) kept.reserve(buffers_kept);
    give(std::move(list));
    return exact;
}

template <typename T>
std::vector<std::vector<T>> aggregate_scratch::settle(std::vector<std::vector<T>>& lists) {
    std::vector<std::vector<T>> exact;
    exact.reserve(lists.size());
    // Each inner list is settled, so its buffer joins the pool; the outer vector is reserved once
    // to the exact count.
    for (std::vector<T>& inner : lists) exact.push_back(settle(inner));
    return exact;
}

template KORVANE_INTERNAL_API std::vector<std::int64_t> aggregate_scratch::settle(
    std::vector<std::int64_t>&);
template KORVANE_INTERNAL_API std::vector<double> aggregate_scratch::settle(std::vector<double>&);
template KORVANE_INTERNAL_API std::vector<reference_value> aggregate_scratch::settle(
    std::vector<reference_value>&);
template KORVANE_INTERNAL_API std::vector<std::vector<std::int64_t>> aggregate_scratch::settle(
    std::vector<std::vector<std::int64_t>>&);
template KORVANE_INTERNAL_API std::vector<std::vector<double>> aggregate_scratch::settle(
    std::vector<std::vector<double>>&);
template KORVANE_INTERNAL_API std::vector<std::vector<reference_value>> aggregate_scratch::settle(
    std::vector<std::vector<reference_value>>&);

template <typename T>
std::vector<T> aggregate_builder::new_list() {
    if constexpr (has_scratch<T>) {
        if (scratch_ != nullptr) return scratch_->take<T>();
    }
    return {};
}

template <typename T>
bool aggregate_builder::append_element(T element) {
    // Counted before any check, so a refused element still stops close from treating the aggregate
    // as empty.
    ++element_count_;
    if (std::holds_alternative<std::monostate>(value_)) {
        // Empty inner lists held back cannot sit in a flat list; each is dropped with its own
        // error, e.g. an untyped "()" followed by 5 logs one error and keeps {5}.
        drop_pending_empties();
        value_.template emplace<std::vector<T>>(new_list<T>()).push_back(std::move(element));
        return true;
    }
    if (auto* list = std::get_if<std::vector<T>>(&value_)) {
        list->push_back(std::move(element));
        return true;
    }
    // An integer added to a real list is widened in place: (1.5, 2) gives {1.5, 2.0}.
    if constexpr (std::is_same_v<T, std::int64_t>) {
        if (auto* reals = std::get_if<std::vector<double>>(&value_)) {
            reals->push_back(static_cast<double>(element));
            return true;
        }
    }
    // A real added to an integer list replaces the whole list with widened values: (1, 2, 3.5)
    // gives {1.0, 2.0, 3.5}, and later integers take the branch above.
    if constexpr (std::is_same_v<T, double>) {
        if (auto* integers = std::get_if<std::vector<std::int64_t>>(&value_)) {
            std::vector<double> reals = to_doubles(*integers);
            reals.push_back(element);
            value_ = std::move(reals);
            return true;
        }
    }
    inconsistent(kind_of<T>());
    return false;
}

template <typename T>
bool aggregate_builder::append_inner(std::vector<T>&& inner) {
    ++element_count_;
    if (std::holds_alternative<std::monostate>(value_)) {
        // Empty lists met so far keep their positions in front.
        auto& lists = value_.template emplace<std::vector<std::vector<T>>>(empty_nested_);
        lists.push_back(std::move(inner));
        // The held-back empties now live in the list: two untyped empties then (1, 2) give [{},
        // {}, {1, 2}].
        empty_nested_ = 0;
        return true;
    }
    if (auto* lists = std::get_if<std::vector<std::vector<T>>>(&value_)) {
        lists->push_back(std::move(inner));
        return true;
    }
    // Inner lists widen the same way: an integer list joining real lists is widened, and a real
    // list joining integer lists widens every list already held.
    if constexpr (std::is_same_v<T, std::int64_t>) {
        if (auto* lists = std::get_if<std::vector<std::vector<double>>>(&value_)) {
            lists->push_back(to_doubles(inner));
            return true;
        }
    }
    if constexpr (std::is_same_v<T, double>) {
        if (auto* integer_lists = std::get_if<std::vector<std::vector<std::int64_t>>>(&value_)) {
            std::vector<std::vector<double>> lists;
            lists.reserve(integer_lists->size() + 1);
            for (const auto& integers : *integer_lists) lists.push_back(to_doubles(integers));
            lists.push_back(std::move(inner));
            value_ = std::move(lists);
            return true;
        }
    }
    inconsistent(make_aggregate(kind_of<T>()));
    return false;
}

bool aggregate_builder::append(std::int64_t element) { return append_element(element); }
bool aggregate_builder::append(double element) { return append_element(element); }
bool aggregate_builder::append(std::string&& element) { return append_element(std::move(element)); }
bool aggregate_builder::append(boost::dynamic_bitset<>&& element) {
    return append_element(std::move(element));
}
bool aggregate_builder::append(reference_value&& element) {
    return append_element(std::move(element));
}

bool aggregate_builder::append_nested(std::vector<std::int64_t>&& inner) {
    return append_inner(std::move(inner));
}
bool aggregate_builder::append_nested(std::vector<double>&& inner) {
    return append_inner(std::move(inner));
}
bool aggregate_builder::append_nested(std::vector<reference_value>&& inner) {
    return append_inner(std::move(inner));
}

void aggregate_builder::append_unsupported(argument_type kind) {
    // Counted so that an aggregate of only unsupported elements closes with no value rather than
    // as an empty aggregate.
    ++element_count_;
    logger_->error("UNS", 31,
                   std::string("Aggregates of ") + argument_type_to_string(kind) +
                       " are not supported in the Korvane parser");
}

void aggregate_builder::push_empty_nested() {
    ++element_count_;
    // At index 0 the kind is still unknown, so the empty list is held back; indices 6 to 8 are
    // lists of lists and take it in place; a flat list at 1 to 5 cannot hold it.
    switch (value_.index()) {
        case 0:
            ++empty_nested_;
            return;
        case 6:
            std::get<6>(value_).emplace_back();
            return;
        case 7:
            std::get<7>(value_).emplace_back();
            return;
        case 8:
            std::get<8>(value_).emplace_back();
            return;
        default:
            logger_->error(empty_nested_refused);
            return;
    }
}

void aggregate_builder::set_empty_typed(const aggregation_type* a) {
    if (a != nullptr) {
        // The variant index follows the alternative order, e.g. a declared aggregate of INT
        // elements becomes an empty list at index 1.
        switch (make_aggregate(from_parameter_type(a->type_of_element()))) {
            case argument_aggregate_of_int:
                value_.emplace<1>();
                return;
            case argument_aggregate_of_double:
                value_.emplace<2>();
                return;
            case argument_aggregate_of_string:
                value_.emplace<3>();
                return;
            case argument_aggregate_of_binary:
                value_.emplace<4>();
                return;
            case argument_aggregate_of_entity_instance:
                value_.emplace<5>();
                return;
            case argument_aggregate_of_aggregate_of_int:
                value_.emplace<6>();
                return;
            case argument_aggregate_of_aggregate_of_double:
                value_.emplace<7>();
                return;
            case argument_aggregate_of_aggregate_of_entity_instance:
                value_.emplace<8>();
                return;
            default:
                break;
        }
    }
    // With no declaration, or an element kind storage cannot list, the aggregate becomes one
    // held-back empty of its own and is flagged; current_shape reads the flag first and reports an
    // empty aggregate.
    push_empty_nested();
    empty_itself_ = true;
}

aggregate_builder::shape aggregate_builder::close(const aggregation_type* declared) {
    if (element_count_ == 0) set_empty_typed(declared);
    return current_shape();
}

aggregate_builder::shape aggregate_builder::current_shape() const noexcept {
    // Any held list wins; the flag set by set_empty_typed outranks the held-back empty it also
    // leaves.
    if (value_.index() != 0) return shape::list;
    if (empty_itself_) return shape::empty_aggregate;
    if (empty_nested_ > 0) return shape::aggregate_of_empty_aggregate;
    return shape::nothing;
}

std::optional<argument_type> aggregate_builder::element_kind() const noexcept {
    static constexpr argument_type kinds[] = {
        argument_int,
        argument_double,
        argument_string,
        argument_binary,
        argument_entity_instance,
        argument_aggregate_of_int,
        argument_aggregate_of_double,
        argument_aggregate_of_entity_instance,
    };
    if (value_.index() == 0) return std::nullopt;
    // The table follows the variant order shifted by one, so alternative 1 gives INT and
    // alternative 8 gives lists of ENTITY INSTANCE.
    return kinds[value_.index() - 1];
}

void aggregate_builder::drop_pending_empties() {
    for (; empty_nested_ > 0; --empty_nested_) logger_->error(empty_nested_refused);
}

void aggregate_builder::inconsistent(argument_type appended) {
    // Only reached once a list is held, so element_kind has a value to dereference.
    logger_->error(std::string("Inconsistent aggregate valuation while attempting to append ") +
                   argument_type_to_string(appended) + " to an aggregate of " +
                   argument_type_to_string(*element_kind()));
}

}  // namespace korvane::impl
