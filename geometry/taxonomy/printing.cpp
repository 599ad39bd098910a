// The item printers: an indented text dump, one part per line, for
// diagnostics. Numbers go through the stream's own double insertion, so the
// caller's format and precision apply (six significant digits by default).

#include <cstring>
#include <ostream>
#include <string>

#include "geometry/taxonomy/print_layout.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/sweeps.h"

namespace korvane::geom::taxonomy {

using printing::indented;
using printing::nested_indent;
using printing::print_member;

namespace {

// " [R]" for a flag set to false (reversed), " [ ]" for true or unset.
const char* reversal_mark(const std::optional<bool>& flag) {
    return flag.value_or(true) ? " [ ]" : " [R]";
}

// Five spaces and the label on one line, then the colour starting under the
// end of the label.
void print_style_colour(std::ostream& out, int indent, const char* label, const colour& value) {
    static const char margin[] = "     ";
    indented(out, indent) << margin << label << std::endl;
    const auto label_width = static_cast<int>(std::strlen(margin) + std::strlen(label));
    value.print(out, indent + label_width);
}

// "start" or "end", then the point or the parameter it holds.
void print_trim_end(std::ostream& out, const char* label, const trim_end& end, int indent) {
    indented(out, indent) << label << std::endl;
    if (const auto* point = std::get_if<std::shared_ptr<point3>>(&end)) {
        print_member(out, *point, indent);
    } else if (const auto* parameter = std::get_if<double>(&end)) {
        indented(out, indent) << "parameter " << *parameter << std::endl;
    }
}

}  // namespace

void item::print(std::ostream& out, int indent) const {
    indented(out, indent) << kind_to_string(kind()) << std::endl;
}

void matrix4::print(std::ostream& out, int indent) const {
    print_impl(out, kind_to_string(kind()), indent);
}

void cartesian_base<3>::print(std::ostream& out, int indent) const {
    print_impl(out, kind_to_string(kind()), indent);
}

void colour::print(std::ostream& out, int indent) const {
    print_impl(out, kind_to_string(kind()), indent);
}

void style::print(std::ostream& out, int indent) const {
    indented(out, indent) << kind_to_string(kind()) << std::endl;
    indented(out, indent) << "     name " << name << std::endl;
    if (diffuse) print_style_colour(out, indent, "diffuse", diffuse);
    if (specular) print_style_colour(out, indent, "specular", specular);
}

void curve::print_impl(std::ostream& out, const std::string& name, int indent) const {
    indented(out, indent) << name << std::endl;
    print_member(out, matrix, indent + nested_indent);
}

void line::print(std::ostream& out, int indent) const {
    print_impl(out, kind_to_string(kind()), indent);
}

void circle::print(std::ostream& out, int indent) const {
    print_impl(out, kind_to_string(kind()), indent);
    indented(out, indent + nested_indent) << "radius " << radius << std::endl;
}

void ellipse::print(std::ostream& out, int indent) const {
    print_impl(out, kind_to_string(kind()), indent);
    indented(out, indent + nested_indent) << "radii " << radius << ' ' << radius2 << std::endl;
}

void trimmed_curve::print(std::ostream& out, int indent) const {
    indented(out, indent) << kind_to_string(kind()) << reversal_mark(orientation)
                          << reversal_mark(curve_sense) << std::endl;
    const int inner = indent + nested_indent;
    print_member(out, basis, inner);
    print_trim_end(out, "start", start, inner);
    print_trim_end(out, "end", end, inner);
    if (instance) {
        indented(out, inner);
        instance.to_string(out, false);
        out << std::endl;
    }
}

void extrusion::print(std::ostream& out, int indent) const {
    indented(out, indent) << kind_to_string(kind()) << ' ' << depth << std::endl;
    print_member(out, direction, indent + nested_indent);
    print_member(out, basis, indent + nested_indent);
}

void face::print_impl(std::ostream& out, int indent) const {
    if (!basis) return;
    indented(out, indent) << "basis" << std::endl;
    basis->print(out, indent + nested_indent);
}

void shell::print_impl(std::ostream& out, int indent) const {
    const char* state = closed ? (*closed ? "yes" : "no") : "unknown";
    indented(out, indent) << "closed " << state << std::endl;
}

// A loft without axis prints nothing here, like every absent member.
void loft::print_impl(std::ostream& out, int indent) const {
    if (!axis) return;
    indented(out, indent) << "axis" << std::endl;
    axis->print(out, indent + nested_indent);
}

}  // namespace korvane::geom::taxonomy
