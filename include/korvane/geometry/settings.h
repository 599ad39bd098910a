#pragma once

// The one value that configures geometry conversion, with the enumerations
// its members use. The taxonomy's algorithms read it as much as the
// conversion framework does, so it sits below both and includes neither; the
// text forms of the settings are the conversion's (conversion/settings_parsers.h).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "korvane/geometry/export.h"

namespace korvane::geom {

namespace settings_detail {

// The kind of element the iterator hands out. Texts: "TRIANGULATED",
// "NATIVE", "SERIALIZED".
enum IteratorOutputOptions : std::int32_t { TRIANGULATED = 0, NATIVE = 1, SERIALIZED = 2 };

// Texts: "CURVES", "SURFACES_AND_SOLIDS", "CURVES_SURFACES_AND_SOLIDS".
enum OutputDimensionalityTypes : std::int32_t {
    CURVES = 0,
    SURFACES_AND_SOLIDS = 1,
    CURVES_SURFACES_AND_SOLIDS = 2
};

// Texts: "TRIANGLE_MESH", "POLYHEDRON_WITHOUT_HOLES", "POLYHEDRON_WITH_HOLES".
enum TriangulationMethod : std::int32_t {
    TRIANGLE_MESH = 0,
    POLYHEDRON_WITHOUT_HOLES = 1,
    POLYHEDRON_WITH_HOLES = 2
};

}  // namespace settings_detail

// Every member is optional and absent until a host (or a mapping) sets it;
// the value supplies no defaults itself: each reader decides at the point of
// use what an absent member means (see `defaults` for the documented ones).
// Members are read and written directly, by this library and by plugins.
//
// The member order and types are part of the plugin interface: plugins
// receive the value by reference and by value. Add nothing, remove nothing,
// reorder nothing. Each member is a boost::optional (presence flag first, then
// the value); copying and moving are member-wise, and a moved-from member
// stays present with an emptied value.
//
// Members whose names begin with plugin_ are read by no code of this library;
// they are carried in every copy for the plugins. plugin_integer_1 holds the
// output dimensionality and plugin_integer_2 the triangulation method.
//
// Thread safety: a plain value with no shared state. Every object that needs
// settings keeps its own copy; a value must not be changed while another
// thread copies from it.
class KORVANE_GEOMETRY_API settings {
  public:
    // What the readers of this library take for an absent member. Members not
    // listed here are off (false) when absent, or have no reader here.
    struct defaults {
        static constexpr double precision = 1e-5;
        static constexpr double angular_deflection = 0.5;  // radians
        static constexpr double linear_deflection = 0.001;
        static constexpr double unit_scale = 1.0;
        // 0 or less: circles and ellipses are segmented by the deflections.
        static constexpr int circle_segments = 0;
        // 0: no limit.
        static constexpr int max_openings = 0;
        static constexpr settings_detail::IteratorOutputOptions iterator_output =
            settings_detail::TRIANGULATED;
        static constexpr bool use_default_styles = true;
        static constexpr bool weld_vertices = true;
    };

