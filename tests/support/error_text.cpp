/*
 * Turns what a callable throws into one line of text for tables of test cases. The result is
 * either the bare message or the message behind a class label.
 */
#include "tests/support/error_text.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "korvane/parse/exception.h"

namespace korvane::test {

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

std::string classified_error_of(const std::function<void()>& f) {
    // Narrowest class first: std::system_error is itself a std::runtime_error, so if it were
    // listed later it would get the runtime label.
    return labelled_error_of(
        f, labelled<korvane::exception>{"korvane: "}, labelled<std::system_error>{"system: "},
        labelled<std::runtime_error>{"runtime: "}, labelled<std::exception>{"other: "});
}

std::string library_error_of(const std::function<void()>& f) {
    return labelled_error_of(f, labelled<korvane::exception>{"korvane::exception: "},
                             labelled<std::exception>{""});
}

}  // namespace korvane::test
