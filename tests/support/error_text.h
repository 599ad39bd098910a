#pragma once

#include <exception>
#include <functional>
#include <string>

namespace korvane::test {

// The what() of the std::exception `f` throws, or "<no error>" when it
// returns normally: lets a table of cases compare messages in one line.
std::string error_of(const std::function<void()>& f);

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

// The what() of the std::exception `f` throws, prefixed by its class:
// "korvane: " for korvane::exception, "system: " for std::system_error,
// "runtime: " for any other std::runtime_error, "other: " for any other
// std::exception; "<no error>" when `f` returns normally. For tables of
// cases whose failures differ in class as well as in text.
std::string classified_error_of(const std::function<void()>& f);

// A korvane::exception marked as such ("korvane::exception: " and its
// message), any other std::exception by its message alone: for tests where
// a failure must come as the library's own exception.
std::string library_error_of(const std::function<void()>& f);

// The class of a thrown exception as a test names it: `label` goes in front
// of the message of an exception of class Exception.
template <class Exception>
struct labelled {
    const char* label;
};

// The what() of the std::exception `f` throws behind the label of the first
// of `labels` whose class it is (as a chain of catch clauses would pick
// it), or "<no error>" when it returns normally. An exception of none of
// the classes is not caught: the case that throws it fails.
template <class... Exceptions>
std::string labelled_error_of(const std::function<void()>& f, labelled<Exceptions>... labels) {
    try {
        f();
    } catch (const std::exception& e) {
        const char* label = nullptr;
        // Left to right: the first class that matches gives its label.
        (void)((dynamic_cast<const Exceptions*>(&e) != nullptr ? (label = labels.label, true)
                                                               : false) ||
               ...);
        if (label == nullptr) throw;
        return std::string(label) + e.what();
    }
    return "<no error>";
}

}  // namespace korvane::test
