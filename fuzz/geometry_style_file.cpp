// Fuzz target: the default-style file reader over any file content.
//
// The bytes are written to a file of their own and loaded as the default
// style table. Beyond "no crash, no leak, no undefined behaviour", a load
// ends in one of the ways the reader names and no other:
// - it succeeds;
// - json_parser_error: the content is no JSON;
// - ptree_bad_data: a value is no number;
// - std::runtime_error "rgb array ...": a colour without three elements.
// Whatever the outcome, every name still has a style afterwards, and a name
// the table does not hold is refused by `update_default_style`.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "fuzz/fuzz_support.h"
#include "korvane/geometry/conversion/default_styles.h"
#include "korvane/geometry/taxonomy/style.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

// One file per process, written for every input and removed after it, so
// that no run leaves it behind.
const std::string& style_file() {
    static const std::string path =
        (fs::temp_directory_path() /
         ("korvane_fuzz_styles_" + std::to_string(::getpid()) + ".json"))
            .string();
    return path;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void load(const std::string& path) {
    try {
        geom::set_default_style_file(path);
    } catch (const boost::property_tree::json_parser_error&) {
    } catch (const boost::property_tree::ptree_bad_data&) {
    } catch (const boost::property_tree::ptree_error& e) {
        fuzz::fail(std::string("unexpected property tree error: ") + e.what());
    } catch (const std::runtime_error& e) {
        if (!starts_with(e.what(), "rgb array over 3 elements large") &&
            !starts_with(e.what(), "rgb array less than 3 elements large (was "))
            fuzz::fail(std::string("unexpected runtime error: ") + e.what());
    }
}

void check_table(const std::string& content) {
    for (const char* name : {"IfcWall", "*", "DefaultMaterial", "", "no such entity type"})
        fuzz::check(geom::get_default_style(name) != nullptr, "a name without style");
    // A name never asked for, which no key of the file can spell unless the
    // file holds its letters or a \u escape.
    const std::string absent("never asked for");
    if (content.find("never") != std::string::npos || content.find("\\u") != std::string::npos)
        return;
    try {
        geom::update_default_style(absent);
        fuzz::fail("update_default_style accepted a name the table lacks");
    } catch (const std::runtime_error& e) {
        fuzz::check(e.what() == "No style registered for " + absent, "wrong refusal text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(style_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    load(style_file());
    std::error_code ignored;
    fs::remove(style_file(), ignored);
    check_table(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
