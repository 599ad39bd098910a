/*
 * Each specialization makes a new byte source with make_shared and wraps it in a reader that
 * shares its ownership; the paged form passes 65536-byte pages and a 64-page cache, and errors
 * from opening the file leave the source constructors unchanged.
 */
#include "parse/document/reader/sources/file_reader_factory.h"

#include <memory>

namespace korvane::impl {

template <>
file_reader<full_buffer_impl> make_file_reader(const std::string& path) {
    return file_reader<full_buffer_impl>(std::make_shared<full_buffer_impl>(path));
}

template <>
file_reader<paged_file_impl> make_file_reader(const std::string& path) {
    return file_reader<paged_file_impl>(
        std::make_shared<paged_file_impl>(path, reader_page_size, reader_page_capacity));
}

template <>
file_reader<full_buffer_impl> make_file_reader() {
    return file_reader<full_buffer_impl>(std::make_shared<full_buffer_impl>());
}

template <>
file_reader<pushed_sequential_impl> make_file_reader() {
    return file_reader<pushed_sequential_impl>(std::make_shared<pushed_sequential_impl>());
}

}  // namespace korvane::impl
