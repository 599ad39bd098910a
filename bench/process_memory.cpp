#include "bench/process_memory.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

extern char** environ;

namespace korvane::bench {

namespace {

const std::string measure_flag = "--measure-pass=";

// Everything the child writes on its standard output until it closes it.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

memory_figures parse_figures(const std::string& text) {
    memory_figures figures;
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &figures.baseline_kb, &figures.peak_kb,
                    &figures.count) != 3) {
        return {};
    }
    return figures;
}

// Starts `program` with `arguments`, its standard output into a pipe, and
// returns what it wrote once it ended successfully ("" otherwise). The
// arguments reach it as they are: no shell sees them.
std::string run_for_output(const std::string& program, std::vector<std::string> arguments) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The child inherits this environment: a load there uses as many
    // threads (KORVANE_THREADS) as the passes timed here.
    pid_t child = 0;
    const int started =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (started != 0) {
        ::close(pipe_ends[0]);
        return {};
    }
    std::string output = read_all(pipe_ends[0]);
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return output;
}

}  // namespace

namespace {

// A "<field>: <n> kB" line of /proc/self/status, in KiB (0 when absent).
long status_kilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
        }
    }
    return 0;
}

// The peak resident set of this process's own memory, in KiB. Not
// getrusage's ru_maxrss: a child started by posix_spawn (vfork, then exec)
// takes over its parent's peak at exec, so it would report the parent's
// peak whenever that is the larger.
long peak_kilobytes() {
    const long peak = status_kilobytes("VmHWM:");
    if (peak > 0) return peak;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

long resident_kilobytes() { return status_kilobytes("VmRSS:"); }

bool measure_pass_requested(int argc, char** argv, std::string& pass, std::string& path) {
    if (argc != 3) return false;
    const std::string flag(argv[1]);
    if (flag.rfind(measure_flag, 0) != 0) return false;
    pass = flag.substr(measure_flag.size());
    path = argv[2];
    return true;
}

int measure_in_this_process(const std::function<std::uint64_t()>& pass_once) {
    const long baseline = resident_kilobytes();
    const std::uint64_t count = pass_once();
    std::cout << baseline << ' ' << peak_kilobytes() << ' ' << count << std::endl;
    return 0;
}

memory_figures measure_in_own_process(const std::string& pass, const std::string& path) {
    // This program through /proc, which still runs it when a rebuild has
    // replaced the file meanwhile.
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    return parse_figures(run_for_output(self, {measure_flag + pass, path}));
}

}  // namespace korvane::bench
