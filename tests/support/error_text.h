#pragma once

#include <functional>
#include <string>

namespace korvane::test {

// The what() of the std::exception `f` throws, or "<no error>" when it
// returns normally: lets a table of cases compare messages in one line.
std::string error_of(const std::function<void()>& f);

// The what() of the std::exception `f` throws, prefixed by its class:
// "korvane: " for korvane::exception, "system: " for std::system_error,
// "runtime: " for any other std::runtime_error, "other: " for any other
// std::exception; "<no error>" when `f` returns normally. For tables of
// cases whose failures differ in class as well as in text.
std::string classified_error_of(const std::function<void()>& f);

// The same for an exception of class `Expected` only: an exception of any
// other class is not caught, so a case that throws the wrong class fails.
template <class Expected>
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Expected& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace korvane::test
