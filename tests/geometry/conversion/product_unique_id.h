#pragma once

// The unique id an element of a product gets from the product's GlobalId,
// shared by the converter and iterator tests, and the GlobalIds whose UUID
// texts the element and serializer tests know without the codec.

#include <string>

#include "korvane/parse/global_id.h"
#include "korvane/parse/logger.h"

namespace korvane::test {

// The two GlobalIds whose UUID texts are known without the codec: all bits
// clear and all bits set.
inline constexpr const char* zero_guid = "0000000000000000000000";
inline constexpr const char* zero_uuid = "00000000-0000-0000-0000-000000000000";
inline constexpr const char* full_guid = "3$$$$$$$$$$$$$$$$$$$$$";
inline constexpr const char* full_uuid = "ffffffff-ffff-ffff-ffff-ffffffffffff";

// "product-" and the UUID text of a GlobalId.
inline std::string product_id(const std::string& guid) {
    korvane::logger quiet;
    return "product-" + global_id(guid, quiet).formatted();
}

}  // namespace korvane::test
