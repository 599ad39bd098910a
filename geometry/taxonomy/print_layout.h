#pragma once

// The layout shared by the item printers: every printer writes its own lines
// at the indentation it is given and the items it holds further in by
// `nested_indent`; every line ends with std::endl. Absent members (null
// pointers) print nothing.

#include <ostream>

namespace korvane::geom::taxonomy::printing {

constexpr int nested_indent = 4;

// Writes `indent` spaces (none for a count below 1).
inline std::ostream& indented(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i) out.put(' ');
    return out;
}

// Prints the member item at `indent` when it is set.
template <class Pointer>
void print_member(std::ostream& out, const Pointer& member, int indent) {
    if (member) member->print(out, indent);
}

}  // namespace korvane::geom::taxonomy::printing
