/*
 * Writes files named like plugins that the plugin manager must refuse, each made from the bytes of
 * a good library or from fixed bytes, and pairs each with a fragment of the expected refusal
 * reason. bytes_of reads a whole file, patch overwrites one ELF header field in the host's byte
 * order, and make_broken_libraries derives the damaged copies before write_file puts each one in
 * the folder.
 */
#include "tests/support/broken_libraries.h"

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/test_plugins.h"

namespace korvane::test {

namespace {

namespace fs = std::filesystem;
using elf_header = ElfW(Ehdr);

// Cut within the loadable segments of any real library: the headers stay
// whole, the segments after the first page are gone.
constexpr std::size_t truncated_size = 4096;

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An ifstream that failed to open has failbit without eofbit, so a missing or unreadable
    // library throws instead of yielding no bytes.
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

template <class Field>
void patch(std::string& bytes, std::size_t offset, Field value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

std::vector<broken_library> make_broken_libraries(const fs::path& folder,
                                                  const std::string& file_prefix,
                                                  const fs::path& good_library) {
    const std::string good = bytes_of(good_library);
    // Only a library longer than the cut gives a truncated copy that really lacks bytes.
    if (good.size() <= truncated_size) throw std::runtime_error("library too small to cut");

    std::string table_past_end = good;
    // The table now starts 8 bytes before the end, less than one program header entry, so even its
    // first entry reaches past the file.
    patch(table_past_end, offsetof(elf_header, e_phoff),
          static_cast<decltype(elf_header::e_phoff)>(good.size() - 8));
    std::string table_too_long = good;
    patch(table_too_long, offsetof(elf_header, e_phnum),
          static_cast<decltype(elf_header::e_phnum)>(0xfff0));
    std::string other_class = good;
    // The class byte now names the word size this build does not use.
    other_class[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;

    const std::string text =
        "This file only looks like a plugin by its name; it holds text, not a library.\n";
    struct made {
        const char* label;
        std::string bytes;
        std::string reason;
    };
    const made files[] = {
        {"truncated", good.substr(0, truncated_size),
         "reaches past the end of the file (" + std::to_string(truncated_size) + " bytes)"},
        {"empty", "", "file is empty"},
        {"text", text, "not an ELF file"},
        {"stub", "\177ELF", "file of 4 bytes is too short for an ELF header"},
        {"table_past_end", table_past_end,
         "program header table (offset " + std::to_string(good.size() - 8)},
        {"table_too_long", table_too_long, "65520 entries) reaches past the end of the file"},
        {"other_class", other_class, "ELF class "},
    };
    std::vector<broken_library> written;
    for (const made& file : files) {
        const fs::path path = folder / (file_prefix + file.label + ".so");
        write_file(path, file.bytes);
        written.push_back({file.label, path, file.reason});
    }
    return written;
}

std::string refused_library_message_start(const fs::path& path) {
    return "boost::dll::shared_library::load() failed (" + path.string() + ": ";
}

}  // namespace korvane::test
