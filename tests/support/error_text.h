#pragma once

#include <functional>
#include <string>

namespace korvane::test {

// The what() of the std::exception `f` throws, or "<no error>" when it
// returns normally: lets a table of cases compare messages in one line.
std::string error_of(const std::function<void()>& f);

}  // namespace korvane::test
