// The item printers. Their text layout is not built yet: every printer
// throws korvane::not_implemented_error until then, so no caller can take a
// half-written dump for a real one.

#include "korvane/geometry/exceptions.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/sweeps.h"

namespace korvane::geom::taxonomy {

void item::print(std::ostream&, int) const { throw not_implemented_error(); }

void matrix4::print(std::ostream&, int) const { throw not_implemented_error(); }

void cartesian_base<3>::print(std::ostream&, int) const { throw not_implemented_error(); }

void colour::print(std::ostream&, int) const { throw not_implemented_error(); }

void style::print(std::ostream&, int) const { throw not_implemented_error(); }

void line::print(std::ostream&, int) const { throw not_implemented_error(); }

void circle::print(std::ostream&, int) const { throw not_implemented_error(); }

void ellipse::print(std::ostream&, int) const { throw not_implemented_error(); }

void trimmed_curve::print(std::ostream&, int) const { throw not_implemented_error(); }

void extrusion::print(std::ostream&, int) const { throw not_implemented_error(); }

void face::print_impl(std::ostream&, int) const { throw not_implemented_error(); }

void shell::print_impl(std::ostream&, int) const { throw not_implemented_error(); }

void loft::print_impl(std::ostream&, int) const { throw not_implemented_error(); }

}  // namespace korvane::geom::taxonomy
