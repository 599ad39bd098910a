/*
 * Maps a stored kind number to the lower-case word used in kind-mismatch messages by indexing a
 * fixed table of words whose positions follow the kind numbering. The static_assert ties the
 * table's length to argument_none, so a kind added without a word, or a word added without a kind,
 * stops the build. A number at or past the end of the table gives an empty string instead of
 * reading outside the table.
 */
#include "parse/model/storage_type_name.h"

#include "korvane/parse/argument_type.h"

namespace korvane::impl {

namespace {

// By kind number. A list's word is "aggregate of " and its element's word.
const char* const kind_words[] = {
    "null",                                          // 0
    "derived",                                       // 1
    "int",                                           // 2
    "bool",                                          // 3
    "logical",                                       // 4
    "real",                                          // 5
    "string",                                        // 6
    "binary",                                        // 7
    "enumeration",                                   // 8
    "instance",                                      // 9
    "aggregate",                                     // 10
    "aggregate of int",                              // 11
    "aggregate of real",                             // 12
    "aggregate of string",                           // 13
    "aggregate of binary",                           // 14
    "aggregate of instance",                         // 15
    "aggregate of aggregate",                        // 16
    "aggregate of aggregate of int",                 // 17
    "aggregate of aggregate of real",                // 18
    "aggregate of aggregate of instance",            // 19
    "unresolved reference",                          // 20
    "unresolved reference aggregate",                // 21
    "unresolved reference aggregate of aggregates",  // 22
};
constexpr std::size_t word_count = sizeof(kind_words) / sizeof(kind_words[0]);
// The table holds 23 words, for kinds 0 to 22, so this requires argument_none to be 23, the number
// just past the last kind with a word.
static_assert(word_count == argument_none);

}  // namespace

std::string storage_type_name(std::size_t kind) {
    // Kind 12 gives "aggregate of real"; kind 23 or any larger number gives the empty string, so
    // callers never see a read past the table.
    return kind < word_count ? kind_words[kind] : std::string();
}

}  // namespace korvane::impl
