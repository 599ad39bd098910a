#include "parse/model/log_subject.h"

#include "korvane/parse/logger.h"

// Stand-in until instance handles exist: a handle that never refers to an
// instance.
namespace express {
class base {};
}  // namespace express

namespace korvane {

const express::base& logger::no_instance() {
    static const express::base empty;
    return empty;
}

void logger::set_product(std::optional<express::base> product) {
    change_product(product ? &*product : nullptr);
}

void logger::set_product(const express::base& product) { change_product(&product); }

namespace log_subject {

std::shared_ptr<const express::base> keep(const express::base& handle) {
    return std::make_shared<const express::base>(handle);
}

bool exists(const express::base&) { return false; }

std::optional<std::string> readable_text(const express::base&) { return std::nullopt; }

std::optional<std::string> global_id(const express::base&) { return std::nullopt; }

}  // namespace log_subject

}  // namespace korvane
