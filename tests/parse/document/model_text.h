#pragma once

// A model's text three ways: made from a data section for the test schema
// plugin, read back from a file, and written from a document.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "korvane/parse/file.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

// The header of a model of the test schema plugin and `data` after it;
// `description` is the parameter list of its FILE_DESCRIPTION. The data
// section is left open, so that a test can end the file as it wants.
inline std::string model_file(const std::string& data,
                              const std::string& description = "(''),'2;1'") {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(" + description +
           ");\nFILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\n"
           "ENDSEC;\nDATA;\n" +
           data;
}

// The attribute list of an IFCEVERYKIND instance that holds `written` at
// position `index` and nothing elsewhere (its last attribute is derived).
inline std::string every_kind_values_with(std::size_t index, const std::string& written) {
    std::string values;
    for (std::size_t i = 0; i < every_kind_attribute_count; ++i) {
        if (i != 0) values += ",";
        if (i == index) {
            values += written;
        } else {
            values += i + 1 == every_kind_attribute_count ? "*" : "$";
        }
    }
    return values;
}

// Every byte of the file at `path`, nothing when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The whole written text of a document.
inline std::string written_text(const file& doc) {
    std::ostringstream out;
    out << doc;
    return out.str();
}

}  // namespace korvane::test
