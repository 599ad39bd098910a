/*
 * Defines the function-item classes, each describing placements over a parameter range given by
 * start and end. A functor_item wraps one span_function over 0 to its length. A piecewise_function
 * lays its spans end to end from its own start. Gradient and cant functions clip to the overlap of
 * their two parts, and an offset function takes its basis's range. Parts are held by shared
 * pointer and read through required, which throws on a null part. An incomplete item therefore
 * fails on a range query instead of dereferencing null.
 */
#include "korvane/geometry/taxonomy/function_items.h"

#include <stdexcept>

#include "geometry/taxonomy/hash_chain.h"

namespace korvane::geom::taxonomy {

namespace {

// A part that must be there; a null one leaves the item without a range.
template <class T>
const T& required(const std::shared_ptr<T>& part) {
    if (!part) throw std::runtime_error("Function item not initialized");
    return *part;
}

// The first-named part's value only when it is strictly larger (for a start)
// or strictly smaller (for an end), NaN included.
double later_start(double first, double second) { return first > second ? first : second; }
double earlier_end(double first, double second) { return first < second ? first : second; }

}  // namespace

span_function::~span_function() = default;

lambda_span_function::lambda_span_function(std::function<Eigen::Matrix4d(double)> function)
    : fn(std::move(function)) {}

lambda_span_function::~lambda_span_function() = default;

// Calls the stored std::function; an empty one throws std::bad_function_call.
Eigen::Matrix4d lambda_span_function::evaluate(double u) const { return fn(u); }

function_item::function_item() = default;

function_item::function_item(const express::base& instance_value) : implicit_item(instance_value) {}

function_item::~function_item() = default;

// Works through the virtual start and end, so a subclass only defines those; piecewise_function
// overrides this to sum its spans.
double function_item::length() const { return end() - start(); }

kinds function_item::kind() const { return kinds::function_item; }

// The kind is folded, then a 0, so this hash depends on the kind alone.
std::size_t function_item::calc_hash() const { return hash_chain(kind()).fold(0).value(); }

// The callable is wrapped in a lambda_span_function; info_ keeps its default value.
functor_item::functor_item(double length, std::function<Eigen::Matrix4d(double)> fn,
                           const express::base& instance_value)
    : function_item(instance_value),
      length_(length),
      fn_(std::make_shared<lambda_span_function>(std::move(fn))) {}

functor_item::functor_item(double length, std::shared_ptr<const span_function> fn, span_info info,
                           const express::base& instance_value)
    : function_item(instance_value), length_(length), fn_(std::move(fn)), info_(info) {}

// A functor built with a null span_function fails here, at evaluation, not at construction.
Eigen::Matrix4d functor_item::operator()(double u) const { return required(fn_).evaluate(u); }

double functor_item::start() const { return 0.0; }
// The parameter always runs from 0 to length_, whatever the span function would accept outside
// that range.
double functor_item::end() const { return length_; }
item* functor_item::clone_() const { return new functor_item(*this); }
kinds functor_item::kind() const { return kinds::functor_item; }

piecewise_function::piecewise_function(
    double start, const std::vector<std::shared_ptr<const function_item>>& spans,
    const express::base& instance_value)
    : function_item(instance_value), start_(start), spans_(spans) {}

// Joins the spans of every piece in order, one level deep; the pieces' own starts are dropped and
// only start is kept. A null piece throws.
piecewise_function::piecewise_function(
    double start, const std::vector<std::shared_ptr<piecewise_function>>& pieces,
    const express::base& instance_value)
    : function_item(instance_value), start_(start) {
    for (const auto& piece : pieces) {
        const auto& spans = required(piece).spans_;
        spans_.insert(spans_.end(), spans.begin(), spans.end());
    }
}

double piecewise_function::start() const { return start_; }

// end depends on length, so every call sums all the spans again; for example, start 5 with spans
// of 10 and 20 gives end 35.
double piecewise_function::end() const { return start() + length(); }

double piecewise_function::length() const {
    double sum = 0.0;
    // One null span throws and makes the whole range query fail.
    for (const auto& span : spans_) sum += required(span).length();
    return sum;
}

item* piecewise_function::clone_() const { return new piecewise_function(*this); }
kinds piecewise_function::kind() const { return kinds::piecewise_function; }

gradient_function::gradient_function(std::shared_ptr<const piecewise_function> horizontal,
                                     std::shared_ptr<const piecewise_function> vertical,
                                     const express::base& instance_value)
    : function_item(instance_value),
      horizontal_(std::move(horizontal)),
      vertical_(std::move(vertical)) {}

double gradient_function::start() const {
    // Example: a vertical part from 0 to 100 and a horizontal part from 10 to 80 give start 10 and
    // end 80, the range both cover.
    return later_start(required(vertical_).start(), required(horizontal_).start());
}

double gradient_function::end() const {
    return earlier_end(required(vertical_).end(), required(horizontal_).end());
}

item* gradient_function::clone_() const { return new gradient_function(*this); }
kinds gradient_function::kind() const { return kinds::gradient_function; }

cant_function::cant_function(std::shared_ptr<const gradient_function> gradient,
                             std::shared_ptr<const piecewise_function> cant,
                             const express::base& instance_value)
    : function_item(instance_value), gradient_(std::move(gradient)), cant_(std::move(cant)) {}

double cant_function::start() const {
    // Same overlap rule; the gradient's own range is already the overlap of its two parts.
    return later_start(required(cant_).start(), required(gradient_).start());
}

double cant_function::end() const {
    return earlier_end(required(cant_).end(), required(gradient_).end());
}

item* cant_function::clone_() const { return new cant_function(*this); }
kinds cant_function::kind() const { return kinds::cant_function; }

offset_function::offset_function(std::shared_ptr<const function_item> basis,
                                 std::shared_ptr<const piecewise_function> offset,
                                 const express::base& instance_value)
    : function_item(instance_value), basis_(std::move(basis)), offset_(std::move(offset)) {}

// The offset does not bound the range, but an offset function without one
// is not initialised either.
double offset_function::start() const {
    required(offset_);
    return required(basis_).start();
}

double offset_function::end() const {
    required(offset_);
    return required(basis_).end();
}

item* offset_function::clone_() const { return new offset_function(*this); }
kinds offset_function::kind() const { return kinds::offset_function; }

}  // namespace korvane::geom::taxonomy
