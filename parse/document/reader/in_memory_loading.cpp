// The members of the in-memory storage that read into it
// (parse/document/storage/in_memory_file_storage.h): reading one parameter
// list and making its record, the reader's list buffers, resolving the
// references of a record, lazy indexing and parsing a lazily indexed
// record on first access. The reader owns this unit; the storage's other
// members are defined in parse/document/storage.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/reader/parts/reference_resolution.h"
#include "parse/document/reader/values/aggregate_builder.h"
#include "parse/document/reader/values/attribute_builder.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/record_storage.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

void delete_aggregate_scratch(aggregate_scratch* scratch) noexcept { delete scratch; }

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

// ---- Reading one parameter list -------------------------------------------

aggregate_scratch& in_memory_file_storage::list_scratch() {
    if (!list_scratch_) {
        list_scratch_ = std::unique_ptr<aggregate_scratch, void (*)(aggregate_scratch*)>(
            new aggregate_scratch(), &delete_aggregate_scratch);
    }
    return *list_scratch_;
}

std::shared_ptr<instance_data> in_memory_file_storage::make_read_record(const declaration* decl,
                                                                        unsigned id,
                                                                        attribute_array&& values) {
    record_arena_scope scope(record_chunks);
    return std::allocate_shared<instance_data>(record_allocator<instance_data>(), file, decl, id,
                                               std::move(values));
}

template <typename R>
attribute_array in_memory_file_storage::read_attributes(spf_lexer<R>& lexer,
                                                        std::optional<std::uint32_t> name,
                                                        const declaration* decl,
                                                        const entity* inverse_entity,
                                                        bool* closed) {
    attribute_builder builder(*this, name, decl, inverse_entity);
    lexer.scan_tokens(builder);
    if (closed != nullptr) *closed = builder.finished();
    // At the end of the input every list still open is closed as if its
    // ")" had been read.
    return builder.take_result();
}

template <typename R>
std::shared_ptr<instance_data> in_memory_file_storage::read_instance_data(
    spf_lexer<R>& lexer, std::optional<std::uint32_t> name, const declaration* decl,
    const entity* inverse_entity, bool* closed) {
    attribute_array values = read_attributes(lexer, name, decl, inverse_entity, closed);
    const unsigned id = decl->as_entity() != nullptr && name ? *name : 0;
    return make_read_record(decl, id, std::move(values));
}

#define KORVANE_READER_DRIVERS(R)                                                               \
    template KORVANE_INTERNAL_API attribute_array in_memory_file_storage::read_attributes(      \
        spf_lexer<R>&, std::optional<std::uint32_t>, const declaration*, const entity*, bool*); \
    template KORVANE_INTERNAL_API std::shared_ptr<instance_data>                                \
    in_memory_file_storage::read_instance_data(spf_lexer<R>&, std::optional<std::uint32_t>,     \
                                               const declaration*, const entity*, bool*);

KORVANE_READER_DRIVERS(file_reader<full_buffer_impl>)
KORVANE_READER_DRIVERS(file_reader<paged_file_impl>)
KORVANE_READER_DRIVERS(file_reader<pushed_sequential_impl>)

#undef KORVANE_READER_DRIVERS

// ---- Resolving references (reference_resolution.h) ------------------------

void in_memory_file_storage::resolve_instance_references(
    const std::shared_ptr<instance_data>& record, const std::vector<unsigned>& bypassed,
    bool file_inverses) {
    resolve_references_in_place(*this, record, bypassed, file_inverses);
}

// ---- Lazy indexing (lazy/lazy_index.h) ------------------------------------

bool in_memory_file_storage::index_lazily(const std::string& path,
                                          const schema_definition*& found_schema, unsigned& max_id,
                                          const std::set<std::string>& bypassed_types) {
    return index_file_lazily(*this, path, found_schema, max_id, bypassed_types);
}

void in_memory_file_storage::settle_scanned_references(bool records_dropped) {
    // The records marked removed as they were sorted go.
    inverses.finalize();
    if (records_dropped) inverses.drop_records_if([](const inverse_record&) { return false; });
    std::sort(unsettled_ids.begin(), unsettled_ids.end());
    unsettled_ids.erase(std::unique(unsettled_ids.begin(), unsettled_ids.end()),
                        unsettled_ids.end());
    std::sort(unsettled_references.begin(), unsettled_references.end());
    unsettled_references.erase(
        std::unique(unsettled_references.begin(), unsettled_references.end()),
        unsettled_references.end());
    unsettled_ids.shrink_to_fit();
    unsettled_references.shrink_to_fit();
}

// ---- Parsing a lazily indexed record on first access ----------------------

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
