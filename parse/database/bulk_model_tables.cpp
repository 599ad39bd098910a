// The gathered keys of a bulk copy and their table files (see
// bulk_model_tables.h; the key layout is in database_keys.cpp).

#include "parse/database/bulk_model_tables.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <rocksdb/db.h>
#include <rocksdb/iterator.h>

#include "korvane/parse/exception.h"
#include "parse/database/database_keys.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value_bytes.h"
#include "parse/database/temporary_table_files.h"

namespace korvane::impl {

namespace {

rocksdb::Slice slice_of(std::string_view text) { return {text.data(), text.size()}; }

// Gives the bytes append_u64 writes for `n` as a string of their own, for a value passed whole to
// a file writer.
std::string u64_bytes(std::uint64_t n) {
    std::string bytes;
    append_u64(bytes, n);
    return bytes;
}

}  // namespace

// Every GlobalId already stored enters guids_ first, so its `order` is below that of any later
// add_guid, and settle_guids keeps it ahead of a new set of the same text.
bulk_model_tables::bulk_model_tables(rocks_db_file_storage& storage) : storage_(storage) {
    // An entry the database holds already keeps its GlobalId, as it would
    // against a set made call by call.
    std::unique_ptr<rocksdb::Iterator> cursor(
        storage_.database()->NewIterator(rocksdb::ReadOptions()));
    // A stored GlobalId key is "g|" followed by the text, so the text starts two bytes in; the
    // loop stops at the first key outside that prefix.
    for (cursor->Seek("g|"); cursor->Valid() && cursor->key().starts_with("g|"); cursor->Next()) {
        add_guid(std::string_view(cursor->key().data() + 2, cursor->key().size() - 2), 0);
        // Marked as stored, the entry decides duplicates in settle_guids but write_guid_family
        // does not write it again.
        guids_.back().stored = true;
    }
}

bulk_model_tables::~bulk_model_tables() { remove_files(); }

void bulk_model_tables::check(const rocksdb::Status& status) {
    if (!status.ok()) throw exception(status.ToString());
}

// One writer is open at a time, so a call with another family finishes the current file first;
// within a file, keys must be put in ascending order, which is why callers arrive sorted.
rocksdb::SstFileWriter& bulk_model_tables::file_of(char family) {
    if (writer_ != nullptr && family_ == family) return *writer_;
    finish_file();
    family_ = family;
    const std::string name = bulk_copy_file_name(storage_.database()->GetName(), family);
    writer_ = std::make_unique<rocksdb::SstFileWriter>(rocksdb::EnvOptions(),
                                                       storage_.database()->GetOptions());
    // Only a file this made is removed again: whatever stands at the name
    // when it cannot be opened is not its own.
    check(writer_->Open(name));
    files_.push_back(name);
    return *writer_;
}

void bulk_model_tables::finish_file() {
    if (writer_ == nullptr) return;
    // The writer is moved out before Finish, so a Finish that throws still leaves writer_ empty
    // and no half-finished writer for file_of to hand back.
    std::unique_ptr<rocksdb::SstFileWriter> writer = std::move(writer_);
    check(writer->Finish());
}

void bulk_model_tables::put_entity_value(std::uint32_t id, std::uint64_t index,
                                         std::string_view value) {
    // key_ is rebuilt in place for each value; put_entity_value must come in ascending id and
    // index order, since the key goes straight into the open file.
    key_ = instance_attribute_key(true, id, index);
    check(file_of('i').Put(slice_of(key_), slice_of(value)));
}

void bulk_model_tables::put_entity(std::uint32_t id, std::uint64_t declaration_index) {
    key_ = instance_declaration_key(true, id);
    check(file_of('i').Put(slice_of(key_), u64_bytes(declaration_index)));
    // put_entity calls come in id order, so each declaration's list holds its ids in creation
    // order.
    append_u64(type_lists_[declaration_index], id);
}

void bulk_model_tables::put_type_instance(std::uint32_t number, std::uint64_t declaration_index,
                                          const std::string* value) {
    type_instances_.push_back(
        {number, declaration_index, value != nullptr, value != nullptr ? *value : std::string()});
}

void bulk_model_tables::add_inverse(std::uint32_t referenced, std::uint64_t entity_index,
                                    std::uint64_t attribute_index, std::uint32_t referencing) {
    inverses_.push_back({referenced, referencing, entity_index, attribute_index});
}

void bulk_model_tables::add_guid(std::string_view text, std::uint32_t id) {
    // offset is the text's start in guid_texts_ and order the count of earlier entries; for
    // example adding "A" then "BC" gives offsets 0 and 1, lengths 1 and 2, orders 0 and 1.
    guids_.push_back({guid_texts_.size(), static_cast<std::uint32_t>(text.size()), id,
                      static_cast<std::uint32_t>(guids_.size()), false});
    guid_texts_.append(text);
}

std::vector<std::string> bulk_model_tables::settle_guids() {
    // Equal texts end up adjacent, lowest order first, so the first of each run is the earliest
    // set or the stored entry.
    std::sort(guids_.begin(), guids_.end(), [&](const guid_entry& a, const guid_entry& b) {
        const int order = guid_text(a).compare(guid_text(b));
        return order != 0 ? order < 0 : a.order < b.order;
    });
    // The first of each text stays; the others are duplicates.
    std::vector<guid_entry> repeated;
    std::size_t kept = 0;
    // Compacts in place: for A(order 0), A(3), B(1) the kept part becomes A(0), B(1) and A(3) goes
    // to repeated.
    for (std::size_t i = 0; i < guids_.size(); ++i) {
        if (kept != 0 && guid_text(guids_[kept - 1]) == guid_text(guids_[i])) {
            repeated.push_back(guids_[i]);
        } else {
            guids_[kept++] = guids_[i];
        }
    }
    guids_.resize(kept);
    // Re-sorted by order so that duplicates are reported in the order their sets were made, not by
    // text.
    std::sort(repeated.begin(), repeated.end(),
              [](const guid_entry& a, const guid_entry& b) { return a.order < b.order; });
    std::vector<std::string> texts;
    texts.reserve(repeated.size());
    for (const guid_entry& entry : repeated) texts.emplace_back(guid_text(entry));
    return texts;
}

void bulk_model_tables::write_type_family() {
    // The by-type key of declaration n sorts just before the keys of the
    // type instance numbered n, which sort by number: the two sorted runs
    // are merged.
    std::map<std::uint64_t, std::string> lists(type_lists_.begin(), type_lists_.end());
    type_lists_.clear();
    auto list = lists.begin();
    auto write_list = [&] {
        const std::string key = type_index_key(list->first);
        check(file_of('t').Merge(key, list->second));
        ++list;
    };
    for (const type_instance& instance : type_instances_) {
        while (list != lists.end() && list->first <= instance.number) write_list();
        if (instance.has_value) {
            // The value key is written before the declaration key, as for entity instances.
            check(file_of('t').Put(instance_attribute_key(false, instance.number, 0),
                                   instance.value));
        }
        check(file_of('t').Put(instance_declaration_key(false, instance.number),
                               u64_bytes(instance.declaration_index)));
    }
    while (list != lists.end()) write_list();
    type_instances_.clear();
}

void bulk_model_tables::write_inverse_family() {
    auto key_order = [](const inverse_entry& a, const inverse_entry& b) {
        return std::tie(a.referenced, a.entity_index, a.attribute_index) <
               std::tie(b.referenced, b.entity_index, b.attribute_index);
    };
    // A stable sort leaves the references of each key in registration order, which the per-call
    // merges would also give.
    std::stable_sort(inverses_.begin(), inverses_.end(), key_order);
    std::string ids;
    for (std::size_t first = 0; first < inverses_.size();) {
        std::size_t end = first;
        ids.clear();
        // Since the vector is sorted, "not less" here means an equal key: the run of one key is
        // gathered into a single merge operand.
        while (end < inverses_.size() && !key_order(inverses_[first], inverses_[end]))
            append_u32(ids, inverses_[end++].referencing);
        const inverse_entry& entry = inverses_[first];
        check(file_of('v').Merge(
            inverse_key(entry.referenced, entry.entity_index, entry.attribute_index), ids));
        first = end;
    }
    inverses_.clear();
}

void bulk_model_tables::write_guid_family() {
    // Settled: sorted by text, one entry per text.
    std::string key = "g|";
    for (const guid_entry& entry : guids_) {
        if (entry.stored) continue;
        // Cutting back to two bytes keeps the "g|" prefix and reuses the buffer for each text.
        key.resize(2);
        key.append(guid_text(entry));
        check(file_of('g').Put(key, u64_bytes(entry.id)));
    }
    guids_.clear();
    guid_texts_.clear();
}

void bulk_model_tables::add_to_database() {
    try {
        // Families in key order, each into a file of its own.
        write_guid_family();
        write_type_family();
        write_inverse_family();
        finish_file();
        storage_.add_table_files(files_);
    } catch (...) {
        writer_.reset();
        remove_files();
        throw;
    }
    // After a successful add, only names that still exist are left to remove.
    remove_files();
}

void bulk_model_tables::remove_files() noexcept {
    // Added files were moved into the database under names of its own.
    for (const std::string& name : files_) {
        // The error_code overload keeps removal from throwing, as noexcept requires.
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
    }
    files_.clear();
}

}  // namespace korvane::impl
