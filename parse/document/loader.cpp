// Placeholder until the instance streamer is available.

#include "parse/document/loader.h"

#include <stdexcept>

#include "parse/document/in_memory_file_storage.h"

namespace korvane::impl {

// Reads a document through a reader. When the reader is empty or already at its end, it sets the
// storage's load_status to 1 and returns; otherwise it throws std::logic_error. The schema
// out-parameter is cleared first in both cases.
template <class Reader>
void read_from_reader(in_memory_file_storage& storage, Reader& reader,
                      const schema_definition*& schema, unsigned&, const std::set<std::string>&) {
    schema = nullptr;
    if (reader.size() == 0 || reader.position() >= reader.size()) {
        storage.load_status = 1;
        return;
    }
    throw std::logic_error("loading not available yet");
}

// These explicit instantiations let other files call the function for these three reader kinds
// without seeing the template body.
template void read_from_reader(in_memory_file_storage&, file_reader<full_buffer_impl>&,
                               const schema_definition*&, unsigned&, const std::set<std::string>&);
template void read_from_reader(in_memory_file_storage&, file_reader<paged_file_impl>&,
                               const schema_definition*&, unsigned&, const std::set<std::string>&);
template void read_from_reader(in_memory_file_storage&, file_reader<pushed_sequential_impl>&,
                               const schema_definition*&, unsigned&, const std::set<std::string>&);

}  // namespace korvane::impl
