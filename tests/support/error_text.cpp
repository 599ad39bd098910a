#include "tests/support/error_text.h"

#include <exception>

namespace korvane::test {

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace korvane::test
