#pragma once

#include <filesystem>

namespace korvane::plugin::impl {

// Checks, before the dynamic loader maps it, that the file at `path` is a
// regular, non-empty ELF file of this host's class, byte order and machine
// whose program header table and segments all lie within the file and
// which has a loadable segment. The loader maps segments as the headers say; a part of a
// segment past the end of a truncated file faults (SIGBUS) when touched,
// which no error return can catch.
//
// Reads the ELF header and the program header table only, from a
// descriptor opened without blocking (a FIFO never waits for a writer).
// A refused file throws std::system_error "boost::dll::shared_library::load()
// failed (<path>: <reason>)" with the code "Exec format error", as a file the
// loader refused; a file that cannot be opened throws the same beginning,
// "(<path>)", with the system's error. The file may still change between
// this check and the load.
void check_library_file(const std::filesystem::path& path);

}  // namespace korvane::plugin::impl
