/*
 * Inspects a shared library file before the dynamic loader maps it, throwing std::system_error
 * when the file could not be mapped without risk. check_library_file stats the path, opens it
 * through open_file, then reads the ELF header and the program header table with pread. It hands
 * them to header_fault and segment_fault, which return a reason or an empty string. Each reason
 * goes through refuse with the executable format error code, while open failures keep the system's
 * errno through fail_to_open.
 */
#include "plugin/library_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::plugin::impl {

namespace {

using elf_header = ElfW(Ehdr);
using program_header = ElfW(Phdr);

// Compared with e_ident[EI_CLASS], so a 32-bit file on a 64-bit host is refused here rather than
// by the loader.
constexpr unsigned char host_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char host_byte_order = ELFDATA2LSB;
#else
constexpr unsigned char host_byte_order = ELFDATA2MSB;
#endif

// The machine this library was built for; EM_NONE where it is not known
// here, and then the machine is left to the loader.
#if defined(__x86_64__)
constexpr unsigned host_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned host_machine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned host_machine = EM_386;
#elif defined(__arm__)
constexpr unsigned host_machine = EM_ARM;
#elif defined(__powerpc64__)
constexpr unsigned host_machine = EM_PPC64;
#elif defined(__riscv)
constexpr unsigned host_machine = EM_RISCV;
#elif defined(__s390x__)
constexpr unsigned host_machine = EM_S390;
#else
constexpr unsigned host_machine = EM_NONE;
#endif

// Prefix shared by refuse and fail_to_open; the path and, for a refusal, the reason follow inside
// the parenthesis.
const std::string load_failed = "boost::dll::shared_library::load() failed (";

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw std::system_error(std::make_error_code(std::errc::executable_format_error),
                            load_failed + path.string() + ": " + reason + ")");
}

[[noreturn]] void fail_to_open(const std::filesystem::path& path, int error_number) {
    throw std::system_error(error_number, std::generic_category(),
                            load_failed + path.string() + ")");
}

// Closes the descriptor when the check ends, however it ends.
class open_file {
  public:
    explicit open_file(const std::filesystem::path& path) {
        do {
            // Retried only when a signal interrupts the call; O_NONBLOCK keeps a FIFO that slipped
            // past the first stat from blocking the open, and O_CLOEXEC keeps the descriptor out
            // of child processes.
            descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        } while (descriptor_ < 0 && errno == EINTR);
        // errno is read before anything else can change it; the destructor never runs for a
        // constructor that throws, so -1 is never closed.
        if (descriptor_ < 0) fail_to_open(path, errno);
    }
    ~open_file() { ::close(descriptor_); }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;

    int descriptor() const { return descriptor_; }

  private:
    int descriptor_ = -1;
};

// Whether all `n` bytes at `offset` arrived.
bool read_exactly(int descriptor, std::uint64_t offset, void* buffer, std::size_t n) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // Reading by offset needs no seek, and after a short read the next call simply continues
        // at offset + done.
        const ssize_t got =
            ::pread(descriptor, bytes + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file, so a file shrunk since fstat yields false instead of looping
        // forever.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Whether `length` bytes from `offset` lie within a file of `size` bytes,
// sums that overflow included.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Written as a subtraction so offset + length never overflows: with size 100, offset 90 and
    // length 20, 20 > 10 refuses, and an offset past the size fails the first test.
    return offset <= size && length <= size - offset;
}

std::string decimal(std::uint64_t n) { return std::to_string(n); }

// The reason the identification and header refuse the file, or empty.
std::string header_fault(const elf_header& header) {
    const unsigned char* ident = header.e_ident;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    if (ident[EI_CLASS] != host_class) {
        return std::string("ELF class ") + decimal(ident[EI_CLASS]) + " is not the host's " +
               decimal(host_class);
    }
    if (ident[EI_DATA] != host_byte_order) {
        return std::string("ELF byte order ") + decimal(ident[EI_DATA]) + " is not the host's " +
               decimal(host_byte_order);
    }
    if (ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
        return "unknown ELF version";
    }
    // On a host left at EM_NONE any machine passes this check.
    if (host_machine != EM_NONE && header.e_machine != host_machine) {
        return "built for ELF machine " + decimal(header.e_machine) + ", not the host's " +
               decimal(host_machine);
    }
    // This equality makes reading e_phnum entries of sizeof(program_header) match the table's real
    // layout.
    if (header.e_phentsize != sizeof(program_header)) {
        return "program header entry size " + decimal(header.e_phentsize) + " is not " +
               decimal(sizeof(program_header));
    }
    if (header.e_phnum == 0) return "no program headers";
    return {};
}

// The reason the segments refuse the file, or empty: the file bytes of
// every segment, loadable or not, must lie within the file.
std::string segment_fault(const std::vector<program_header>& table, std::uint64_t size) {
    std::size_t loadable = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const program_header& entry = table[i];
        if (entry.p_type == PT_LOAD) ++loadable;
        // Every entry is checked before the loadable count is judged, so an out-of-file segment is
        // reported even in a file with no PT_LOAD entry.
        if (!within(entry.p_offset, entry.p_filesz, size)) {
            return std::string(entry.p_type == PT_LOAD ? "loadable segment " : "segment ") +
                   decimal(i) + " (offset " + decimal(entry.p_offset) + ", " +
                   decimal(entry.p_filesz) + " bytes) reaches past the end of the file (" +
                   decimal(size) + " bytes)";
        }
    }
    if (loadable == 0) return "no loadable segment";
    return {};
}

}  // namespace

void check_library_file(const std::filesystem::path& path) {
    // A FIFO or a device is not even opened where that can be seen; the
    // descriptor is checked again, as the path may change in between.
    struct stat status {};
    // A failing stat is ignored here; the open below then reports the real error with its errno.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        refuse(path, "not a regular file");
    }
    const open_file file(path);
    if (::fstat(file.descriptor(), &status) != 0) fail_to_open(path, errno);
    if (!S_ISREG(status.st_mode)) refuse(path, "not a regular file");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size == 0) refuse(path, "file is empty");

    elf_header header{};
    if (size < sizeof header) {
        refuse(path, "file of " + decimal(size) + " bytes is too short for an ELF header");
    }
    if (!read_exactly(file.descriptor(), 0, &header, sizeof header)) {
        refuse(path, "ELF header cannot be read");
    }
    const std::string header_reason = header_fault(header);
    if (!header_reason.empty()) refuse(path, header_reason);

    // Computed in 64 bits from a 16-bit count, so the product cannot overflow before within checks
    // it.
    const std::uint64_t table_bytes = std::uint64_t{header.e_phnum} * sizeof(program_header);
    if (!within(header.e_phoff, table_bytes, size)) {
        refuse(path, "program header table (offset " + decimal(header.e_phoff) + ", " +
                         decimal(header.e_phnum) + " entries) reaches past the end of the file (" +
                         decimal(size) + " bytes)");
    }
    // Sized only after the bounds check, so a header claiming many entries cannot allocate more
    // than the file could hold.
    std::vector<program_header> table(header.e_phnum);
    if (!read_exactly(file.descriptor(), header.e_phoff, table.data(), table_bytes)) {
        refuse(path, "program header table cannot be read");
    }
    const std::string segment_reason = segment_fault(table, size);
    if (!segment_reason.empty()) refuse(path, segment_reason);
}

}  // namespace korvane::plugin::impl
