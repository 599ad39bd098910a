#pragma once

#include <string>

namespace korvane::impl {

// The upper-case form of a declaration name, as every declaration stores it.
std::string to_upper_name(const std::string& name);
// The lower-case form, converted the same way (plugin file names).
std::string to_lower_name(const std::string& name);

// The key a name look-up compares with: the name itself when it holds no
// lower-case letter, else its upper-case copy in the caller's scratch buffer.
const std::string& upper_name_key(const std::string& name, std::string& scratch);

}  // namespace korvane::impl
