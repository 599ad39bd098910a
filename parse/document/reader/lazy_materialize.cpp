// Parsing a lazily indexed record on first access (see lazy_index.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "parse/document/reader/lazy_index.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/record_storage.h"

namespace korvane::impl {

namespace {

// Clears a flag for the life of the guard and sets it again, also when the
// scope is left by an exception.
class flag_cleared {
  public:
    explicit flag_cleared(bool& flag) : flag_(flag) { flag_ = false; }
    ~flag_cleared() { flag_ = true; }
    flag_cleared(const flag_cleared&) = delete;
    flag_cleared& operator=(const flag_cleared&) = delete;

  private:
    bool& flag_;
};

bool out_of_memory(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void in_memory_file_storage::remember_failed_read(const instance_data& record,
                                                  const std::exception_ptr& failure) {
    // Running out of memory says nothing of the record: it may be read
    // later. A record the id map does not hold (none should be parsed) is
    // not marked, so that the one it holds under that name is not.
    if (out_of_memory(failure)) return;
    const auto* owner = by_id.find(record.id());
    if (owner != nullptr && owner->get() == &record) unreadable.emplace(record.id(), failure);
}

bool in_memory_file_storage::read_failed(std::uint32_t id) const {
    return unreadable.find(id) != unreadable.end();
}

void in_memory_file_storage::materialize_all() {
    for (auto entry = by_id.begin(); entry != by_id.end(); ++entry) {
        const std::shared_ptr<instance_data>& record = entry.value();
        if (!record || record->attributes() != nullptr || read_failed(entry.key())) continue;
        try {
            record->ensure_loaded();
        } catch (...) {
            // A record that cannot be read is marked and stays so; anything
            // else (out of memory) is the caller's.
            if (!read_failed(entry.key())) throw;
        }
    }
}

void in_memory_file_storage::materialize(instance_data* record) {
    if (record == nullptr || reader == nullptr) return;
    const std::uint64_t* offset = offsets.find(record->id());
    if (offset == nullptr) return;
    const auto failed = unreadable.find(record->id());
    if (failed != unreadable.end()) std::rethrow_exception(failed->second);

    const std::size_t typed_values_before = instances.size();
    attribute_array values;
    try {
        reader->reader.seek(*offset);
        // Inverse records come from indexing, or from the resolution below.
        flag_cleared no_inverses(keep_inverses);
        const entity* type = record->declaration().as_entity();
        values = read_attributes(reader->lexer, record->id(), &record->declaration(), type);
    } catch (...) {
        reader->lexer.reset_pool();
        instances.resize(typed_values_before);
        remember_failed_read(*record, std::current_exception());
        throw;
    }
    reader->lexer.reset_pool();
    record->attach_attributes(std::move(values));
    report_unreadable_global_id(*record);

    // The id map owns the record; a record it does not hold (none should
    // reach here) is resolved through a handle that owns nothing.
    const auto* owner = by_id.find(record->id());
    if (owner != nullptr && owner->get() == record) {
        // The references the scan could not file are filed as they resolve.
        resolve_instance_references(*owner, bypassed_ids,
                                    references_filed_when_parsed(record->id()));
    } else {
        resolve_instance_references(std::shared_ptr<instance_data>(std::shared_ptr<void>(), record),
                                    bypassed_ids);
    }
    for (std::size_t i = typed_values_before; i < instances.size(); ++i) {
        resolve_instance_references(instances[i], bypassed_ids);
    }
}

}  // namespace korvane::impl
