// Fuzz target: load a memory block, copy every instance into a new database
// document under its own id (add_entity), and compare the two.
//
// Instances are copied after everything they refer to, so each keeps its
// id; only an instance in a cycle of references, whose targets add_entity
// copies first under new ids (above every id of the model), and an instance
// named #0 (no instance may be created under id 0) end up under other ids.
// Every copy must succeed: a failed add_entity is a finding (a value that
// loaded is one the database can store, nesting included). Then:
// - every instance and its copy read alike, text for text, once the copy's
//   references are renamed to the instances they copy; and when every copy
//   kept its id, the written data sections are equal, text for text;
// - the database holds the copies and nothing else, and its inverse
//   answers agree with the references its instances hold;
// - every query answers alike through the map from each instance to its
//   copy: by id, by type, by reference (repeated names included: the record
//   a repeated name replaces leaves nothing behind) and by GlobalId, except
//   a GlobalId that several instances carried while loading: the index
//   names the last instance given it, which for the load is the last in
//   the file (and none once that one is replaced by a repeated name, though
//   an earlier holder remains), and for the database the last copied, and
//   instances are copied targets first, not in file order.
// Lengths are copied as they are (no rescaling between units), so values
// compare exactly.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/document_texts.h"
#include "fuzz/fuzz_support.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/traversal.h"
#include "tests/support/inverse_invariant.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

// A folder of this process's own, emptied for every input and removed when
// the process ends. The folder's owner removes it in its destructor: a
// handler registered with atexit while the path was still being made would
// run after the path was destroyed and remove nothing.
struct process_folder {
    fs::path path =
        fs::temp_directory_path() / ("korvane_fuzz_database_" + std::to_string(::getpid()));
    ~process_folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& database_path() {
    static const process_folder folder;
    return folder.path;
}

// The entity instances of the document, each after the entity instances it
// refers to (as far as cycles allow), by a walk with a stack of its own.
std::vector<express::base> targets_first(const file& model) {
    std::vector<express::base> all;
    for (auto it = model.begin(); it != model.end(); ++it) all.push_back(it->second);
    std::sort(all.begin(), all.end(),
              [](const express::base& a, const express::base& b) { return a.id() < b.id(); });
    std::vector<express::base> order;
    std::unordered_map<unsigned, bool> seen;
    struct frame {
        express::base instance;
        std::vector<express::base> targets;
        std::size_t next;
    };
    for (const express::base& root : all) {
        if (seen[root.identity()]) continue;
        seen[root.identity()] = true;
        std::vector<frame> stack{{root, traverse(root, 1), 1}};
        while (!stack.empty()) {
            frame& top = stack.back();
            if (top.next < top.targets.size()) {
                const express::base target = top.targets[top.next++];
                if (target.declaration().as_entity() == nullptr || seen[target.identity()])
                    continue;
                seen[target.identity()] = true;
                stack.push_back({target, traverse(target, 1), 1});
                continue;
            }
            order.push_back(top.instance);
            stack.pop_back();
        }
    }
    return order;
}

// Raises the document's largest id to `id` by an instance made under it
// and removed again.
void reserve_ids_up_to(file& model, unsigned id) {
    if (id == 0 || id >= 2147483647u) return;
    const entity* any = model.schema().entities().front();
    model.remove_entity(model.create(any, static_cast<int>(id) + 1));
}

std::string data_section(const file& model) {
    std::ostringstream out;
    out << model;
    const std::string text = out.str();
    const std::size_t start = text.find("DATA;\n");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Each copy with the id of the instance it copies, by the copy's identity
// and by the source's.
struct copies {
    std::unordered_map<unsigned, express::base> of_source;
    std::unordered_map<unsigned, unsigned> source_id_of_copy_id;
};

unsigned id_of(const copies& copied, const express::base& source) {
    const auto copy = copied.of_source.find(source.identity());
    fuzz::check(copy != copied.of_source.end(), "an instance was not copied");
    return copy->second.id();
}

// Ids as sorted texts, "#id".
std::vector<std::string> sorted_names(std::vector<unsigned> ids) {
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> names;
    for (const unsigned id : ids) names.push_back("#" + std::to_string(id));
    return names;
}

// The ids of the copies of `sources`.
std::vector<std::string> ids_of(const copies& copied, const std::vector<express::base>& sources) {
    std::vector<unsigned> ids;
    for (const express::base& source : sources) ids.push_back(id_of(copied, source));
    return sorted_names(ids);
}

std::vector<std::string> ids_of(const std::vector<express::base>& instances) {
    std::vector<unsigned> ids;
    for (const express::base& instance : instances) ids.push_back(instance.id());
    return sorted_names(ids);
}

// `text` ("#id=TYPE(values)" as written) with every instance name outside
// string literals (a doubled quote inside one toggles twice) replaced by
// the name of the instance that instance copies.
std::string renamed_to_sources(const std::string& text, const copies& copied) {
    std::string out;
    bool in_literal = false;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\'') in_literal = !in_literal;
        if (in_literal || c != '#') {
            out += c;
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const auto id = static_cast<unsigned>(std::stoul(text.substr(at + 1, end - at - 1)));
        const auto source = copied.source_id_of_copy_id.find(id);
        fuzz::check(source != copied.source_id_of_copy_id.end(),
                    "a copy names an instance that copies nothing");
        out += "#" + std::to_string(source->second);
        at = end;
    }
    return out;
}

std::vector<std::string> lines_of(const std::map<unsigned, std::string>& texts) {
    std::vector<std::string> lines;
    for (const auto& entry : texts) lines.push_back(entry.second);
    return lines;
}

// Every instance of the model, as text, against its copy renamed to the
// instances copied; the database must hold nothing but copies.
void compare_instances(const file& memory, const file& database, const copies& copied) {
    std::map<unsigned, std::string> renamed;
    for (const auto& [id, text] : fuzz::instance_texts(database)) {
        const auto source = copied.source_id_of_copy_id.find(id);
        fuzz::check(source != copied.source_id_of_copy_id.end(),
                    "the database holds an instance that copies nothing");
        renamed[source->second] = renamed_to_sources(text, copied);
    }
    fuzz::check_equal(lines_of(fuzz::instance_texts(memory)), lines_of(renamed),
                      "copies read otherwise than the instances they copy");
}

void compare_queries(const file& memory, const file& database, const copies& copied,
                     const std::function<bool(const std::string&)>& repeated_while_loading) {
    std::map<std::string, int> global_ids;
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        const express::base& source = it->second;
        const unsigned copy_id = id_of(copied, source);
        fuzz::check(database.instance_by_id(static_cast<int>(copy_id)).id() == copy_id,
                    "a copy is not found by its id");
        fuzz::check_equal(ids_of(copied, memory.instances_by_reference(source.id())),
                          ids_of(database.instances_by_reference(copy_id)),
                          "a copy is referred to by other instances than its source");
        const declaration* root = memory.ifcroot_type();
        if (root != nullptr && source.declaration().is(*root)) {
            try {
                ++global_ids[static_cast<std::string>(source.get_attribute_value(0))];
            } catch (const exception&) {
                // No GlobalId text: nothing indexed.
            }
        }
    }
    for (const entity* type : memory.schema().entities()) {
        fuzz::check_equal(ids_of(copied, memory.instances_by_type(type)),
                          ids_of(database.instances_by_type(type)),
                          "the copies of a type are other instances than its sources");
    }
    for (const auto& [text, count] : global_ids) {
        if (count != 1 || text.size() != 22 || repeated_while_loading(text)) continue;
        const express::base source = memory.instance_by_guid(text);
        fuzz::check(database.instance_by_guid(text).id() == id_of(copied, source),
                    "a GlobalId finds another copy than its source's");
    }
    test::inverse_check_options options;
    options.counts_totals = false;
    fuzz::check_equal({}, test::check_inverse_invariant(database, options),
                      "the database's inverse answers differ from the references its copies hold");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bind_document_schemas();
    logger log;
    const std::unique_ptr<file> opened = fuzz::opened_model(data, size, log);
    if (!opened) return 0;
    const file& memory = *opened;

