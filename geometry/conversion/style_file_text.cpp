/*
 * Reads a style file's text through one POSIX descriptor and checks it before JSON parsing.
 * read_style_file first refuses an over-sized regular file by its stat size. It then reads in 64
 * KiB blocks until end of file, throwing once the gathered text passes the limit.
 * refuse_deep_nesting scans the text for bracket depth, ignoring brackets inside strings. Every
 * failure is a json_parser_error naming the path.
 */
#include "geometry/conversion/style_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <boost/property_tree/json_parser/error.hpp>

namespace korvane::geom::impl {

using boost::property_tree::json_parser::json_parser_error;

namespace {

// Closes the descriptor it holds when it goes.
class open_file {
  public:
    // The descriptor stays -1 when the path holds a NUL or open fails, and is_open then reports
    // false.
    explicit open_file(const std::string& path) {
        // open() would stop at the NUL and open another file.
        if (path.find('\0') == std::string::npos)
            descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;
    // Closing here also covers every throw out of read_style_file after the open.
    ~open_file() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

    bool is_open() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

  private:
    int descriptor_ = -1;
};

std::string too_large(const std::string& size) {
    return "file too large: " + size + " bytes, at most " +
           std::to_string(maximum_style_file_size) + " allowed";
}

// A regular file's size is known before anything is read.
void refuse_large_regular_file(const open_file& file, const std::string& path) {
    struct stat status {};
    // A failing fstat, or a pipe or device, skips this check and leaves the size limit to the read
    // loop.
    if (::fstat(file.descriptor(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) > maximum_style_file_size) {
        throw json_parser_error(too_large(std::to_string(status.st_size)), path, 0);
    }
}

}  // namespace

std::string read_style_file(const std::string& path) {
    const open_file file(path);
    if (!file.is_open()) throw json_parser_error("cannot open file", path, 0);
    refuse_large_regular_file(file, path);
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(file.descriptor(), block, sizeof block);
        // A read cut short by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            throw json_parser_error(
                std::string("cannot read file (") + std::generic_category().message(errno) + ")",
                path, 0);
        }
        if (got == 0) return text;
        text.append(block, static_cast<std::size_t>(got));
        // A pipe, or a file that grew since it was looked at.
        if (text.size() > maximum_style_file_size)
            throw json_parser_error(
                too_large("more than " + std::to_string(maximum_style_file_size)), path, 0);
    }
}

void refuse_deep_nesting(const std::string& text, const std::string& path) {
    // depth counts the arrays and objects still open. line counts newlines, so the error can name
    // the line holding the bracket that passes the limit (the 1001st open one).
    int depth = 0;
    unsigned long line = 1;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        // Newlines are counted before the string check, so lines inside strings count too.
        if (c == '\n') ++line;
        if (in_string) {
            // The character after a backslash, such as an escaped quote, never ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximum_style_nesting)
                throw json_parser_error("arrays and objects nested more than " +
                                            std::to_string(maximum_style_nesting) + " deep",
                                        path, line);
        } else if (c == ']' || c == '}') {
            // Closers are not matched against openers; only the running depth matters here.
            --depth;
        }
    }
}

}  // namespace korvane::geom::impl
