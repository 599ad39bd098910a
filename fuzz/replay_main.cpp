// Runs a fuzz target over given inputs, once each, without libFuzzer: every
// build links the targets with this main, so gcc builds compile them too and
// the seeds run as ordinary tests.
//
//   fuzz_<entry> <file or folder>...
//
// A folder stands for every regular file below it, in path order. The run
// fails (exit 1) when an argument names nothing or no input was found; a
// fault inside the target ends the process as it would under libFuzzer. The
// name of each input goes to stderr before it runs, so a crash names it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files an argument stands for; false when it names nothing.
bool collect_inputs(const fs::path& argument, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(argument, error)) {
        inputs.push_back(argument);
        return true;
    }
    if (!fs::is_directory(argument, error)) return false;
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argument)) {
        if (entry.is_regular_file()) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

std::vector<char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hands the bytes over in a buffer of exactly their size, so that a read
// past the end is caught by the address sanitizer as under libFuzzer.
void run_one(const std::vector<char>& bytes) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!collect_inputs(argv[i], inputs)) {
            std::cerr << "no such file or folder: " << argv[i] << '\n';
            return 1;
        }
    }
    if (inputs.empty()) {
        std::cerr << "usage: " << argv[0] << " <file or folder>...  (no input found)\n";
        return 1;
    }
    for (const fs::path& input : inputs) {
        std::cerr << "replaying " << input.string() << '\n';
        run_one(read_bytes(input));
    }
    std::cerr << inputs.size() << " inputs replayed\n";
    return 0;
}