    std::error_code ignored;
    fs::remove_all(database_path(), ignored);
    file database(&memory.schema(), filetype::database_directory, database_path().string(), log);
    database.rescale_length_units(false);
    // New ids (for copies add_entity makes of targets in a cycle) start
    // above every id of the model, so they never take one a later copy is
    // to keep.
    reserve_ids_up_to(database, memory.get_max_id());

    copies copied;
    bool ids_kept = true;
    for (const express::base& source : targets_first(memory)) {
        // No instance is created under id 0.
        const int id = source.id() != 0 ? static_cast<int>(source.id()) : -1;
        express::base copy;
        try {
            copy = database.add_entity(source, id);
        } catch (const std::exception& e) {
            fuzz::fail(std::string("an instance that loaded cannot be copied: ") + e.what());
        }
        ids_kept = ids_kept && copy.id() == source.id();
        copied.of_source[source.identity()] = copy;
        copied.source_id_of_copy_id[copy.id()] = source.id();
    }
    if (ids_kept) {
        fuzz::check(data_section(database) == data_section(memory),
                    "the database writes another data section than the model it copies");
    }
    compare_instances(memory, database, copied);
    // What the load said of GlobalIds several instances carried, at any
    // time: the instance that last carried one may have been replaced since.
    const std::string said = log.get_log();
    compare_queries(memory, database, copied, [&](const std::string& global_id) {
        return said.find("non-unique GlobalId " + global_id) != std::string::npos;
    });
    return 0;
}
