#include "parse/database/rocks_db_file_storage.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_registry.h"
#include "parse/database/buffered_database.h"
#include "parse/database/database_info_log.h"
#include "parse/database/database_keys.h"
#include "parse/database/database_options.h"
#include "parse/database/instance_read_ahead.h"
#include "parse/database/stored_value.h"
#include "parse/database/temporary_table_files.h"
#include "parse/model/input_path.h"

namespace korvane::impl {

namespace {

rocksdb::Status open_database(const std::string& path, bool read_only,
                              std::unique_ptr<rocksdb::DB>& database) {
    rocksdb::Options options = make_database_options();
    // A read-only open must not leave an empty directory where none was,
    // which RocksDB does when asked to create a missing database.
    if (read_only) options.create_if_missing = false;
    // A writable open makes the directory when it is missing (not the
    // folders above it), as RocksDB would, so that the log has a place.
    std::error_code ignored;
    if (!read_only) std::filesystem::create_directory(path, ignored);
    if (std::filesystem::is_directory(path, ignored)) options.info_log = make_info_log(path);
    rocksdb::DB* opened = nullptr;
    rocksdb::Status status = read_only ? rocksdb::DB::OpenForReadOnly(options, path, &opened)
                                       : rocksdb::DB::Open(options, path, &opened);
    // Whatever a failed open left behind is deleted with the pointer.
    database.reset(opened);
    if (!status.ok()) {
        database.reset();
    } else if (!read_only) {
        // Holding the lock, nothing else writes in the directory: table
        // files there that RocksDB does not know are a killed process's.
        remove_temporary_table_files(path);
        // A writable document is written one small value at a time.
        rocksdb::DB* base = database.release();
        database = make_buffered_database(base);
    }
    return status;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Whether another process holds a lock on the directory's LOCK file.
bool locked_by_another_process(const std::string& path) {
    const int descriptor = ::open((path + "/LOCK").c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = ::fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

// Whether the directory (or, when it is missing, the nearest folder above
// it, where it would be made) refuses to be written to.
bool refuses_writes(const std::string& path) {
    std::filesystem::path place(path);
    std::error_code failed;
    while (!place.empty() && !std::filesystem::exists(place, failed)) {
        if (!place.has_relative_path()) break;
        place = place.parent_path();
    }
    if (place.empty()) place = ".";
    if (::access(place.c_str(), W_OK) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

rocks_db_file_storage::open_failure classify_failure(const rocksdb::Status& status,
                                                     const std::string& path, bool read_only) {
    using failure = rocks_db_file_storage::open_failure;
    if (status.ok()) return failure::none;
    if (read_only) return failure::not_a_database;
    const std::string text = status.ToString();
    // RocksDB's words for a lock of another process and of this one.
    if (contains(text, "While lock file") || contains(text, "lock hold by current process") ||
        locked_by_another_process(path))
        return failure::locked;
    if (status.IsIOError() && (status.IsNoSpace() || refuses_writes(path)))
        return failure::not_writable;
    return failure::not_a_database;
}

}  // namespace

rocks_db_file_storage::rocks_db_file_storage(const std::string& path,
                                             const storage_context& context, bool read_only)
    : write_options_(make_storage_write_options()),
      // The logger is held apart from the document: the storage is closed
      // while its document is being destroyed, and the logger outlives both.
      context_(context),
      entity_ids_(nullptr, "i|"),
      instance_map_(&entity_ids_,
                    [this](std::uint64_t id) { return assert_existance(id, entity_instance); }),
      type_index_(nullptr, "t|"),
      guid_adapter_(nullptr, "g|"),
      guid_map_(&guid_adapter_,
                [this](const std::uint64_t& id) { return assert_existance(id, entity_instance); }),
      inverse_map_(nullptr, "v|"),
      read_only_(read_only) {
    if (holds_nul(path)) {
        // Never the directory its prefix names.
        open_error_ = nul_in_path_message;
    } else {
        rocksdb::Status status = open_database(path, read_only, database_);
        if (!status.ok()) open_error_ = status.ToString();
        failure_ = classify_failure(status, path, read_only);
        if (database_ && read_only)
            read_ahead_ = std::make_unique<instance_read_ahead>(database_.get());
        if (database_ && !read_only) buffered_ = static_cast<buffered_database*>(database_.get());
    }
    if (!database_ && failure_ == open_failure::none) failure_ = open_failure::not_a_database;
    entity_ids_ = database_entity_ids(database_.get(), "i|");
    type_index_ = database_type_index(database_.get(), "t|");
    guid_adapter_ = database_guid_adapter(database_.get(), "g|");
    inverse_map_ = database_inverse_view(database_.get(), "v|");
}

rocks_db_file_storage::~rocks_db_file_storage() {
    std::vector<std::string> failures;
    if (database_ && !read_only_) {
        try {
            // Instances taken out but never removed leave their lists now.
            apply_pending_removals(nullptr);
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        } catch (...) {
            // A destructor reports what it can and never throws.
        }
    }
    // Records go before the database they read from.
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        entity_cache_.clear();
        type_cache_.clear();
    }
    for (const std::string& failure : close()) failures.push_back(failure);
    for (const std::string& failure : failures) {
        try {
            log().error("Closing the database failed: " + failure);
        } catch (...) {
            // A destructor reports what it can and never throws.
        }
    }
}

korvane::logger& rocks_db_file_storage::log() const { return context_.log(); }

rocks_db_file_storage::stored_schema_names rocks_db_file_storage::read_schema_names(
    std::vector<std::string>& names) const {
    names.clear();
    std::string value;
    if (!get(header_attribute_key("file_schema", 0), value)) return stored_schema_names::absent;
    if (!decode_stored_value(value, names)) {
        names.clear();
        return stored_schema_names::unreadable;
    }
    return stored_schema_names::present;
}

bool rocks_db_file_storage::read_schema(const schema_definition*& schema) const {
    std::vector<std::string> names;
    if (read_schema_names(names) != stored_schema_names::present || names.size() != 1) return false;
    try {
        schema = schema_registry_instance().get(names.front());
    } catch (const korvane::exception&) {
        return false;
    }
    return schema != nullptr;
}

std::optional<std::uint64_t> rocks_db_file_storage::read_max_id() const {
    if (!database_) return std::nullopt;
    std::unique_ptr<rocksdb::Iterator> cursor(database_->NewIterator(rocksdb::ReadOptions()));
    // "}" is the byte after "|": the last key at or below "i}" is the
    // greatest key of the "i|" family, whose fixed-width ids sort
    // numerically.
    cursor->SeekForPrev("i}");
    if (!cursor->Valid()) return std::nullopt;
    std::string_view key(cursor->key().data(), cursor->key().size());
    if (key.size() < 2 || key.substr(0, 2) != "i|") return std::nullopt;
    std::string_view digits = key.substr(2, 16);
    return parse_key_number(digits.substr(0, digits.find('|')));
}

bool rocks_db_file_storage::get(const std::string& key, std::string& value) const {
    value.clear();
    if (!database_) return false;
    if (read_ahead_) {
        switch (read_ahead_->get(key, value)) {
            case instance_read_ahead::outcome::found:
                return true;
            case instance_read_ahead::outcome::absent:
                value.clear();
                return false;
            case instance_read_ahead::outcome::not_handled:
                break;
        }
    }
    rocksdb::Status status = database_->Get(rocksdb::ReadOptions(), key, &value);
    if (status.ok()) return true;
    value.clear();
    return false;
}

void rocks_db_file_storage::check_write(const rocksdb::Status& status) const {
    if (!status.ok()) throw exception(status.ToString());
}

void rocks_db_file_storage::put(const std::string& key, const std::string& value) {
    if (!database_) throw exception("Database not open");
    check_write(database_->Put(write_options_, key, value));
}

void rocks_db_file_storage::merge(const std::string& key, const std::string& value) {
    if (!database_) throw exception("Database not open");
    check_write(database_->Merge(write_options_, key, value));
}

void rocks_db_file_storage::remove(const std::string& key) {
    if (!database_) throw exception("Database not open");
    check_write(database_->Delete(write_options_, key));
}

void rocks_db_file_storage::write(rocksdb::WriteBatch& batch) {
    if (!database_) throw exception("Database not open");
    check_write(database_->Write(write_options_, &batch));
}

void rocks_db_file_storage::add_table_files(const std::vector<std::string>& files) {
    if (buffered_ == nullptr) throw exception("Database not open");
    check_write(buffered_->add_table_files(files));
    last_type_number_.reset();
    adopt_stored_max_id();
}

bool rocks_db_file_storage::holds_instances() const {
    if (!database_) return false;
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        if (!entity_cache_.empty() || !type_cache_.empty()) return true;
    }
    std::unique_ptr<rocksdb::Iterator> cursor(database_->NewIterator(rocksdb::ReadOptions()));
    cursor->Seek("i|");
    if (cursor->Valid() && cursor->key().starts_with("i|")) return true;
    // Type instances: "t|", a number, "|"; by-type lists end after the
    // number and may stay, emptied, when their instances are gone.
    for (cursor->Seek("t|"); cursor->Valid() && cursor->key().starts_with("t|"); cursor->Next()) {
        if (cursor->key().size() > 18) return true;
    }
    return false;
}

std::vector<std::string> rocks_db_file_storage::close() noexcept {
    std::vector<std::string> failures;
    // Cursors go before the database they read.
    if (read_ahead_) read_ahead_->release();
    if (!database_) return failures;
    try {
        auto keep_failure = [&](const rocksdb::Status& status) {
            if (!status.ok()) failures.push_back(status.ToString());
        };
        if (!read_only_) {
            rocksdb::FlushOptions flush;
            flush.wait = true;
            flush.allow_write_stall = true;
            keep_failure(database_->Flush(flush));
            keep_failure(database_->CompactRange(rocksdb::CompactRangeOptions(), nullptr, nullptr));
        }
        keep_failure(database_->Close());
    } catch (...) {
        // Only the list of failures can throw (out of memory); the database
        // is deleted below all the same.
    }
    buffered_ = nullptr;
    database_.reset();
    return failures;
}

}  // namespace korvane::impl
