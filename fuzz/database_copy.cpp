// Fuzz target: load a memory block, copy every instance into a new database
// document under its own id (add_entity), and compare the two.
//
// Instances are copied after everything they refer to, so each keeps its
// id; only an instance in a cycle of references, whose targets add_entity
// copies first under new ids (above every id of the model), and an instance
// named #0 (no instance may be created under id 0) end up under other ids.
// Then:
// - the written data sections are equal, text for text, when every copy
//   kept its id;
// - whatever the ids, every query answers alike through the map from each
//   instance to its copy: by id, by type, by GlobalId (unless repeated: the
//   two stores keep different holders then) and by reference.
// Lengths are copied as they are (no rescaling between units), so values
// compare exactly.
//
// Not yet checked: an input on which add_entity fails is passed over
// (unless the failure is the nesting limit, which what loaded must meet),
// since a failed copy may still leave part of itself behind in the target;
// and the references to instances of a model that repeats an instance name
// are not compared, since the record a repeated name replaces may leave its
// inverse records behind in memory.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

namespace {

using namespace korvane;
namespace fs = std::filesystem;

// A folder of this process's own, emptied for every input and removed at
// exit.
const fs::path& database_path() {
    static const fs::path path = [] {
        const fs::path p =
            fs::temp_directory_path() / ("korvane_fuzz_database_" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(database_path(), ignored);
        });
        return p;
    }();
    return path;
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

// Copies of the source instances by their identity.
using copies = std::unordered_map<unsigned, express::base>;

unsigned id_of(const copies& copied, const express::base& source) {
    const auto copy = copied.find(source.identity());
    fuzz::check(copy != copied.end(), "an instance was not copied");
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

void compare_queries(const file& memory, const file& database, const copies& copied,
                     bool names_repeated) {
    std::map<std::string, int> global_ids;
    for (auto it = memory.begin(); it != memory.end(); ++it) {
        const express::base& source = it->second;
        const unsigned copy_id = id_of(copied, source);
        if (source.id() != 0) {
            fuzz::check(database.instance_by_id(static_cast<int>(copy_id)).id() == copy_id,
                        "a copy is not found by its id");
        }
        if (!names_repeated) {
            fuzz::check_equal(ids_of(copied, memory.instances_by_reference(source.id())),
                              ids_of(database.instances_by_reference(copy_id)),
                              "a copy is referred to by other instances than its source");
        }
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
        if (count != 1 || text.size() != 22) continue;
        const express::base source = memory.instance_by_guid(text);
        fuzz::check(database.instance_by_guid(text).id() == id_of(copied, source),
                    "a GlobalId finds another copy than its source's");
    }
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
        } catch (const exception& e) {
            fuzz::check(std::string(e.what()) != "Nesting deeper than 256 levels",
                        "a value that loaded cannot be stored");
            return 0;
        }
        ids_kept = ids_kept && copy.id() == source.id();
        copied[source.identity()] = copy;
    }
    if (ids_kept) {
        fuzz::check(data_section(database) == data_section(memory),
                    "the database writes another data section than the model it copies");
    }
    const bool names_repeated =
        log.get_log().find("Overwriting instance with name") != std::string::npos;
    compare_queries(memory, database, copied, names_repeated);
    return 0;
}
