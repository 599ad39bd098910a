#include "parse/model/log_subject.h"

#include <sstream>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"

// The only file of the logger that sees instance handles whole.
namespace korvane {

const express::base& logger::no_instance() {
    static const express::base empty;
    return empty;
}

void logger::set_product(std::optional<express::base> product) {
    change_product(product ? &*product : nullptr);
}

void logger::set_product(const express::base& product) { change_product(&product); }

void logger::set_product(std::nullopt_t) { change_product(nullptr); }

namespace log_subject {

std::shared_ptr<const express::base> keep(const express::base& handle) {
    return std::make_shared<const express::base>(handle);
}

bool exists(const express::base& handle) { return static_cast<bool>(handle); }

// The readable form: type names as declared, single strings raw. Writing an
// instance never logs, so a message about an instance cannot log again.
std::optional<std::string> readable_text(const express::base& handle) {
    if (!handle) return std::nullopt;
    std::ostringstream out;
    handle.to_string(out, false);
    return out.str();
}

// Any failure to read the attribute means there is no GlobalId to show: a
// message about a product must never fail for the product's sake.
std::optional<std::string> global_id(const express::base& handle) {
    if (!handle || handle.declaration().as_entity() == nullptr) return std::nullopt;
    try {
        return express::entity(handle.data_weak()).get("GlobalId").operator std::string();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace log_subject

}  // namespace korvane
