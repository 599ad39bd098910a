// The header values of a new document and the time stamp they carry (see
// korvane/parse/file.h).

#include <ctime>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/spf_header.h"
#include "korvane/parse/version.h"

namespace korvane {

// Formats the local time as year-month-day, a "T", then hours:minutes:seconds (19 characters, well
// within the buffer). It returns an empty string when localtime_r cannot convert the current time.
std::string file::create_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return std::string();
    char text[255];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

void file::set_default_header_values() {
    // One text serves as both the preprocessor version and the originating system below.
    const std::string system = std::string("Korvane ") + KORVANE_VERSION;
    // Throws "No schema loaded" for a document without schema.
    const std::string schema_name = schema().name();
    spf_header& section = header();

    Header_section_schema::file_description description = section.file_description();
    description.setdescription({"ViewDefinition [CoordinationView]"});
    description.setimplementation_level("2;1");

    Header_section_schema::file_name name = section.file_name();
    name.setname("");
    // The time stamp is empty when create_timestamp could not read the local time.
    name.settime_stamp(create_timestamp());
    name.setauthor({""});
    name.setorganization({""});
    name.setpreprocessor_version(system);
    name.setoriginating_system(system);
    name.setauthorization("");

    // The schema identifiers list only the document's own schema name.
    section.file_schema().setschema_identifiers({schema_name});
}

}  // namespace korvane
