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
    try {
        f();
    } catch (const korvane::exception& e) {
        return std::string("korvane: ") + e.what();
    } catch (const std::system_error& e) {
        return std::string("system: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "<no error>";
}

}  // namespace korvane::test
