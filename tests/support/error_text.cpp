#include "tests/support/error_text.h"

#include <exception>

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

std::string classed_error_of(const std::function<void()>& f) {
    return labelled_error_of(f, labelled<korvane::exception>{"korvane::exception: "},
                             labelled<std::exception>{""});
}

}  // namespace korvane::test
