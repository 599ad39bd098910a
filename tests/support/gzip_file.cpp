#include "tests/support/gzip_file.h"

#include <zlib.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

namespace {

struct gz_closer {
    void operator()(gzFile file) const { gzclose_r(file); }
};
using gz_handle = std::unique_ptr<gzFile_s, gz_closer>;

[[noreturn]] void fail(const std::filesystem::path& source, const std::string& why) {
    throw std::runtime_error("cannot unpack " + source.string() + ": " + why);
}

std::string zlib_error(gzFile file) {
    int code = Z_OK;
    const char* text = gzerror(file, &code);
    return text != nullptr && *text != '\0' ? text : "read error";
}

}  // namespace

void gunzip_file(const std::filesystem::path& source, const std::filesystem::path& target) {
    gz_handle in(gzopen(source.c_str(), "rb"));
    if (!in) fail(source, "file cannot be opened");
    gzbuffer(in.get(), 1 << 17);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) fail(source, "cannot write " + target.string());

    std::vector<char> buffer(1 << 20);
    bool first = true;
    for (;;) {
        const int length = gzread(in.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
        if (length < 0) fail(source, zlib_error(in.get()));
        // zlib passes anything that is not gzip through unchanged; a test
        // that asked for gzip must not read some other file as its model.
        if (first && gzdirect(in.get()) != 0) fail(source, "not gzip data");
        first = false;
        if (length == 0) break;
        out.write(buffer.data(), length);
        if (!out) fail(source, "cannot write " + target.string());
    }
    // A stream cut short ends without an error from gzread; the close
    // reports it.
    if (gzclose_r(in.release()) != Z_OK) fail(source, "damaged or truncated gzip data");
    out.close();
    if (!out) fail(source, "cannot write " + target.string());
}

}  // namespace korvane::test
