#include "parse/database/rocks_db_file_storage.h"

#include "korvane/parse/exception.h"
#include "parse/database/database_options.h"

namespace korvane::impl {

namespace {

rocksdb::Status open_database(const std::string& path, bool read_only,
                              std::unique_ptr<rocksdb::DB>& database) {
    rocksdb::Options options = make_database_options();
    // A read-only open must not leave an empty directory where none was,
    // which RocksDB does when asked to create a missing database.
    if (read_only) options.create_if_missing = false;
    rocksdb::DB* opened = nullptr;
    rocksdb::Status status = read_only ? rocksdb::DB::OpenForReadOnly(options, path, &opened)
                                       : rocksdb::DB::Open(options, path, &opened);
    // Whatever a failed open left behind is deleted with the pointer.
    database.reset(opened);
    if (!status.ok()) database.reset();
    return status;
}

}  // namespace

rocks_db_file_storage::rocks_db_file_storage(const std::string& path, korvane::file* document,
                                             bool read_only)
    : write_options_(make_storage_write_options()), file_(document), read_only_(read_only) {
    rocksdb::Status status = open_database(path, read_only, database_);
    if (!status.ok()) open_error_ = status.ToString();
}

rocks_db_file_storage::~rocks_db_file_storage() {
    // The failures are for the document's logger, which reports them once
    // the document owns its storage.
    close();
}

bool rocks_db_file_storage::get(const std::string& key, std::string& value) const {
    value.clear();
    if (!database_) return false;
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

std::vector<std::string> rocks_db_file_storage::close() noexcept {
    std::vector<std::string> failures;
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
    database_.reset();
    return failures;
}

}  // namespace korvane::impl
