#pragma once

// What steers the test kit's kernels (mesh_kernel.h, and through it the test
// kernel plugins) and the test mapping plugin: knobs carried in the settings
// members that the library reserves for plugins, so that a test sets them on
// the settings it hands to a registry, an iterator or a converter and they
// reach the plugins by the library's own settings path.
//
// Each knob is read at the moment of use, from the settings the kernel or
// mapping holds then; an absent knob means the default behaviour.

#include <set>
#include <string>

#include <boost/optional.hpp>

#include "korvane/geometry/settings.h"

namespace korvane::test::knobs {

// "throw-init": the test mapping's initialize_settings throws
// std::runtime_error(init_failure) before it changes anything.
inline boost::optional<bool>& throw_init(geom::settings& s) { return s.plugin_flag_1; }
inline constexpr const char* init_failure = "Test mapping refuses to initialize its settings";

// "throw-tasks": the test mapping's get_representation_tasks throws
// std::runtime_error(tasks_failure) before it lists anything.
inline boost::optional<bool>& throw_tasks(geom::settings& s) { return s.plugin_flag_2; }
inline constexpr const char* tasks_failure = "Test mapping refuses to list its tasks";

// "throw-unify": a kit kernel's unify_shapes throws
// std::runtime_error(unify_failure).
inline boost::optional<bool>& throw_unify(geom::settings& s) { return s.plugin_flag_3; }
inline constexpr const char* unify_failure = "Test kernel refuses to unify shapes";

// "throw-clone": a kit kernel's clone throws std::runtime_error(clone_failure).
inline boost::optional<bool>& throw_clone(geom::settings& s) { return s.plugin_flag_4; }
inline constexpr const char* clone_failure = "Test kernel refuses to clone";

// A per-item delay: a kit kernel sleeps this many milliseconds before each
// item it converts with an implemented overload (nothing when absent, zero
// or negative).
inline boost::optional<double>& item_delay_ms(geom::settings& s) { return s.plugin_number_1; }

// A tessellation factor: a kit kernel divides the angular and linear
// deflections by it when it turns loops into polygons (and multiplies a
// positive circle-segments by it), so a factor above 1 gives circles more
// segments. Absent, zero or negative: 1.
inline boost::optional<double>& tessellation_factor(geom::settings& s) { return s.plugin_number_2; }

// How a kit kernel that supports openings answers process_openings:
enum openings_mode : int {
    // output gets a copy of every result; true. The default.
    subtract = 0,
    // output gets a copy of every result; false.
    fail = 1,
    // throws std::runtime_error(openings_failure) and leaves output alone.
    raise = 2,
    // output gets a copy of every result but the last; false.
    fewer = 3,
    // throws openings_failure as a plain text, no std::exception, and
    // leaves output alone.
    raise_other = 4,
};
inline boost::optional<int>& openings(geom::settings& s) { return s.plugin_integer_3; }
inline constexpr const char* openings_failure = "Test kernel refuses to subtract openings";

// "throw-parent": the test mapping's find_parent throws
// std::runtime_error(parent_failure).
inline boost::optional<bool>& throw_parent(geom::settings& s) { return s.plugin_flag_5; }
inline constexpr const char* parent_failure = "Test mapping refuses to find parents";

// "throw-parent-text-of": the test mapping's find_parent of the instance of
// this id throws parent_failure as a plain text (no std::exception), which
// nothing on the way catches.
inline boost::optional<int>& throw_parent_text_of(geom::settings& s) { return s.plugin_integer_4; }

// "refuse-output-of": a kit kernel makes the meshes of the items made from
// the instances of these ids so that they refuse to be triangulated or
// serialised (std::runtime_error(output_failure)), as do the meshes moved
// or copied from them and combined onto them.
inline boost::optional<std::set<int>>& refuse_output_of(geom::settings& s) {
    return s.plugin_integer_set;
}
inline constexpr const char* output_failure = "Test mesh refuses to be triangulated or serialised";

// The witness of the test mapping's initialize_settings: it sets this text
// and changes nothing else, so a test sees whether the settings a mapping
// settled on reached another object.
inline boost::optional<std::string>& mapping_witness(geom::settings& s) { return s.plugin_text_1; }
inline constexpr const char* witness_text = "initialized by the test mapping";

// The same knobs read from a const value.
inline const boost::optional<bool>& throw_init(const geom::settings& s) { return s.plugin_flag_1; }
inline const boost::optional<bool>& throw_tasks(const geom::settings& s) { return s.plugin_flag_2; }
inline const boost::optional<bool>& throw_unify(const geom::settings& s) { return s.plugin_flag_3; }
inline const boost::optional<bool>& throw_clone(const geom::settings& s) { return s.plugin_flag_4; }
inline const boost::optional<bool>& throw_parent(const geom::settings& s) {
    return s.plugin_flag_5;
}
inline const boost::optional<double>& item_delay_ms(const geom::settings& s) {
    return s.plugin_number_1;
}
inline const boost::optional<double>& tessellation_factor(const geom::settings& s) {
    return s.plugin_number_2;
}
inline const boost::optional<int>& openings(const geom::settings& s) { return s.plugin_integer_3; }
inline const boost::optional<int>& throw_parent_text_of(const geom::settings& s) {
    return s.plugin_integer_4;
}
inline const boost::optional<std::set<int>>& refuse_output_of(const geom::settings& s) {
    return s.plugin_integer_set;
}
inline const boost::optional<std::string>& mapping_witness(const geom::settings& s) {
    return s.plugin_text_1;
}

}  // namespace korvane::test::knobs
