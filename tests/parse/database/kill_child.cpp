// The child process of the kill tests (test_database_kills.cpp): changes a
// database document and reports its progress on its standard output, one
// line per event, written unbuffered so that a line is in the pipe before
// the next step begins:
//   S        the change begins
//   W        a write-out completed (everything before it is stored)
//   D <n>    the n-th step (a copied instance, an edit, a removal) returned
//   E <text> a step failed (a full file system); the child then closes the
//            document and ends
//   F        everything is done and the document closed
// It kills itself when asked, at the given stage of the given write-out.
//
//   kill_child <copy|bulk|edit|remove> <database> <groups> <buffer bytes>
//              [<write-out number> <files|done>]

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <unistd.h>

#include "korvane/parse/file.h"
#include "korvane/parse/schema.h"
#include "parse/database/buffered_database.h"
#include "tests/parse/database/kill_model.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
namespace kills = korvane::test::kills;

void report(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(1, text.data() + written, text.size() - written);
        if (n <= 0) std::_Exit(3);
        written += static_cast<std::size_t>(n);
    }
}

std::uint64_t kill_at_write_out = 0;
impl::write_out_stage kill_at_stage = impl::write_out_stage::completed;
std::uint64_t write_outs = 0;

void observe(impl::write_out_stage stage) {
    if (stage == impl::write_out_stage::completed) {
        ++write_outs;
        report("W");
    }
    if (write_outs + (stage == impl::write_out_stage::completed ? 0 : 1) == kill_at_write_out &&
        stage == kill_at_stage)
        std::raise(SIGKILL);
}

void run(const std::string& scenario, const std::string& path, std::uint32_t groups) {
    const std::unique_ptr<schema_definition> schema = test::build_test_schema(kills::schema_name);
    if (scenario == "copy" || scenario == "bulk") {
        const std::unique_ptr<file> source = kills::make_model(*schema, groups);
        file target(schema.get(), filetype::database_directory, path, logger::root());
        report("S");
        if (scenario == "bulk") {
            target.copy_model_from(*source);
            report("D 1");
            return;
        }
        const std::uint32_t count = 1 + kills::group_size * groups;
        for (std::uint32_t id = 1; id <= count; ++id) {
            target.add_entity(source->instance_by_id(static_cast<int>(id)), static_cast<int>(id));
            report("D " + std::to_string(id));
        }
        return;
    }
    file target(path, filetype::database_directory, false, logger::root());
    if (!target.good()) throw std::runtime_error("the database did not open");
    report("S");
    if (scenario == "edit") {
        std::uint32_t done = 0;
        for (std::uint32_t wall : kills::edited_walls(groups)) {
            kills::edit_wall(target, wall);
            report("D " + std::to_string(++done));
        }
    } else if (scenario == "remove") {
        std::uint32_t done = 0;
        for (std::uint32_t id : kills::removed_ids(groups)) {
            target.remove_entity(target.instance_by_id(static_cast<int>(id)));
            report("D " + std::to_string(++done));
        }
    } else if (scenario == "batch") {
        target.batch();
        for (std::uint32_t id : kills::removed_ids(groups))
            target.remove_entity(target.instance_by_id(static_cast<int>(id)));
        target.unbatch();
        report("D 1");
    } else {
        throw std::runtime_error("unknown scenario " + scenario);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        report("E usage: kill_child <scenario> <database> <groups> <buffer bytes> [<n> <stage>]");
        return 2;
    }
    impl::set_write_buffer_limit(std::strtoull(argv[4], nullptr, 10));
    if (argc == 7) {
        kill_at_write_out = std::strtoull(argv[5], nullptr, 10);
        kill_at_stage = std::string(argv[6]) == "files" ? impl::write_out_stage::files_made
                                                        : impl::write_out_stage::completed;
    }
    impl::set_write_out_observer(&observe);
    try {
        run(argv[1], argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    } catch (const std::exception& e) {
        report(std::string("E ") + e.what());
        return 0;
    }
    report("F");
    return 0;
}
