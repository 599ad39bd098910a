/*
 * Drives the aggregate builder, which collects the elements of one list into a variant whose
 * alternative fixes the list's kind, and checks what it holds, how many elements it counted and
 * what it logged. Every test builds a fresh builder over a stored_log and feeds it appends, nested
 * lists, empty inner lists or unsupported kinds. It then reads value(), element_count() or the
 * shape close() returns. Elements that do not fit the kind already set are logged and dropped, yet
 * still counted. The last test hands one aggregate_scratch to several builders in turn, showing
 * that reused buffers start empty and that settle returns lists of exact size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/parameter_type.h"
#include "parse/document/reader/values/aggregate_builder.h"
#include "tests/parse/document/reader_fixtures.h"

namespace {

using namespace korvane;
using impl::aggregate_builder;
using impl::reference_value;
using shape = aggregate_builder::shape;

// The accumulated list as text: "[1,2]", "[[1],[]]", "[#7@3]"; "-" for
// nothing yet.
std::string render(const aggregate_builder& builder) {
    using test::render_list;
    using test::render_real;
    const auto integer = [](std::int64_t v) { return std::to_string(v); };
    const auto string = [](const std::string& s) { return "'" + s + "'"; };
    // The variant alternative tells the kind. Alternatives 1 to 5 are flat lists of integers,
    // reals, strings, binaries and references, and 6 to 8 are lists of lists of integers, reals
    // and references. Alternative 0, reached by default, means no kind is set yet.
    const auto& value = builder.value();
    switch (value.index()) {
        case 1:
            return render_list(std::get<1>(value), integer);
        case 2:
            return render_list(std::get<2>(value), render_real);
        case 3:
            return render_list(std::get<3>(value), string);
        case 4:
            return render_list(std::get<4>(value), test::render_bits);
        case 5:
            return render_list(std::get<5>(value), test::render_reference);
        case 6:
            return render_list(std::get<6>(value),
                               [&](const auto& l) { return render_list(l, integer); });
        case 7:
            return render_list(std::get<7>(value),
                               [](const auto& l) { return render_list(l, render_real); });
        case 8:
            return render_list(std::get<8>(value), [](const auto& l) {
                return render_list(l, test::render_reference);
            });
        default:
            return "-";
    }
}

// Builds a reference to instance `id` written at byte `offset`; render shows it as "#id@offset",
// so reference(1, 10) reads "#1@10".
reference_value reference(std::uint32_t id, std::size_t offset) {
    return reference_value(instance_reference{id, offset});
}

// One scripted run: `steps` is applied to a fresh builder, `value` is the expected render,
// `elements` the expected element_count and `log` the expected lines in order.
struct step_case {
    const char* name;
    std::function<void(aggregate_builder&)> steps;
    std::string value;
    // Counts every append the steps made, dropped ones too: "string into integers is dropped"
    // renders [1] yet expects 2.
    std::size_t elements;
    std::vector<std::string> log;
};

TEST(AggregateBuilder, AppendingElementsAndInnerLists) {
    const step_case cases[] = {
        {"integers",
         [](auto& b) { b.append(std::int64_t{1}), b.append(std::int64_t{2}); },
         "[1,2]",
         2,
         {}},
        {"integer then real promotes the list",
         [](auto& b) { b.append(std::int64_t{1}), b.append(2.5); },
         "[1,2.5]",
         2,
         {}},
        {"real then integer converts the integer",
         [](auto& b) { b.append(2.5), b.append(std::int64_t{1}); },
         "[2.5,1]",
         2,
         {}},
        {"strings",
         [](auto& b) { b.append(std::string("a")), b.append(std::string("b")); },
         "['a','b']",
         2,
         {}},
        {"references",
         [](auto& b) { b.append(reference(1, 10)), b.append(reference(2, 13)); },
         "[#1@10,#2@13]",
         2,
         {}},
        {"string into integers is dropped",
         [](auto& b) { b.append(std::int64_t{1}), b.append(std::string("a")); },
         "[1]",
         2,
         {"error: Inconsistent aggregate valuation while attempting to append STRING to an "
          "aggregate of INT"}},
        {"reference into reals is dropped",
         [](auto& b) { b.append(1.5), b.append(reference(4, 0)); },
         "[1.5]",
         2,
         {"error: Inconsistent aggregate valuation while attempting to append ENTITY INSTANCE "
          "to an aggregate of DOUBLE"}},
        {"inner lists of integers then of reals",
         [](auto& b) {
             // An inner list of reals after one of integers is taken as well, and each number
             // renders as written, so both orders keep every value.
             b.append_nested(std::vector<std::int64_t>{1, 2});
             b.append_nested(std::vector<double>{3.5});
         },
         "[[1,2],[3.5]]",
         2,
         {}},
        {"inner list of reals then of integers",
         [](auto& b) {
             b.append_nested(std::vector<double>{3.5});
             b.append_nested(std::vector<std::int64_t>{1, 2});
         },
         "[[3.5],[1,2]]",
         2,
         {}},
        {"element after inner list is dropped",
         [](auto& b) {
             // The first append makes this a list of lists, so a flat integer after it is logged
             // with both kinds and left out.
             b.append_nested(std::vector<std::int64_t>{1});
             b.append(std::int64_t{2});
         },
         "[[1]]",
         2,
         {"error: Inconsistent aggregate valuation while attempting to append INT to an "
          "aggregate of AGGREGATE OF INT"}},
        {"inner list after element is dropped",
         [](auto& b) {
             b.append(std::int64_t{1});
             b.append_nested(std::vector<std::int64_t>{2});
         },
         "[1]",
         2,
         {"error: Inconsistent aggregate valuation while attempting to append AGGREGATE OF INT "
          "to an aggregate of INT"}},
        {"inner references into inner integers are dropped",
         [](auto& b) {
             b.append_nested(std::vector<std::int64_t>{1});
             b.append_nested(std::vector<reference_value>{reference(5, 1)});
         },
         "[[1]]",
         2,
         {"error: Inconsistent aggregate valuation while attempting to append AGGREGATE OF "
          "ENTITY INSTANCE to an aggregate of AGGREGATE OF INT"}},
        {"unsupported kinds are counted and dropped",
         [](auto& b) {
             // An unsupported kind logs UNS031 and sets no kind, so the integer after it still
             // starts a list of integers.
             b.append_unsupported(argument_bool);
             b.append(std::int64_t{1});
         },
         "[1]",
         2,
         {"error UNS031: Aggregates of BOOL are not supported in the Korvane parser"}},
        {"empty inner lists keep their positions in a list of lists",
         [](auto& b) {
             // In a list of lists an empty inner list is an element in its own right and keeps its
             // place, giving four elements.
             b.push_empty_nested();
             b.append_nested(std::vector<std::int64_t>{1, 2});
             b.push_empty_nested();
             b.append_nested(std::vector<std::int64_t>{3});
         },
         "[[],[1,2],[],[3]]",
         4,
         {}},
        {"empty inner list in a flat list is dropped",
         [](auto& b) {
             b.append(std::int64_t{1});
             b.push_empty_nested();
         },
         "[1]",
         2,
         {"error: Inconsistent aggregate valuation while attempting to append an empty nested "
          "aggregate"}},
        {"empty inner lists before a flat element are dropped",
         [](auto& b) {
             // Two empty inner lists followed by a flat string: the string is kept, each empty
             // inner list gets its own log line, and all three appends are counted.
             b.push_empty_nested();
             b.push_empty_nested();
             b.append(std::string("x"));
         },
         "['x']",
         3,
         {"error: Inconsistent aggregate valuation while attempting to append an empty nested "
          "aggregate",
          "error: Inconsistent aggregate valuation while attempting to append an empty nested "
          "aggregate"}},
    };
    // Each case gets its own log and builder, so no kind or log line leaks from one case into the
    // next.
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::stored_log log;
        aggregate_builder builder(log.get());
        c.steps(builder);
        EXPECT_EQ(render(builder), c.value);
        EXPECT_EQ(builder.element_count(), c.elements);
        EXPECT_EQ(log.lines(), c.log);
    }
}

// A builder that saw no element takes its kind from the declared aggregation type on close, and
// logs nothing whether or not a kind fits.
TEST(AggregateBuilder, EmptyAggregatesTakeTheDeclaredKind) {
    using st = simple_type;
    using agg = aggregation_type;
    // A LIST with bounds 0 and -1 over the given element type, as the declared type close()
    // receives.
    const auto list_of = [](parameter_type* element) {
        return std::make_unique<agg>(agg::list_type, 0, -1, element);
    };
    struct row {
        const char* name;
        std::unique_ptr<agg> declared;
        // The variant alternative close() should leave, 0 for none.
        std::size_t alternative;
        shape result;
    };
    row rows[] = {
        {"LIST OF INTEGER", list_of(new st(st::integer_type)), 1, shape::list},
        {"LIST OF REAL", list_of(new st(st::real_type)), 2, shape::list},
        {"LIST OF STRING", list_of(new st(st::string_type)), 3, shape::list},
        {"LIST OF BINARY", list_of(new st(st::binary_type)), 4, shape::list},
        {"LIST OF LIST OF INTEGER",
         list_of(new agg(agg::list_type, 0, -1, new st(st::integer_type))), 6, shape::list},
        {"LIST OF LIST OF REAL", list_of(new agg(agg::list_type, 0, -1, new st(st::real_type))), 7,
         shape::list},
        // No list kind holds booleans, logicals or a third level: the value
        // is an empty aggregate of no known kind.
        {"LIST OF BOOLEAN", list_of(new st(st::boolean_type)), 0, shape::empty_aggregate},
        {"LIST OF LOGICAL", list_of(new st(st::logical_type)), 0, shape::empty_aggregate},
        {"LIST OF LIST OF STRING", list_of(new agg(agg::list_type, 0, -1, new st(st::string_type))),
         0, shape::empty_aggregate},
        {"no declared type", nullptr, 0, shape::empty_aggregate},
    };
    for (row& r : rows) {
        SCOPED_TRACE(r.name);
        test::stored_log log;
        aggregate_builder builder(log.get());
        // close() returns list when the declared element type maps to one of the list
        // alternatives, and empty_aggregate otherwise, a null declared type included.
        EXPECT_EQ(builder.close(r.declared.get()), r.result);
        EXPECT_EQ(builder.value().index(), r.alternative);
        // An empty list of a known kind renders "[]"; no kind renders "-".
        EXPECT_EQ(render(builder), r.alternative == 0 ? "-" : "[]");
        EXPECT_TRUE(log.lines().empty());
    }
}

// The shapes close() reports after elements were fed: a list, a list holding only empty inner
// lists, or nothing when every element was dropped.
TEST(AggregateBuilder, ClosingShapes) {
    test::stored_log log;
    {
        // Elements met: the declared kind does not matter.
        aggregate_builder builder(log.get());
        builder.append(std::int64_t{4});
        // With an element already kept, close() returns list even when no declared type is given.
        EXPECT_EQ(builder.close(nullptr), shape::list);
        EXPECT_EQ(render(builder), "[4]");
    }
    {
        // Only empty inner lists of no known kind: "(())".
        aggregate_builder builder(log.get());
        builder.push_empty_nested();
        // Only empty inner lists give aggregate_of_empty_aggregate and leave the variant at
        // alternative 0, so there is no list value to read.
        EXPECT_EQ(builder.close(nullptr), shape::aggregate_of_empty_aggregate);
        EXPECT_EQ(builder.value().index(), 0u);
    }
    {
        // Every element dropped: nothing to store.
        aggregate_builder builder(log.get());
        builder.append_unsupported(argument_logical);
        // The only append was unsupported, so nothing was kept and close() returns nothing.
        EXPECT_EQ(builder.close(nullptr), shape::nothing);
    }
    // The three builders share one log, and only the unsupported LOGICAL wrote to it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "error UNS031: Aggregates of LOGICAL are not supported in the "
                               "Korvane parser"});
}

// An empty inner list after flat elements is logged and left out; the two integers stay and the
// count still rises to 3.
TEST(AggregateBuilder, PushEmptyNestedOnAFlatListKeepsTheList) {
    test::stored_log log;
    aggregate_builder builder(log.get());
    builder.append(std::int64_t{1});
    builder.append(std::int64_t{2});
    builder.push_empty_nested();
    EXPECT_EQ(render(builder), "[1,2]");
    EXPECT_EQ(builder.element_count(), 3u);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error: Inconsistent aggregate valuation while attempting "
                                       "to append an empty nested aggregate"});
}

TEST(AggregateBuilder, UndefinedSimpleTypeLeavesTheEmptyTyping) {
    test::stored_log log;
    aggregation_type broken(aggregation_type::list_type, 0, -1,
                            new simple_type(static_cast<simple_type::data_type>(7)));
    aggregate_builder builder(log.get());
    try {
        // A simple type outside those set_empty_typed knows makes it throw korvane::exception with
        // this message.
        builder.set_empty_typed(&broken);
        FAIL() << "no exception";
    } catch (const korvane::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid simple type encountered");
    }
}

// Lists built one after another in buffers that are handed back: each gets
// only its own elements, and what is settled has its exact size.
TEST(AggregateBuilder, ReusedBuffersCarryNothingIntoTheNextList) {
    test::stored_log log;
    // One scratch serves every builder below; the builders take their buffers from it, and settle
    // returns a list of exact size.
    impl::aggregate_scratch scratch;
    // Builds a list of integers on the shared scratch and returns the builder, whose value still
    // holds the list.
    const auto build_integers = [&](std::initializer_list<std::int64_t> values) {
        aggregate_builder builder(log.get(), &scratch);
        for (std::int64_t v : values) builder.append(v);
        return builder;
    };

    aggregate_builder longer = build_integers({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Settling the nine integers yields a vector whose capacity equals its size.
    std::vector<std::int64_t> settled = scratch.settle(std::get<1>(longer.value()));
    EXPECT_EQ(settled, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(settled.capacity(), settled.size());

    aggregate_builder shorter = build_integers({10});
    EXPECT_EQ(render(shorter), "[10]");
    // The buffer of the longer list was taken again.
    EXPECT_GE(std::get<1>(shorter.value()).capacity(), 9u);
    EXPECT_EQ(scratch.settle(std::get<1>(shorter.value())), std::vector<std::int64_t>{10});

    // An integer buffer promoted to reals, and references.
    aggregate_builder mixed(log.get(), &scratch);
    // An integer buffer from the scratch, promoted to reals by the second append, renders both
    // numbers.
    mixed.append(std::int64_t{1});
    mixed.append(2.5);
    EXPECT_EQ(render(mixed), "[1,2.5]");
    aggregate_builder references(log.get(), &scratch);
    references.append(reference(7, 3));
    references.append(reference(8, 9));
    EXPECT_EQ(scratch.settle(std::get<5>(references.value())).size(), 2u);
    aggregate_builder one_reference(log.get(), &scratch);
    // After two references were settled, a new builder of references holds just its own one.
    one_reference.append(reference(9, 12));
    EXPECT_EQ(render(one_reference), "[#9@12]");

    // Inner lists settle one by one, each to its own size.
    aggregate_builder outer(log.get(), &scratch);
    aggregate_builder first = build_integers({1, 2, 3});
    aggregate_builder second = build_integers({4});
    // The two inner buffers move into the outer list of lists; settling it sizes each inner list
    // to its own length, so the one-element list has capacity 1.
    outer.append_nested(std::move(std::get<1>(first.value())));
    outer.append_nested(std::move(std::get<1>(second.value())));
    const auto lists = scratch.settle(std::get<6>(outer.value()));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(lists[1].capacity(), 1u);
    // A builder made after all these still starts empty, and none of the runs logged anything.
    EXPECT_EQ(render(build_integers({5, 6})), "[5,6]");
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
