/*
 * Tests the path helpers: conversion between UTF-8 byte strings and wide strings, and renaming and
 * deleting files by name. Conversion is checked in both directions from one table of cases, and
 * then as a round trip over every Unicode scalar value. The file tests use a fixture that makes a
 * fresh temporary folder in SetUp, builds every path under it with file(), and removes it in
 * TearDown. Both rename functions run through the same cases, so each must behave alike on all of
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane/parse/path.h"

namespace {

namespace fs = std::filesystem;
namespace kp = korvane::path;

// One expected pair, used in both directions. The fields are std::string and std::wstring, so a
// case built from a pointer and a length keeps an embedded zero.
struct utf8_case {
    const char* label;
    std::string utf8;
    std::wstring wide;
};

TEST(PathUtf8, FromUtf8DecodesCodePoints) {
    // A zero byte ends the output. A byte that fits nowhere gives one U+FFFD. A sequence cut short
    // gives one U+FFFD and decoding starts again at the byte that cut it ("cut before lead" ends
    // in a whole two-byte character). Overlong, surrogate and above-range sequences give one
    // U+FFFD per byte.
    const utf8_case cases[] = {
        {"ascii", "plain.ifc", L"plain.ifc"},
        {"empty", "", L""},
        {"two bytes", "R\xc3\xa4ume", L"R\u00e4ume"},
        {"three bytes", "\xe2\x82\xac", L"\u20ac"},
        {"four bytes", "\xf0\x9f\x8f\xa0", L"\U0001F3E0"},
        {"largest", "\xf4\x8f\xbf\xbf", L"\U0010FFFF"},
        {"zero ends", std::string("ab\0cd", 5), L"ab"},
        {"lone continuation", "a\x80z", L"a\uFFFDz"},
        {"cut at end", "a\xe2\x82", L"a\uFFFD"},
        {"cut before ascii", "\xe2\x82z", L"\uFFFDz"},
        {"cut before lead", "\xc3\xc3\xa4", L"\uFFFD\u00e4"},
        {"overlong two", "\xc0\x80", L"\uFFFD\uFFFD"},
        {"overlong three", "\xe0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above range", "\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"never a lead", "\xf5\xff", L"\uFFFD\uFFFD"},
        {"latin-1 byte", "caf\xe9", L"caf\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(kp::from_utf8(c.utf8), c.wide) << c.label;
}

TEST(PathUtf8, ToUtf8EncodesCodePoints) {
    // Wide values that are not scalar values (a surrogate, 0x110000, -1) all encode as the same
    // three-byte replacement sequence, and a zero wide character ends the output.
    const utf8_case cases[] = {
        {"ascii", "plain.ifc", L"plain.ifc"},
        {"two bytes", "R\xc3\xa4ume", L"R\u00e4ume"},
        {"four bytes", "\xf0\x9f\x8f\xa0", L"\U0001F3E0"},
        {"zero ends", "ab", std::wstring(L"ab\0cd", 5)},
        {"surrogate", "\xef\xbf\xbd", std::wstring(1, static_cast<wchar_t>(0xD800))},
        {"above range", "\xef\xbf\xbd", std::wstring(1, static_cast<wchar_t>(0x110000))},
        {"negative", "\xef\xbf\xbd", std::wstring(1, static_cast<wchar_t>(-1))},
    };
    for (const auto& c : cases) EXPECT_EQ(kp::to_utf8(c.wide), c.utf8) << c.label;
}

// The loop starts at 1 because a zero would end both conversions. It skips 0xD800 to 0xDFFF, which
// to_utf8 would replace. The loop needs a wchar_t that can hold 0x10FFFF.
TEST(PathUtf8, EveryScalarValueSurvivesARoundTrip) {
    std::wstring all;
    for (wchar_t c = 1; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) all += c;
    }
    EXPECT_EQ(kp::from_utf8(kp::to_utf8(all)), all);
}

// A fresh folder per test, removed afterwards.
class PathFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvane_path_XXXXXX").string();
        // mkdtemp rewrites the trailing X's in the buffer itself, so the folder's real name is
        // read back from pattern afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    static void write(const std::string& name, const std::string& content) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller renames or reads the file.
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static ino_t inode(const std::string& name) {
        struct stat st {};
        // A failed stat gives 0, so a missing file never matches a real inode.
        return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    fs::path dir_;
};

using rename_function = bool (*)(const std::string&, const std::string&);

struct rename_variant {
    const char* label;
    rename_function rename;
};

const rename_variant rename_variants[] = {
    {"rename_file", kp::rename_file},
    {"atomic_rename_file", kp::atomic_rename_file},
};

// write recreates both files on every pass, because the previous pass moved from.
TEST_F(PathFiles, RenameReplacesTheTargetWithTheSourceItself) {
    for (const auto& v : rename_variants) {
        const std::string from = file("from.ifc"), to = file("to.ifc");
        write(from, "new");
        write(to, "old");
        const ino_t source_inode = inode(from);
        EXPECT_TRUE(v.rename(from, to)) << v.label;
        EXPECT_EQ(read(to), "new") << v.label;
        // The very file is moved, not copied.
        EXPECT_EQ(inode(to), source_inode) << v.label;
        EXPECT_FALSE(fs::exists(from)) << v.label;
    }
}

TEST_F(PathFiles, RenameOntoAMissingTargetCreatesIt) {
    for (const auto& v : rename_variants) {
        // The target's name carries the variant's label, so each variant renames onto a name that
        // does not exist yet.
        const std::string from = file("a"), to = file(std::string("b-") + v.label);
        write(from, v.label);
        EXPECT_TRUE(v.rename(from, to)) << v.label;
        EXPECT_EQ(read(to), v.label);
    }
}

TEST_F(PathFiles, AFailedRenameLeavesTheTargetAsItWas) {
    for (const auto& v : rename_variants) {
        const std::string to = file("to.ifc");
        write(to, "kept");
        EXPECT_FALSE(v.rename(file("missing.ifc"), to)) << v.label;
        EXPECT_EQ(read(to), "kept") << v.label;

        // rename(2) refuses to put a file over a non-empty directory.
        const std::string folder = file("folder");
        // On the second pass the folder already exists and create_directory just returns false.
        // Writing "inside" keeps the folder non-empty.
        fs::create_directory(folder);
        write(folder + "/inside", "x");
        const std::string from = file("from.ifc");
        write(from, "new");
        EXPECT_FALSE(v.rename(from, folder)) << v.label;
        EXPECT_EQ(read(folder + "/inside"), "x") << v.label;
        EXPECT_EQ(read(from), "new") << v.label;
    }
}

// The names are UTF-8 bytes passed through unchanged. The target is removed at the end so the next
// variant starts from the same state.
TEST_F(PathFiles, RenameTakesUtf8NamesAsTheirBytes) {
    for (const auto& v : rename_variants) {
        const std::string from = file("Gr\xc3\xbcn.ifc");
        const std::string to = file("\xe2\x82\xac-\xf0\x9f\x8f\xa0.ifc");
        write(from, "content");
        EXPECT_TRUE(v.rename(from, to)) << v.label;
        EXPECT_EQ(read(to), "content") << v.label;
        EXPECT_TRUE(fs::exists(fs::path(dir_) / "\xe2\x82\xac-\xf0\x9f\x8f\xa0.ifc"));
        fs::remove(to);
    }
}

TEST_F(PathFiles, AtomicRenameOfANameWithoutFolderSyncsTheCurrentFolder) {
    // The working folder is restored before any check, so a failed expectation cannot leave later
    // tests in dir_.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    write("from", "new");
    write("to", "old");
    const bool renamed = kp::atomic_rename_file("from", "to");
    fs::current_path(previous);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(read(file("to")), "new");
}

// delete_file returns false both for a file that is already gone and for a folder, and the folder
// is left in place.
TEST_F(PathFiles, DeleteRemovesFilesOnly) {
    const std::string name = file("gone.ifc");
    write(name, "x");
    EXPECT_TRUE(kp::delete_file(name));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(kp::delete_file(name));

    const std::string folder = file("folder");
    fs::create_directory(folder);
    EXPECT_FALSE(kp::delete_file(folder));
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
