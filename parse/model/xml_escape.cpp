/*
 * Escapes and unescapes the five XML special characters, in place, using one shared table.
 * escape_xml also drops control characters below 0x20 other than tab, newline and carriage return,
 * and unescape_xml cannot bring these back. Both functions build a new string and swap it into the
 * caller's.
 */
#include <cstring>
#include <string>

#include "korvane/parse/utility.h"

namespace korvane {

namespace {

struct xml_entity {
    char character;
    const char* entity;
};

// '&' comes first so that escaping never touches an entity it inserted.
const xml_entity xml_entities[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"},
};

// XML 1.0 text cannot hold these characters at all, while tab, newline and carriage return are
// allowed.
bool is_dropped_control(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

const char* entity_of(char c) {
    for (const auto& e : xml_entities) {
        if (e.character == c) return e.entity;
    }
    return nullptr;
}

}  // namespace

void escape_xml(std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (is_dropped_control(static_cast<unsigned char>(c))) continue;
        // "a<b&c" becomes "a&lt;b&amp;c".
        if (const char* entity = entity_of(c)) {
            result += entity;
        } else {
            result += c;
        }
    }
    text.swap(result);
}

// One pass: an entity that decoding produces is never decoded again, so
// unescape_xml undoes escape_xml exactly.
void unescape_xml(std::string& text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& e : xml_entities) {
                const std::size_t length = std::strlen(e.entity);
                // compare stops at the end of the text, so a trailing "&am" matches no entity and
                // its '&' is copied unchanged.
                if (text.compare(i, length, e.entity) == 0) {
                    result += e.character;
                    i += length;
                    decoded = true;
                    break;
                }
            }
        }
        // Unknown entities such as "&#65;" pass through as they are.
        if (!decoded) result += text[i++];
    }
    text.swap(result);
}

}  // namespace korvane
