/*
 * Resolves an instance's type keyword to an entity of the bound schema, caching each text's
 * outcome (entity or failure text) until another schema is bound; find logs a failure at most once
 * per scan.
 */
#include "parse/document/reader/streamer/instance_type_lookup.h"

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"

namespace korvane::impl {

void instance_type_lookup::bind(const schema_definition* schema) {
    // Rebinding the same schema keeps the cache; any other schema, null included, clears it.
    if (schema == schema_) return;
    schema_ = schema;
    cache_.clear();
}

instance_type_lookup::entry instance_type_lookup::look_up(const std::string& text) const {
    entry found;
    if (schema_ == nullptr) {
        found.failure = "No schema for " + text;
        return found;
    }
    try {
        const declaration* decl = schema_->declaration_by_name(text);
        found.type = decl->as_entity();
        if (found.type == nullptr) found.failure = "Non-entity type " + decl->name();
    } catch (const korvane::exception& e) {
        found.failure = e.what();
    }
    return found;
}

const entity* instance_type_lookup::find(const std::string& text, std::size_t offset) {
    auto it = cache_.find(text);
    if (it == cache_.end()) it = cache_.emplace(text, look_up(text)).first;
    entry& found = it->second;
    // Entries start at scan 0 and scan_ at 1, so a first failure always logs; after begin_scan it
    // logs once more.
    if (found.type == nullptr && found.logged_in_scan != scan_) {
        found.logged_in_scan = scan_;
        // Taken before error() adds the message, so the count indexes that message.
        if (notes_ != nullptr) notes_->emplace_back(logger_->log_messages().size(), text);
        logger_->error(found.failure + " at offset " + std::to_string(offset));
    }
    return found.type;
}

}  // namespace korvane::impl
