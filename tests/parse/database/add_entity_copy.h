#pragma once

// Copying a whole model into a database document the way a host would:
// the header with spf_header::assign, then every entity instance with
// add_entity under its own id, referenced instances first (so that no
// instance is copied early under a new id), lengths not rescaled.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/spf_header.h"

namespace korvane::test {

// The entity instances that `instance` refers to directly, each once.
inline std::vector<express::base> referenced_entities(const express::base& instance) {
    std::vector<express::base> found;
    for (const express::base& held : file::traverse(instance, 1)) {
        if (held != instance && held.declaration().as_entity() != nullptr) found.push_back(held);
    }
    return found;
}

// Every entity instance of `source` once, each after every instance it
// refers to (a depth-first post-order from the instances in id order, with
// an explicit stack: real models nest deeply). An instance met again while
// its own references are being walked (a cycle) is left where it stands.
inline std::vector<express::base> referenced_first(const file& source) {
    std::map<unsigned, express::base> by_id;
    for (auto it = source.begin(); it != source.end(); ++it) by_id.emplace(it->first, it->second);
    std::vector<express::base> order;
    order.reserve(by_id.size());
    std::set<unsigned> entered;
    struct frame {
        express::base instance;
        std::vector<express::base> targets;
        std::size_t next = 0;
    };
    for (const auto& [id, root] : by_id) {
        if (!entered.insert(id).second) continue;
        std::vector<frame> stack;
        stack.push_back({root, referenced_entities(root)});
        while (!stack.empty()) {
            frame& top = stack.back();
            if (top.next < top.targets.size()) {
                express::base target = top.targets[top.next++];
                if (entered.insert(target.id()).second)
                    stack.push_back({target, referenced_entities(target)});
                continue;
            }
            order.push_back(top.instance);
            stack.pop_back();
        }
    }
    return order;
}

// Copies the header and every entity instance of `source` into `target`.
inline void copy_model(const file& source, file& target) {
    target.header().assign(source.header());
    target.rescale_length_units(false);
    for (const express::base& instance : referenced_first(source))
        target.add_entity(instance, static_cast<int>(instance.id()));
}

// A new database document at `path` for the schema of `source`, filled
// with copy_model.
inline std::unique_ptr<file> database_copy_of(const file& source, const std::string& path,
                                              korvane::logger& log) {
    auto target = std::make_unique<file>(&source.schema(), filetype::database_directory, path, log);
    copy_model(source, *target);
    return target;
}

}  // namespace korvane::test
