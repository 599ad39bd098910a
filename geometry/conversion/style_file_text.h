#pragma once

// Reading a default-style file (default_styles.cpp): the file is opened and
// read once, within a size limit, and the text is checked before the JSON
// reader sees it. Internal to the library.

#include <cstddef>
#include <string>

namespace korvane::geom::impl {

// Style files hold a few dozen small members. Beyond this the reader's
// tree costs far more memory and time than any style table needs.
constexpr std::size_t maximum_style_file_size = std::size_t{16} * 1024 * 1024;

// The whole text of the file at `path`, read through one open. Never reads
// more than maximum_style_file_size + 1 bytes, so a pipe or device that
// never ends is given up once it passes the limit.
// Throws boost::property_tree::json_parser_error (naming `path`):
// "cannot open file" when it does not open (a path holding a NUL byte
// included); "cannot read file (<reason>)" when reading fails (a folder);
// a text naming the size and the limit when the file is larger.
std::string read_style_file(const std::string& path);

// The JSON reader descends one call level per nested array or object, and
// so does the destruction of the tree it builds: a text nested deep enough
// exhausts the stack. A style file is three levels deep.
constexpr int maximum_style_nesting = 1000;

// Throws json_parser_error "arrays and objects nested more than 1000 deep"
// with `path` and the line where the limit is passed when `text` nests
// deeper. Brackets inside strings do not count.
void refuse_deep_nesting(const std::string& text, const std::string& path);

}  // namespace korvane::geom::impl
