// The drivers of the attribute builder: one parameter list read from a
// lexer into attribute storage, for each of the three byte sources; and the
// list buffers the builders of a storage reuse.

#include <utility>

#include "korvane/parse/declaration.h"
#include "parse/document/reader/aggregate_builder.h"
#include "parse/document/reader/attribute_builder.h"
#include "parse/document/reader/token_scan.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

// A plain function, so that its address fits the function-pointer deleter type of list_scratch_.
void delete_aggregate_scratch(aggregate_scratch* scratch) noexcept { delete scratch; }

}  // namespace

// Made on the first call only; later calls return the same object, so the builders of one storage
// reuse its list buffers.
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
    // The scope over record_chunks lasts through allocate_shared, which puts the instance_data and
    // its shared count in one allocation through record_allocator.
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
    // Closed may be null when the caller has no use for whether the builder finished; it is set
    // before the result is taken out of the builder.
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
    // Only an entity declaration with a name takes that name as its id; any other declaration, or
    // no name, gets 0. Example: name 42 with an entity gives 42; with a non-entity declaration, 0.
    const unsigned id = decl->as_entity() != nullptr && name ? *name : 0;
    return make_read_record(decl, id, std::move(values));
}

// Explicit instantiations of both templates for each byte source a reader can sit on, so their
// definitions stay in this file and are exported.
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

}  // namespace korvane::impl
