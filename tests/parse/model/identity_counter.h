#pragma once

#include "korvane/parse/instance_data.h"

namespace korvane::test {

// Reads the identity counter, which records keep to themselves.
struct counter_probe : instance_data {
    static unsigned next() { return counter_.load(); }
};

}  // namespace korvane::test
