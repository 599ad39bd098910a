// The walk of instance_copier (see instance_copier.h): which instances are
// copied and in which order. The values are set in copy_values.cpp.

#include "parse/document/instance_copier.h"

#include <exception>
#include <string>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/traversal.h"
#include "parse/document/file_state.h"
#include "parse/document/instance_detach.h"

namespace korvane::impl {

namespace {

const declaration* find_declaration(const schema_definition& schema, const char* name) {
    try {
        return schema.declaration_by_name(name);
    } catch (const exception&) {
        return nullptr;
    }
}

}  // namespace

instance_copier::instance_copier(korvane::file& document)
    : document_(document), state_(file_internals::state(document)) {
    length_measure_ = find_declaration(document.schema(), "IfcLengthMeasure");
    if (!state_.rescale_length_units) factor_ = 1.0;
}

express::base instance_copier::copy(const express::base& root, int id) {
    try {
        express::base root_copy = create_closure(root, id);
        for (auto& [source, copy] : created_) copy_plain_values(source, copy);
        for (auto& [source, copy] : created_) copy_references(source, copy);
        return root_copy;
    } catch (...) {
        discard_created();
        throw;
    }
}

void instance_copier::discard_created() noexcept {
    // Referrers were created after their targets: the last copies go first,
    // so no copy is rewritten for a target that goes before it. What fails
    // here (the storage went wrong as well) cannot be taken back either; the
    // first error is the one the caller hears of.
    for (auto made = created_.rbegin(); made != created_.rend(); ++made) {
        try {
            if (made->second) discard_instance(document_, made->second);
        } catch (const std::exception&) {
        }
    }
    created_.clear();
}

instance_copier::frame instance_copier::open_frame(const express::base& source) {
    frame opened{source, {}, 1, false};
    try {
        // The source first, then what it refers to directly, each once.
        opened.targets = traverse(source, 1);
    } catch (const std::exception&) {
        state_.logger->error("Failed to visit forward references of", source);
        opened.stopped = true;
    }
    open_identities_.insert(source.identity());
    return opened;
}

void instance_copier::visit_next_target(std::vector<frame>& stack) {
    frame& top = stack.back();
    const express::base target = top.targets[top.next++];
    if (target == top.source) return;
    // An instance of this document is its own copy.
    if (target.file() == &document_) return;
    if (target.declaration().schema() != &document_.schema()) {
        throw exception("Unabled to add instance from " + target.declaration().schema()->name() +
                        " schema to file with " + document_.schema().name() + " schema");
    }
    const unsigned identity = target.identity();
    if (open_identities_.count(identity) != 0) return;
    const auto copied = state_.copy_map.find(identity);
    if (copied != state_.copy_map.end() && copied->second) return;
    stack.push_back(open_frame(target));
}

express::base instance_copier::create_closure(const express::base& root, int id) {
    std::vector<frame> stack;
    stack.push_back(open_frame(root));
    while (true) {
        const std::size_t top_index = stack.size() - 1;
        frame& top = stack.back();
        if (!top.stopped && top.next < top.targets.size()) {
            try {
                visit_next_target(stack);
            } catch (const std::exception&) {
                // `top` may have moved if the stack grew before the throw.
                frame& failed = stack[top_index];
                state_.logger->error("Failed to visit forward references of", failed.source);
                failed.stopped = true;
            }
            continue;
        }
        if (stack.size() == 1) return create_copy(root, id);
        const express::base source = top.source;
        stack.pop_back();
        try {
            create_copy(source, -1);
        } catch (const std::exception&) {
            // What failed is a target of the frame below: its remaining
            // targets are not visited, as after any failure among them.
            frame& referrer = stack.back();
            state_.logger->error("Failed to visit forward references of", referrer.source);
            referrer.stopped = true;
        }
    }
}

express::base instance_copier::create_copy(const express::base& source, int id) {
    const unsigned identity = source.identity();
    open_identities_.erase(identity);
    express::base copy = document_.create(&source.declaration(), id);
    state_.copy_map[identity] = copy;
    state_.copy_sources[copy.identity()] = identity;
    created_.emplace_back(source, copy);
    return copy;
}

}  // namespace korvane::impl
