#pragma once

// The unique id an element of a product gets from the product's GlobalId,
// shared by the converter and iterator tests.

#include <string>

#include "korvane/parse/global_id.h"
#include "korvane/parse/logger.h"

namespace korvane::test {

// "product-" and the UUID text of a GlobalId.
inline std::string product_id(const std::string& guid) {
    korvane::logger quiet;
    return "product-" + global_id(guid, quiet).formatted();
}

}  // namespace korvane::test
