/*
 * A GlobalId made either from a fresh random identifier or from given text, which is kept as
 * given, together with its bytes and their hyphenated hexadecimal form.
 */
#include "korvane/parse/global_id.h"

#include "parse/model/global_id_codec.h"

namespace korvane {

global_id::global_id(logger&) : uuid_(global_id_codec::make_random()) {
    text_ = global_id_codec::encode(uuid_);
    formatted_ = global_id_codec::format_uuid(uuid_);
}

global_id::global_id(const std::string& text, logger&)
    : text_(text), uuid_(global_id_codec::decode(text)) {
    formatted_ = global_id_codec::format_uuid(uuid_);
}

}  // namespace korvane
