#pragma once

// Reads one parameter list from text with the library's drivers and renders
// everything the read produced: the attribute array, the log, the pending
// references, the inverse records and the typed-value records.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/entity.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

struct read_result {
    std::string values;
    std::vector<std::string> log;
    std::vector<std::string> pending;
    std::vector<std::string> inverses;
    std::vector<std::string> typed_values;
    bool closed = false;
    std::uint64_t end = 0;
};

inline std::vector<std::string> render_inverses(const impl::inverse_index& index) {
    std::vector<std::string> lines;
    for (const impl::inverse_record& r : index.records()) {
        lines.push_back("#" + std::to_string(r.referenced_id) + " <- #" +
                        std::to_string(r.referencing_id) + " entity " +
                        std::to_string(r.entity_index) + " attribute " +
                        std::to_string(r.attribute_index));
    }
    return lines;
}

// A storage over the test schema, reading with in-place references by
// default, as the document's loader does.
class builder_fixture {
  public:
    explicit builder_fixture(const std::string& schema_name)
        : schema_(build_test_schema(schema_name)), storage_(nullptr, log_.get()) {
        storage_.schema = schema_.get();
        storage_.references = &references_;
        storage_.in_place_resolution = true;
    }

    const schema_definition& schema() const { return *schema_; }
    const declaration* decl(const std::string& name) const {
        return schema_->declaration_by_name(name);
    }
    impl::in_memory_file_storage& storage() { return storage_; }
    stored_log& log() { return log_; }

    // Reads `text`, which begins with the "(" of the list, as the parameter
    // list of `decl` for instance `name` (none: a header entity), with the
    // entity registered for inverses when `decl` is an entity.
    read_result read(const declaration* decl, const std::string& text,
                     std::optional<std::uint32_t> name = 5u) {
        using reader_type = file_reader<full_buffer_impl>;
        auto source = std::make_shared<full_buffer_impl>(text, caller_fed_tag{});
        reader_type reader(source);
        reader.seek(1);
        spf_lexer<reader_type> lexer(&reader, log_.get());
        read_result result;
        attribute_array values =
            storage_.read_attributes(lexer, name, decl, decl->as_entity(), &result.closed);
        result.end = reader.position();
        return render(values, result);
    }

    read_result read(const std::string& entity, const std::string& text,
                     std::optional<std::uint32_t> name = 5u) {
        return read(decl(entity), text, name);
    }

    // Forgets what earlier reads left: log, references, records, inverses.
    void reset() {
        log_.get().clear();
        references_.clear();
        storage_.instances.clear();
        storage_.inverses = impl::inverse_index();
    }

    read_result render(const attribute_array& values, read_result result) {
        result.values = render_array(values);
        result.log = log_.lines();
        for (const auto& entry : references_) result.pending.push_back(render_pending(entry));
        result.inverses = render_inverses(storage_.inverses);
        for (const auto& record : storage_.instances) {
            result.typed_values.push_back(render_handle(express::base(record)));
        }
        return result;
    }

  private:
    std::unique_ptr<schema_definition> schema_;
    stored_log log_;
    std::vector<impl::unresolved_reference> references_;
    impl::in_memory_file_storage storage_;
};

}  // namespace korvane::test
