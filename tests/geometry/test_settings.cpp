/*
 * Checks that korvane::geom::settings matches an independent member table, both at compile time
 * and at run time, and that its values behave as optional members under defaults, required reads,
 * copy and move. The table macro is expanded once per check, with a different per-member macro
 * each time: type assertions, a member count, sample values, offset arithmetic and a failure
 * collector. Each expansion walks the same 102 names in the same order. Because of that, a
 * renamed, retyped, reordered, added or dropped member breaks at least one of these checks. The
 * run-time tests build fully populated values through all_present and report failures by member
 * name through members_failing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/optional/optional_io.hpp>

#include "korvane/geometry/settings.h"
#include "tests/support/error_text.h"

namespace {

using korvane::geom::settings;
namespace sd = korvane::geom::settings_detail;

using texts = std::vector<std::string>;
using numbers = std::vector<double>;
using text_set = std::set<std::string>;
using int_set = std::set<int>;

// The member table of the plugin interface, written out independently of the
// header: name and value type in the order a settings value holds them.
#define SETTINGS_TABLE(X)                              \
    X(plugin_text_1, std::string)                      \
    X(plugin_flag_1, bool)                             \
    X(plugin_flag_2, bool)                             \
    X(plugin_flag_3, bool)                             \
    X(plugin_number_1, double)                         \
    X(plugin_flag_4, bool)                             \
    X(plugin_flag_5, bool)                             \
    X(plugin_flag_6, bool)                             \
    X(plugin_flag_7, bool)                             \
    X(plugin_flag_8, bool)                             \
    X(plugin_flag_9, bool)                             \
    X(plugin_flag_10, bool)                            \
    X(plugin_text_2, std::string)                      \
    X(plugin_flag_11, bool)                            \
    X(plugin_flag_12, bool)                            \
    X(plugin_flag_13, bool)                            \
    X(plugin_flag_14, bool)                            \
    X(plugin_flag_15, bool)                            \
    X(plugin_number_2, double)                         \
    X(plugin_integer_1, sd::OutputDimensionalityTypes) \
    X(plugin_text_3, std::string)                      \
    X(plugin_flag_16, bool)                            \
    X(plugin_flag_17, bool)                            \
    X(plugin_text_4, std::string)                      \
    X(plugin_text_5, std::string)                      \
    X(plugin_text_6, std::string)                      \
    X(plugin_text_7, std::string)                      \
    X(plugin_text_8, std::string)                      \
    X(plugin_text_9, std::string)                      \
    X(plugin_flag_18, bool)                            \
    X(plugin_flag_19, bool)                            \
    X(plugin_text_10, std::string)                     \
    X(plugin_integer_2, sd::TriangulationMethod)       \
    X(plugin_flag_20, bool)                            \
    X(plugin_flag_21, bool)                            \
    X(plugin_flag_22, bool)                            \
    X(use_element_step_ids, bool)                      \
    X(use_element_guids, bool)                         \
    X(use_element_names, bool)                         \
    X(plugin_flag_23, bool)                            \
    X(model_offset, numbers)                           \
    X(apply_offset, numbers)                           \
    X(plugin_number_3, double)                         \
    X(max_offset, double)                              \
    X(defer_processing_first_element, bool)            \
    X(cache_shapes, bool)                              \
    X(plugin_flag_24, bool)                            \
    X(plugin_flag_25, bool)                            \
    X(plugin_integer_3, int)                           \
    X(rebase_threshold, double)                        \
    X(plugin_number_list_1, numbers)                   \
    X(plugin_number_list_2, numbers)                   \
    X(permissive_shape_reuse, bool)                    \
    X(no_parallel_mapping, bool)                       \
    X(keep_function_bottom_row, bool)                  \
    X(plugin_flag_26, bool)                            \
    X(plugin_flag_27, bool)                            \
    X(plugin_flag_28, bool)                            \
    X(plugin_flag_29, bool)                            \
    X(plugin_flag_30, bool)                            \
    X(plugin_number_4, double)                         \
    X(plugin_number_5, double)                         \
    X(plugin_number_6, double)                         \
    X(circle_segments, int)                            \
    X(force_space_transparency, double)                \
    X(plugin_flag_31, bool)                            \
    X(plugin_flag_32, bool)                            \
    X(plugin_flag_33, bool)                            \
    X(plugin_flag_34, bool)                            \
    X(element_hierarchy, bool)                         \
    X(apply_layersets, bool)                           \
    X(plugin_flag_35, bool)                            \
    X(plugin_flag_36, bool)                            \
    X(use_default_styles, bool)                        \
    X(max_openings, int)                               \
    X(skip_openings, bool)                             \
    X(iterator_output, sd::IteratorOutputOptions)      \
    X(plugin_text_list, texts)                         \
    X(plugin_text_set_1, text_set)                     \
    X(plugin_text_set_2, text_set)                     \
    X(plugin_integer_set, int_set)                     \
    X(convert_back_units, bool)                        \
    X(plugin_flag_37, bool)                            \
    X(unify_shapes, bool)                              \
    X(use_world_coords, bool)                          \
    X(weld_vertices, bool)                             \
    X(plugin_flag_38, bool)                            \
    X(plugin_flag_39, bool)                            \
    X(plugin_flag_40, bool)                            \
    X(plugin_number_7, double)                         \
    X(plugin_number_8, double)                         \
    X(plugin_flag_41, bool)                            \
    X(plugin_flag_42, bool)                            \
    X(plugin_flag_43, bool)                            \
    X(plugin_integer_4, int)                           \
    X(precision, double)                               \
    X(plugin_number_9, double)                         \
    X(unit_scale, double)                              \
    X(plugin_flag_44, bool)                            \
    X(plugin_flag_45, bool)                            \
    X(angular_deflection, double)                      \
    X(linear_deflection, double)

// Expanded once per table row, this asserts that the member is declared as boost::optional of
// exactly the listed type. A member with a plain type, or with an optional of a convertible type,
// fails to compile.
#define CHECK_TYPE(member, type)                                                          \
    static_assert(std::is_same<decltype(settings::member), boost::optional<type>>::value, \
                  #member " has the wrong type");
// The whole table expands to 102 static_asserts, one per row.
SETTINGS_TABLE(CHECK_TYPE)
#undef CHECK_TYPE

#define COUNT_MEMBER(member, type) +1
constexpr int member_count = 0 SETTINGS_TABLE(COUNT_MEMBER);
#undef COUNT_MEMBER
// The count expands to 0 +1 +1 ... with one +1 per table row. A row added to or removed from the
// table without a matching change here stops compilation. Together with the size check in the
// layout test, this catches members added to the struct but not to the table.
static_assert(member_count == 102);

// The enumerations and integers share the 32-bit layout of the interface.
static_assert(sizeof(sd::IteratorOutputOptions) == 4 && sizeof(sd::TriangulationMethod) == 4 &&
              sizeof(sd::OutputDimensionalityTypes) == 4 && sizeof(int) == 4);

// A value of each member type that differs from a default-constructed one.
template <class T>
T sample();
// Each specialisation must differ from the value-initialised T. Otherwise the copy and move tests
// could pass on a member that was never copied.
template <>
std::string sample() {
    // At this length the text exceeds the inline buffer of common std::string implementations, so
    // copies and moves act on an allocated buffer.
    return "a text long enough to live on the heap, not inline";
}
template <>
bool sample() {
    return true;
}
template <>
double sample() {
    return 2.5;
}
template <>
int sample() {
    // A negative value, so a sign lost in copying would show.
    return -7;
}
template <>
sd::IteratorOutputOptions sample() {
    return sd::SERIALIZED;
}
template <>
sd::OutputDimensionalityTypes sample() {
    return sd::CURVES_SURFACES_AND_SOLIDS;
}
template <>
sd::TriangulationMethod sample() {
    return sd::POLYHEDRON_WITH_HOLES;
}
template <>
numbers sample() {
    // Three elements with mixed signs, so the comparisons check both order and length.
    return {1.0, -2.0, 3.5};
}
template <>
texts sample() {
    // The empty middle element checks that copies keep empty entries and their position.
    return {"x", "", "y"};
}
template <>
text_set sample() {
    return {"a", "b"};
}
template <>
int_set sample() {
    // Erasing 4 in the independence test relies on 4 being one of these elements.
    return {-1, 4};
}

// Returns a value in which each table member is present and holds sample<type>(). The copy and
// move tests start from it.
settings all_present() {
    settings s;
// Each row becomes one assignment of the sample for that row's type.
#define SET_SAMPLE(member, type) s.member = sample<type>();
    SETTINGS_TABLE(SET_SAMPLE)
#undef SET_SAMPLE
    return s;
}

// Names of the members for which `test` fails, so a failure names them all.
template <class Test>
std::vector<std::string> members_failing(Test test) {
    // The names are collected in table order, so a failed EXPECT_EQ against an empty list prints
    // every offending member at once.
    std::vector<std::string> failing;
// The test gets a pointer to data member of type boost::optional<type> settings::*. A generic
// lambda is therefore instantiated once per distinct member type.
#define RUN_TEST(member, type) \
    if (!test(&settings::member)) failing.push_back(#member);
    SETTINGS_TABLE(RUN_TEST)
#undef RUN_TEST
    return failing;
}

using no_failures = std::vector<std::string>;

TEST(SettingsLayout, MembersLieInTableOrderWithNothingElseBetween) {
    // Lay the table out as a compiler lays out a class of these members:
    // each at the next offset aligned for it, the whole rounded up to the
    // largest alignment. Equal offsets and size mean equal order and no
    // member added, dropped or moved.
    const settings s;
    // Pointers are taken as char so that their difference is a byte offset.
    const auto* base = reinterpret_cast<const char*>(&s);
    std::size_t expected = 0;
    std::size_t largest_alignment = 1;
    std::vector<std::string> misplaced;
// Rounds the running offset up to the member's alignment and then adds the member's size. For
// example, with expected at 41 and an alignment of 8, (41 + 7) / 8 * 8 gives 48, and a member of
// size 16 moves expected to 64.
#define CHECK_OFFSET(member, type)                                        \
    {                                                                     \
        constexpr std::size_t alignment = alignof(boost::optional<type>); \
        expected = (expected + alignment - 1) / alignment * alignment;    \
        largest_alignment = std::max(largest_alignment, alignment);       \
        if (reinterpret_cast<const char*>(&s.member) - base !=            \
            static_cast<std::ptrdiff_t>(expected))                        \
            misplaced.push_back(#member);                                 \
        expected += sizeof(boost::optional<type>);                        \
    }
    // Any member whose real offset differs from the computed one is recorded, and the walk
    // continues, so a single shift can list several later members.
    SETTINGS_TABLE(CHECK_OFFSET)
#undef CHECK_OFFSET
    expected = (expected + largest_alignment - 1) / largest_alignment * largest_alignment;
    // The padded end must equal sizeof(settings). A member present in the struct but not in the
    // table, or extra trailing data, would make these differ.
    EXPECT_EQ(misplaced, no_failures{});
    // The final rounding just above mirrors the padding a compiler adds so that arrays of the
    // class keep each element aligned.
    EXPECT_EQ(sizeof(settings), expected);
}

// Compares each optional's start address with the address of its held value. The check requires
// the stored value to lie after the optional's start, with the presence flag ahead of it, for both
// a trivial type and a class type.
TEST(SettingsLayout, PresenceFlagComesBeforeTheValue) {
    settings s;
    // Both members are made present first, because the value's address is taken through operator*,
    // which requires a present optional.
    s.precision = 0.25;
    s.plugin_text_1 = std::string("t");
    const auto* precision_start = reinterpret_cast<const char*>(&s.precision);
    const auto* text_start = reinterpret_cast<const char*>(&s.plugin_text_1);
    EXPECT_LT(precision_start, reinterpret_cast<const char*>(&*s.precision));
    EXPECT_LT(text_start, reinterpret_cast<const char*>(&*s.plugin_text_1));
}

TEST(Settings, DefaultConstructedValueHasEveryMemberAbsent) {
    const settings s;
    // For an absent optional, operator! is true. The lambda therefore passes only for absent
    // members, and any member with a default initialiser shows up by name.
    EXPECT_EQ(members_failing([&](auto member) { return !(s.*member); }), no_failures{});
}

TEST(Settings, EmptyValueReadsTheDocumentedDefaults) {
    const settings s;
    // get_precision falls back to 1e-5 when precision is absent. The other members are read as a
    // caller would, through value_or with the matching settings::defaults entry.
    EXPECT_EQ(s.get_precision(), 1e-5);
    EXPECT_EQ(s.angular_deflection.value_or(settings::defaults::angular_deflection), 0.5);
    EXPECT_EQ(s.linear_deflection.value_or(settings::defaults::linear_deflection), 0.001);
    EXPECT_EQ(s.unit_scale.value_or(settings::defaults::unit_scale), 1.0);
    EXPECT_EQ(s.circle_segments.value_or(settings::defaults::circle_segments), 0);
    EXPECT_EQ(s.max_openings.value_or(settings::defaults::max_openings), 0);
    EXPECT_EQ(s.iterator_output.value_or(settings::defaults::iterator_output), sd::TRIANGULATED);
    // These two boolean defaults are true. That makes an explicit false distinguishable from
    // absent, which the next test relies on.
    EXPECT_TRUE(s.use_default_styles.value_or(settings::defaults::use_default_styles));
    EXPECT_TRUE(s.weld_vertices.value_or(settings::defaults::weld_vertices));
}

TEST(Settings, PresentMembersOverrideTheDefaults) {
    settings s;
    // 0.01 is chosen to differ from the 1e-5 default.
    s.precision = 0.01;
    s.use_default_styles = false;
    s.weld_vertices = false;
    EXPECT_EQ(s.get_precision(), 0.01);
    // An explicit false differs from absent, which reads as true.
    EXPECT_FALSE(s.use_default_styles.value_or(settings::defaults::use_default_styles));
    EXPECT_FALSE(s.weld_vertices.value_or(settings::defaults::weld_vertices));
    // A present zero is not replaced by the default.
    s.precision = 0.0;
    EXPECT_EQ(s.get_precision(), 0.0);
}

// get_required throws std::runtime_error for an absent member, and its message embeds the given
// name. error_of yields the message text, which is compared in full.
TEST(Settings, RequiredReadOfAnAbsentMemberNamesIt) {
    const settings s;
    using korvane::test::error_of;
    EXPECT_EQ(
        error_of<std::runtime_error>([&] { settings::get_required(s.max_offset, "max-offset"); }),
        "Setting 'max-offset' is not set and has no default");
    EXPECT_EQ(error_of<std::runtime_error>(
                  [&] { settings::get_required(s.apply_offset, "apply-offset"); }),
              "Setting 'apply-offset' is not set and has no default");
    EXPECT_EQ(error_of<std::runtime_error>([&] {
                  settings::get_required(s.force_space_transparency, "force-space-transparency");
              }),
              "Setting 'force-space-transparency' is not set and has no default");
    // A null name produces empty quotes in the message rather than a crash.
    EXPECT_EQ(error_of<std::runtime_error>([&] { settings::get_required(s.precision, nullptr); }),
              "Setting '' is not set and has no default");
}

// get_required returns the held value once the member is present. A present 0.0 is returned rather
// than treated as missing.
TEST(Settings, RequiredReadOfAPresentMemberGivesItsValue) {
    settings s;
    s.max_offset = 0.0;
    s.apply_offset = numbers{1, 2, 3};
    EXPECT_EQ(settings::get_required(s.max_offset, "max-offset"), 0.0);
    // Comparing addresses shows that get_required returns a reference to the stored vector, not a
    // copy.
    EXPECT_EQ(&settings::get_required(s.apply_offset, "apply-offset"), &*s.apply_offset);
}

// The lambda passes only when the copy's member is present and equal to the source's, so a dropped
// member and a wrong value both fail.
TEST(SettingsCopy, CopyConstructionKeepsEveryPresentValue) {
    const settings source = all_present();
    const settings copy(source);
    EXPECT_EQ(members_failing([&](auto member) {
                  return (copy.*member) && *(copy.*member) == *(source.*member);
              }),
              no_failures{});
}

// Each change below mutates the copy's container or string in place. The source must still equal
// the samples afterwards, so copying duplicates the held values instead of sharing them.
TEST(SettingsCopy, ChangingTheCopyLeavesTheSourceUnchanged) {
    const settings source = all_present();
    settings copy(source);
    copy.plugin_text_set_1->insert("c");
    copy.plugin_integer_set->erase(4);
    copy.apply_offset->push_back(9.0);
    copy.plugin_text_list->clear();
    copy.plugin_text_1->append("!");
    // Resetting makes the copy's precision absent. The source's precision must stay present.
    copy.precision.reset();
    EXPECT_EQ(*source.plugin_text_set_1, sample<text_set>());
    EXPECT_EQ(*source.plugin_integer_set, sample<int_set>());
    EXPECT_EQ(*source.apply_offset, sample<numbers>());
    EXPECT_EQ(*source.plugin_text_list, sample<texts>());
    EXPECT_EQ(*source.plugin_text_1, sample<std::string>());
    // Comparing an optional with a plain double holds only when the optional is present and equal
    // to 2.5.
    EXPECT_EQ(source.precision, sample<double>());
}

TEST(SettingsCopy, AssignmentFollowsThePresenceOfEachSourceMember) {
    // Present over absent constructs, absent over present empties, present
    // over present assigns.
    settings absent_members;
    // Only linear_deflection is present in this source. The assignment below must therefore turn
    // 101 present target members absent and keep one.
    absent_members.linear_deflection = 0.2;
    settings target = all_present();
    target = absent_members;
    // Afterwards, each member's presence must match the source's, in both directions.
    EXPECT_EQ(members_failing([&](auto member) {
                  return (target.*member).has_value() == (absent_members.*member).has_value();
              }),
              no_failures{});
    EXPECT_EQ(target.linear_deflection, 0.2);

    settings empty_target;
    // The right side is a temporary, so this is assignment from an rvalue into a target whose
    // members are all absent. A separate reference value is needed because the source no longer
    // exists after the statement.
    empty_target = all_present();
    const settings reference = all_present();
    EXPECT_EQ(members_failing([&](auto member) {
                  return (empty_target.*member) && *(empty_target.*member) == *(reference.*member);
              }),
              no_failures{});
}

// Move construction must leave every source member present. Strings and containers must be
// emptied, while the destination receives the sample values.
TEST(SettingsCopy, MovedFromMembersStayPresentWithEmptiedValues) {
    settings source = all_present();
    const settings moved(std::move(source));
    EXPECT_EQ(*moved.plugin_text_set_2, sample<text_set>());
    // The lambda passes when the moved-from member still has a value.
    EXPECT_EQ(members_failing([&](auto member) { return (source.*member).has_value(); }),
              no_failures{});
    EXPECT_TRUE(source.plugin_text_1->empty());
    EXPECT_TRUE(source.model_offset->empty());
    EXPECT_TRUE(source.plugin_integer_set->empty());

    settings assigned;
    settings again = all_present();
    // The same rules are checked for move assignment into a value whose members are all absent.
    assigned = std::move(again);
    EXPECT_EQ(*assigned.plugin_text_list, sample<texts>());
    EXPECT_TRUE(again.plugin_text_list.has_value());
    EXPECT_TRUE(again.plugin_text_list->empty());
}

}  // namespace