    boost::optional<std::string> plugin_text_1;
    boost::optional<bool> plugin_flag_1;
    boost::optional<bool> plugin_flag_2;
    boost::optional<bool> plugin_flag_3;
    boost::optional<double> plugin_number_1;
    boost::optional<bool> plugin_flag_4;
    boost::optional<bool> plugin_flag_5;
    boost::optional<bool> plugin_flag_6;
    boost::optional<bool> plugin_flag_7;
    boost::optional<bool> plugin_flag_8;
    boost::optional<bool> plugin_flag_9;
    boost::optional<bool> plugin_flag_10;
    boost::optional<std::string> plugin_text_2;
    boost::optional<bool> plugin_flag_11;
    boost::optional<bool> plugin_flag_12;
    boost::optional<bool> plugin_flag_13;
    boost::optional<bool> plugin_flag_14;
    boost::optional<bool> plugin_flag_15;
    boost::optional<double> plugin_number_2;
    boost::optional<settings_detail::OutputDimensionalityTypes> plugin_integer_1;
    boost::optional<std::string> plugin_text_3;
    boost::optional<bool> plugin_flag_16;
    boost::optional<bool> plugin_flag_17;
    boost::optional<std::string> plugin_text_4;
    boost::optional<std::string> plugin_text_5;
    boost::optional<std::string> plugin_text_6;
    boost::optional<std::string> plugin_text_7;
    boost::optional<std::string> plugin_text_8;
    boost::optional<std::string> plugin_text_9;
    boost::optional<bool> plugin_flag_18;
    boost::optional<bool> plugin_flag_19;
    boost::optional<std::string> plugin_text_10;
    boost::optional<settings_detail::TriangulationMethod> plugin_integer_2;
    boost::optional<bool> plugin_flag_20;
    boost::optional<bool> plugin_flag_21;
    boost::optional<bool> plugin_flag_22;
    // Geometry serializer object ids: the element GUID, else the element
    // name, else "id-" and the element id; with none true the unique id.
    boost::optional<bool> use_element_step_ids;
    boost::optional<bool> use_element_guids;
    boost::optional<bool> use_element_names;
    boost::optional<bool> plugin_flag_23;
    // Written by the iterator's offset removal: the three offsets it applied.
    boost::optional<std::vector<double>> model_offset;
    // Exactly three values used as the offset instead of a computed one.
    boost::optional<std::vector<double>> apply_offset;
    boost::optional<double> plugin_number_3;
    // Offsets longer than this are removed; absent: no offset removal.
    boost::optional<double> max_offset;
    boost::optional<bool> defer_processing_first_element;
    boost::optional<bool> cache_shapes;
    boost::optional<bool> plugin_flag_24;
    boost::optional<bool> plugin_flag_25;
    boost::optional<int> plugin_integer_3;
    // Meshes whose coordinates exceed this (when above 0) are re-centred.
    boost::optional<double> rebase_threshold;
    boost::optional<std::vector<double>> plugin_number_list_1;
    boost::optional<std::vector<double>> plugin_number_list_2;
    boost::optional<bool> permissive_shape_reuse;
    boost::optional<bool> no_parallel_mapping;
    // When true, evaluated function-item matrices keep their computed bottom
    // row instead of (0, 0, 0, 1).
    boost::optional<bool> keep_function_bottom_row;
    boost::optional<bool> plugin_flag_26;
    boost::optional<bool> plugin_flag_27;
    boost::optional<bool> plugin_flag_28;
    boost::optional<bool> plugin_flag_29;
    boost::optional<bool> plugin_flag_30;
    boost::optional<double> plugin_number_4;
    boost::optional<double> plugin_number_5;
    boost::optional<double> plugin_number_6;
    // Segments of a full circle or ellipse when positive.
    boost::optional<int> circle_segments;
    // Transparency given to the styles of space products.
    boost::optional<double> force_space_transparency;
    boost::optional<bool> plugin_flag_31;
    boost::optional<bool> plugin_flag_32;
    boost::optional<bool> plugin_flag_33;
    boost::optional<bool> plugin_flag_34;
    boost::optional<bool> element_hierarchy;
    boost::optional<bool> apply_layersets;
    boost::optional<bool> plugin_flag_35;
    boost::optional<bool> plugin_flag_36;
    boost::optional<bool> use_default_styles;
    // A product with more openings than this gets none subtracted.
    boost::optional<int> max_openings;
    boost::optional<bool> skip_openings;
    boost::optional<settings_detail::IteratorOutputOptions> iterator_output;
    boost::optional<std::vector<std::string>> plugin_text_list;
    boost::optional<std::set<std::string>> plugin_text_set_1;
    boost::optional<std::set<std::string>> plugin_text_set_2;
    boost::optional<std::set<int>> plugin_integer_set;
    // Coordinates are converted back to model units with unit_scale.
    boost::optional<bool> convert_back_units;
    boost::optional<bool> plugin_flag_37;
    boost::optional<bool> unify_shapes;
    boost::optional<bool> use_world_coords;
    boost::optional<bool> weld_vertices;
    boost::optional<bool> plugin_flag_38;
    boost::optional<bool> plugin_flag_39;
    boost::optional<bool> plugin_flag_40;
    boost::optional<double> plugin_number_7;
    boost::optional<double> plugin_number_8;
    boost::optional<bool> plugin_flag_41;
    boost::optional<bool> plugin_flag_42;
    boost::optional<bool> plugin_flag_43;
    boost::optional<int> plugin_integer_4;
    // The geometric tolerance.
    boost::optional<double> precision;
    boost::optional<double> plugin_number_9;
    // The length-unit factor that convert_back_units divides by.
    boost::optional<double> unit_scale;
    boost::optional<bool> plugin_flag_44;
    boost::optional<bool> plugin_flag_45;
    // Largest angle step (radians) when curves and function items are sampled.
    boost::optional<double> angular_deflection;
    // Largest chord distance when curves and function items are sampled.
    boost::optional<double> linear_deflection;

    // The precision, or its default when absent.
    double get_precision() const { return precision.value_or(defaults::precision); }

    // The value of a member that has no default. `name` is the setting's name
    // ("max-offset"); an absent member throws std::runtime_error
    // "Setting '<name>' is not set and has no default".
    template <class T>
    static const T& get_required(const boost::optional<T>& member, const char* name) {
        if (!member) throw_not_set(name);
        return *member;
    }

  private:
    [[noreturn]] static void throw_not_set(const char* name);
};

}  // namespace korvane::geom
