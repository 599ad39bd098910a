#pragma once

// Helpers of the editing and copying tests: the data section of a written
// document, and a check that the inverse index says exactly what the
// attribute values hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "parse/document/referenced_instances.h"

namespace korvane::test {

// The instance lines that writing the document gives, one per line.
inline std::string written_data(const file& document) {
    std::ostringstream out;
    out << document;
    const std::string text = out.str();
    const std::size_t begin = text.find("DATA;\n") + 6;
    const std::size_t end = text.find("ENDSEC;\n", begin);
    return text.substr(begin, end - begin);
}

// Every reference held by an entity instance to an entity instance, as
// (referenced id, referencing id, attribute position), must be in the
// inverse index exactly as often as it is held, and nothing else.
inline void expect_inverses_match_values(const file& document) {
    using reference = std::tuple<unsigned, unsigned, int>;
    std::vector<reference> held;
    std::vector<unsigned> ids;
    for (auto it = document.begin(); it != document.end(); ++it) {
        const unsigned id = it->first;
        ids.push_back(id);
        impl::for_each_referenced_instance(it->second, [&](const express::base& target, int index) {
            ASSERT_TRUE(target) << "#" << id << " holds a removed instance";
            if (target.declaration().as_entity() != nullptr)
                held.emplace_back(target.id(), id, index);
        });
    }
    std::vector<reference> indexed;
    for (unsigned id : ids) {
        const std::vector<express::base> referrers = document.instances_by_reference(id);
        const std::vector<int> positions = document.get_inverse_indices_by_id(id);
        ASSERT_EQ(referrers.size(), positions.size());
        for (std::size_t k = 0; k < referrers.size(); ++k)
            indexed.emplace_back(id, referrers[k].id(), positions[k]);
    }
    std::sort(held.begin(), held.end());
    std::sort(indexed.begin(), indexed.end());
    EXPECT_EQ(indexed, held);
}

}  // namespace korvane::test
