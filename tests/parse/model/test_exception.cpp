/*
 * Checks the exact text of the library's exceptions: the plain message, the token-and-offset form,
 * the single-character form and the type-mismatch error from the separate impl namespace. Copies
 * must carry the same text. Each type must also reach the right catch clauses: library exceptions
 * are caught both as korvane::exception and as std::exception, while the storage type mismatch is
 * caught only as std::exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korvane/parse/exception.h"
#include "parse/model/storage_type_mismatch.h"
#include "tests/support/error_text.h"

namespace {

// One expected message; the label names the case in a failure report, because every message is
// built before the loop compares them.
struct message_case {
    const char* label;
    std::string actual;
    std::string expected;
};

// Built by concatenation because a string literal would end at the zero byte when turned into
// std::string; this way the byte stays in the middle and the string keeps all 26 bytes.
std::string zero_byte_message() { return std::string("Unexpected '") + '\0' + "' at offset 3"; }

TEST(Exception, MessagesAreComposedExactly) {
    const message_case cases[] = {
        {"plain", korvane::exception("boom").what(), "boom"},
        {"empty", korvane::exception("").what(), ""},
        {"out of range", korvane::attribute_out_of_range_exception("index 9").what(), "index 9"},
        {"token form", korvane::invalid_token_exception(812, "#1x", "instance name").what(),
         "token #1x at offset 812 invalid instance name"},
        {"empty token", korvane::invalid_token_exception(5, "", "valid token").what(),
         "token  at offset 5 invalid valid token"},
        {"large offset",
         korvane::invalid_token_exception(18446744073709551615ull, "x", "keyword").what(),
         "token x at offset 18446744073709551615 invalid keyword"},
        {"character form", korvane::invalid_token_exception(7, 'x').what(),
         "Unexpected 'x' at offset 7"},
        {"semicolon", korvane::invalid_token_exception(0, ';').what(),
         "Unexpected ';' at offset 0"},
        {"mismatch", ::impl::storage_type_mismatch("string", "null").what(),
         "Requested type string does not match actual type null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.label;
}

TEST(Exception, CharacterFormHasTwentySixCharactersForOneDigitOffset) {
    // 26 is 12 for "Unexpected '", 1 for x, 12 for "' at offset " and 1 for the digit 7, so the
    // message has no extra bytes before its terminator.
    EXPECT_EQ(std::strlen(korvane::invalid_token_exception(7, 'x').what()), 26u);
}

TEST(Exception, CharacterFormKeepsZeroByteInItsMessage) {
    korvane::invalid_token_exception e(3, '\0');
    // what() is a C string: it shows the text up to the zero byte only.
    EXPECT_STREQ(e.what(), "Unexpected '");
    // The byte is stored and the rest follows it.
    const std::string expected = zero_byte_message();
    // memcmp compares all 26 bytes, past the zero that stops strlen and STREQ, so it proves the
    // text after the byte is stored too.
    EXPECT_EQ(std::memcmp(e.what(), expected.data(), expected.size()), 0);
}

TEST(Exception, HighByteIsInsertedRaw) {
    // '\xE9' is a negative value where char is signed; the message must still hold it as that
    // single byte, not as a number or an escape.
    korvane::invalid_token_exception e(1, '\xE9');
    EXPECT_EQ(std::string(e.what()), std::string("Unexpected '\xE9' at offset 1"));
}

TEST(Exception, CopiesCarryTheSameMessage) {
    korvane::exception base("one");
    korvane::exception base_copy(base);
    korvane::exception assigned("other");
    assigned = base;
    EXPECT_STREQ(base_copy.what(), "one");
    EXPECT_STREQ(assigned.what(), "one");

    korvane::invalid_token_exception token(2, 'q');
    korvane::invalid_token_exception token_copy(token);
    EXPECT_STREQ(token_copy.what(), token.what());

    ::impl::storage_type_mismatch mismatch("int", "real");
    ::impl::storage_type_mismatch mismatch_copy(mismatch);
    // The mismatch keeps both type names as members, and the copy carries its own copies of them.
    EXPECT_EQ(mismatch_copy.requested, "int");
    EXPECT_EQ(mismatch_copy.actual, "real");
    EXPECT_STREQ(mismatch_copy.what(), mismatch.what());
}

template <typename Thrown>
std::string caught_as_korvane_exception(const Thrown& thrown) {
    return korvane::test::error_of<korvane::exception>([&] { throw thrown; });
}

TEST(Exception, SubclassesAreCaughtAsTheBaseWithTheSameText) {
    EXPECT_EQ(caught_as_korvane_exception(korvane::invalid_token_exception(4, "a", "b")),
              "token a at offset 4 invalid b");
    EXPECT_EQ(caught_as_korvane_exception(korvane::attribute_out_of_range_exception("range")),
              "range");
}

TEST(Exception, StorageTypeMismatchIsNotALibraryException) {
    bool caught_as_library_error = false;
    bool caught_as_std = false;
    try {
        try {
            // The inner catch of korvane::exception must not match this type, so the throw leaves
            // the inner try and reaches the outer std::exception handler, which sets the second
            // flag.
            throw ::impl::storage_type_mismatch("int", "string");
        } catch (const korvane::exception&) {
            caught_as_library_error = true;
        }
    } catch (const std::exception& e) {
        caught_as_std = true;
        EXPECT_STREQ(e.what(), "Requested type int does not match actual type string");
    }
    EXPECT_FALSE(caught_as_library_error);
    EXPECT_TRUE(caught_as_std);
}

TEST(Exception, LibraryExceptionsAreStdExceptions) {
    try {
        throw korvane::invalid_token_exception(9, ')');
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unexpected ')' at offset 9");
    }
}

}  // namespace
