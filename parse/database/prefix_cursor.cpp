/*
 * Confines a RocksDB iterator to one key prefix: every positioning step ends in settle, which
 * drops the iterator once it leaves the prefix, so a null iterator is the end position. On a
 * buffered database whose buffer lacks the key, seek_exact opens an iterator beside the buffer,
 * which next and seek_to swap for an ordinary one. Copies reseek by key rather than share
 * iterators.
 */
#include "parse/database/prefix_cursor.h"

#include <rocksdb/db.h>
#include <rocksdb/write_batch.h>

#include "korvane/parse/exception.h"
#include "parse/database/buffered_database.h"
#include "parse/database/slice_view.h"

namespace korvane::impl {

namespace {

void check(const rocksdb::Status& status) {
    if (!status.ok()) throw exception(status.ToString());
}

}  // namespace

prefix_cursor::prefix_cursor() noexcept = default;

prefix_cursor::prefix_cursor(rocksdb::DB* database, std::string prefix)
    : database_(database), prefix_(std::move(prefix)) {}

prefix_cursor prefix_cursor::seek(rocksdb::DB* database, std::string prefix,
                                  const std::string& target) {
    prefix_cursor position(database, std::move(prefix));
    position.cursor_.reset(database->NewIterator(rocksdb::ReadOptions()));
    position.cursor_->Seek(target);
    position.settle();
    return position;
}

prefix_cursor prefix_cursor::seek_exact(rocksdb::DB* database, std::string prefix,
                                        const std::string& key) {
    // A plain database, or a buffer that holds the key, takes the ordinary seek path.
    auto* buffered = dynamic_cast<buffered_database*>(database);
    if (buffered == nullptr || buffered->holds_key(key)) {
        prefix_cursor position = seek(database, std::move(prefix), key);
        // seek lands on the first key at or after `key`, so anything but an exact match becomes
        // the end position: asking for "g|5" and landing on "g|6" gives the end.
        if (!position.at_end() && position.key() != key) position.cursor_.reset();
        return position;
    }
    // What the buffer holds lies elsewhere: the key reads as stored.
    prefix_cursor position(database, std::move(prefix));
    position.cursor_.reset(buffered->new_iterator_beside_buffer(rocksdb::ReadOptions()));
    position.beside_buffer_ = true;
    position.cursor_->Seek(key);
    position.settle();
    if (!position.at_end() && position.key() != key) position.cursor_.reset();
    return position;
}

prefix_cursor::prefix_cursor(const prefix_cursor& other)
    : database_(other.database_), prefix_(other.prefix_) {
    // A copy of an end position stays at the end but keeps the database and prefix, so seek_to
    // still works on it.
    if (!other.at_end()) *this = seek_exact(database_, prefix_, std::string(other.key()));
}

prefix_cursor& prefix_cursor::operator=(const prefix_cursor& other) {
    if (this != &other) *this = prefix_cursor(other);
    return *this;
}

prefix_cursor::prefix_cursor(prefix_cursor&& other) noexcept = default;
prefix_cursor& prefix_cursor::operator=(prefix_cursor&& other) noexcept = default;
prefix_cursor::~prefix_cursor() = default;

std::string_view prefix_cursor::key() const { return view_of(cursor_->key()); }

// settle keeps only keys that begin with prefix_, so this substr never starts past the key.
std::string_view prefix_cursor::key_after_prefix() const { return key().substr(prefix_.size()); }

std::string_view prefix_cursor::value() const { return view_of(cursor_->value()); }

void prefix_cursor::next() {
    if (at_end()) return;
    if (beside_buffer_) {
        // The keys after this one may be in the buffer: read on from a
        // cursor that sees it.
        const std::string current(key());
        cursor_.reset(database_->NewIterator(rocksdb::ReadOptions()));
        beside_buffer_ = false;
        cursor_->Seek(current);
        // If the ordinary view holds the current key, Seek lands on it and Next steps past it;
        // either way reading resumes after the current key.
        if (cursor_->Valid() && view_of(cursor_->key()) == current) cursor_->Next();
        settle();
        return;
    }
    cursor_->Next();
    settle();
}

void prefix_cursor::seek_to(const std::string& target) {
    if (database_ == nullptr) return;
    // A beside-buffer iterator is dropped so that the new one sees the buffer; an ordinary one is
    // reused.
    if (beside_buffer_) cursor_.reset();
    beside_buffer_ = false;
    if (!cursor_) cursor_.reset(database_->NewIterator(rocksdb::ReadOptions()));
    cursor_->Seek(target);
    settle();
}

bool prefix_cursor::same_position(const prefix_cursor& other) const {
    // Two end positions are equal, and an end never equals a key; keys alone are compared, not
    // prefixes or databases.
    if (at_end() || other.at_end()) return at_end() == other.at_end();
    return key() == other.key();
}

void prefix_cursor::settle() {
    bool on_prefix = cursor_->Valid() &&
                     view_of(cursor_->key()).substr(0, prefix_.size()) == std::string_view(prefix_);
    if (!on_prefix) cursor_.reset();
}

void view_put(rocksdb::DB* database, const std::string& key, const std::string& value) {
    check(database->Put(rocksdb::WriteOptions(), key, value));
}

void view_delete(rocksdb::DB* database, const std::string& key) {
    check(database->Delete(rocksdb::WriteOptions(), key));
}

void view_delete_range(rocksdb::DB* database, const std::string& begin, const std::string& end) {
    rocksdb::WriteBatch batch;
    check(batch.DeleteRange(begin, end));
    check(database->Write(rocksdb::WriteOptions(), &batch));
}

bool view_get(rocksdb::DB* database, const std::string& key, std::string& value) {
    // Clearing before and after means a false result never leaves old or partial bytes; any status
    // other than OK, not only a missing key, returns false.
    value.clear();
    rocksdb::Status status = database->Get(rocksdb::ReadOptions(), key, &value);
    if (status.ok()) return true;
    value.clear();
    return false;
}

}  // namespace korvane::impl
