#pragma once

#include <string>

namespace korvane::impl {

// Writes the code points of a decoded literal into `text` by the decoder's
// output mode: 0 printable ASCII with `substitution` for everything else,
// 1 UTF-8, 2 printable ASCII with "\u" escapes. Throws korvane::exception
// "Invalid conversion mode" for any other mode.
void render_literal(const std::u32string& code_points, int mode, char substitution,
                    std::string& text);

}  // namespace korvane::impl
