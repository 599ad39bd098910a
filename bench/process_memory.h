#pragma once

// Peak resident set of one benchmark pass, measured in a fresh process of
// the same program that makes that pass alone, so that the input generator
// and earlier passes do not count.
//
// The parent runs measure_in_own_process(pass, path): it starts this program
// again as "<program> --measure-pass=<pass> <path>" (an argument vector, no
// shell) and reads one line "baseline_kb peak_kb count" from its standard
// output. The program's main hands such a command line to
// measure_pass_requested and, when it is one, makes the pass inside
// measure_in_this_process, which prints that line. The child gets the
// parent's whole environment, KORVANE_THREADS included, so that it reads on
// as many threads as the passes the parent timed.

#include <cstdint>
#include <functional>
#include <string>

namespace korvane::bench {

// The figures of one measured pass. All zero when the child failed.
struct memory_figures {
    double baseline_kb = 0;  // resident set before the pass
    double peak_kb = 0;      // peak resident set of the process
    double count = 0;        // what the pass counted (instances, ";"...)
};

// The resident set of this process now, in KiB (0 when unknown).
long resident_kilobytes();

// True when argv is "--measure-pass=<pass> <path>"; fills pass and path.
bool measure_pass_requested(int argc, char** argv, std::string& pass, std::string& path);

// The child's side: notes the resident set, runs `pass_once`, then prints
// "baseline_kb peak_kb count" on standard output. Returns the exit code.
// Bind schemas before calling, so that they count in the baseline.
int measure_in_this_process(const std::function<std::uint64_t()>& pass_once);

// The parent's side: runs this program again for `pass` over `path` alone
// and returns the figures it printed.
memory_figures measure_in_own_process(const std::string& pass, const std::string& path);

}  // namespace korvane::bench
