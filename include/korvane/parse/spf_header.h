#pragma once

#include <iosfwd>
#include <memory>

#include "korvane/parse/export.h"
#include "korvane/parse/header_section_handles.h"

namespace korvane {

class file;
class instance_data;
class logger;

// The header section of one ISO 10303-21 file: its FILE_DESCRIPTION,
// FILE_NAME and FILE_SCHEMA instances, held by the header itself and not by
// any document index (their instance name is 0). Values are read and set
// through the typed handles file_description(), file_name() and
// file_schema().
//
// A new header holds three fresh instances with every attribute unset; the
// header parser replaces them with the ones it reads (set_file_*), the
// document writer fills in defaults and calls write().
//
// Ownership: the header shares ownership of its three records; handles it
// gives out are weak and expire once a replaced record has no other owner.
// The owner document and the logger are not owned and must outlive the
// header. Thread-safety: one thread at a time, like the document or reader
// it belongs to.
class KORVANE_PARSE_API spf_header {
  public:
    // Builds the header-section schema if needed and creates the three
    // instances. Without a logger the header reports to logger::root().
    explicit spf_header(korvane::file* owner = nullptr, korvane::logger* logger = nullptr);
    spf_header(const spf_header&) = delete;
    spf_header& operator=(const spf_header&) = delete;
    ~spf_header();

    korvane::file* owner_file() const noexcept { return owner_; }
    // Changes the owner pointer only: the records keep the document they
    // were made for.
    void owner_file(korvane::file* owner) noexcept { owner_ = owner; }

    korvane::logger& logger() const noexcept { return *logger_; }

    // Handles to the held records; empty when a null record was installed.
    Header_section_schema::file_description file_description();
    Header_section_schema::file_description file_description() const;
    Header_section_schema::file_name file_name();
    Header_section_schema::file_name file_name() const;
    Header_section_schema::file_schema file_schema();
    Header_section_schema::file_schema file_schema() const;

    // Replace a held record; the previous one is released.
    void set_file_description(const std::shared_ptr<instance_data>& record);
    void set_file_name(const std::shared_ptr<instance_data>& record);
    void set_file_schema(const std::shared_ptr<instance_data>& record);

    // Writes the header section, from "ISO-10303-21;" to "DATA;", one
    // statement per line ended by "\n", the three instances in exchange
    // form. A null record fails with "Trying to access deleted instance
    // reference" after the lines before it; stream errors stay in the
    // stream's state.
    void write(std::ostream& out) const;

    // Copies the other header's attribute values into this header's own
    // records, attribute by attribute. Unset and unresolved values unset
    // the attribute here; empty lists are copied as empty lists; values
    // that hold instances are not copied (they belong to the other header's
    // document) and the attribute keeps what it held. A failure leaves the
    // attributes copied before it. Assigning a header to itself does
    // nothing.
    void assign(const spf_header& other);

  private:
    korvane::file* owner_;
    korvane::logger* logger_;
    std::shared_ptr<instance_data> file_description_;
    std::shared_ptr<instance_data> file_name_;
    std::shared_ptr<instance_data> file_schema_;
};

}  // namespace korvane
