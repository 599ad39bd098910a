#pragma once

// Kills a child process (kill_child.cpp) while it changes a database
// document, then reopens the database and checks it whole: it opens (or
// says why not, when nothing was ever written out), no temporary table
// file is left, every stored reference resolves, every by-type entry names
// a stored instance of that type and every stored instance is in its list
// once, the inverse lists are exactly the references held, every GlobalId
// entry names a stored instance with that GlobalId, and what is stored is a
// prefix of the child's steps that holds at least every step reported
// before the last reported write-out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/stored_value_bytes.h"
#include "tests/parse/database/database_contents.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/database/kill_model.h"
#include "tests/parse/database/small_file_system.h"
#include "tests/support/inverse_invariant.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_schema.h"

namespace korvane::test::kills {

namespace fs = std::filesystem;

// When the child is stopped.
struct kill_point {
    std::string name;
    // Killed by itself at this write-out (from 1), at its "files" (table
    // files made, not added) or "done" stage; 0: not by itself.
    std::uint64_t write_out = 0;
    std::string stage = "done";
    // Killed by the test once it reported this many steps (0: not), after
    // `delay_us` more microseconds.
    std::uint64_t after_steps = 0;
    unsigned delay_us = 0;
    // Killed by the test once a temporary table file of a bulk copy shows.
    bool at_bulk_file = false;
};

// What the child reported.
struct child_run {
    bool started = false;
    bool finished = false;
    bool killed = false;
    std::string failure;
    std::uint64_t steps = 0;
    // Steps reported before the last reported write-out.
    std::uint64_t steps_written_out = 0;
    std::uint64_t write_outs = 0;
};

inline bool has_bulk_file(const fs::path& database) {
    std::error_code failed;
    for (fs::directory_iterator entry(database, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        if (entry->path().filename().string().rfind("korvane-bulk-copy-", 0) == 0) return true;
    }
    return false;
}

inline child_run run_child(const std::string& scenario, const fs::path& database,
                           std::uint32_t groups, std::size_t buffer_bytes,
                           const kill_point& point) {
    // Close-on-exec: a child forked at the same time for another kill point
    // must not hold this pipe open.
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> arguments{KORVANE_KILL_CHILD, scenario, database.string(),
                                       std::to_string(groups), std::to_string(buffer_bytes)};
    if (point.write_out != 0) {
        arguments.push_back(std::to_string(point.write_out));
        arguments.push_back(point.stage);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], 1);
        ::close(channel[0]);
        ::close(channel[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    child_run run;
    bool sent_kill = false;
    auto kill_child = [&] {
        if (point.delay_us != 0) ::usleep(point.delay_us);
        if (!sent_kill) ::kill(child, SIGKILL);
        sent_kill = true;
    };
    FILE* lines = ::fdopen(channel[0], "r");
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, lines) != nullptr) {
        const std::string line(buffer);
        if (line[0] == 'S') {
            run.started = true;
            if (point.at_bulk_file) {
                // The child says nothing more until the copy returns.
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                while (!has_bulk_file(database) && std::chrono::steady_clock::now() < give_up) {
                }
                kill_child();
            }
        } else if (line[0] == 'W') {
            ++run.write_outs;
            run.steps_written_out = run.steps;
        } else if (line[0] == 'D') {
            ++run.steps;
            if (point.after_steps != 0 && run.steps == point.after_steps) kill_child();
        } else if (line[0] == 'E') {
            run.failure = line.substr(2);
        } else if (line[0] == 'F') {
            run.finished = true;
        }
    }
    std::fclose(lines);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return run;
}

// The ids of the stored instances; every value of each read, and every
// reference checked to name one of them.
inline std::set<std::uint32_t> check_instances(const file& doc, std::vector<std::string>& faults) {
    std::set<std::uint32_t> ids;
    std::vector<express::base> all;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        ids.insert(it->second.id());
        all.push_back(it->second);
    }
    auto check_reference = [&](const express::base& holder, const express::base& held) {
        if (held && held.declaration().as_entity() != nullptr && ids.count(held.id()) == 0)
            faults.push_back("#" + std::to_string(holder.id()) + " refers to #" +
                             std::to_string(held.id()) + ", which is not stored");
    };
    for (const express::base& instance : all) {
        const std::size_t slots = instance.declaration().as_entity()->attribute_count();
        for (std::size_t index = 0; index < slots; ++index) {
            try {
                // Asked once: a database value reads its stored bytes again
                // for each question.
                const attribute_value value = instance.get_attribute_value(index);
                const argument_type type = value.type();
                if (type == argument_entity_instance) {
                    check_reference(instance, value);
                } else if (type == argument_aggregate_of_entity_instance) {
                    for (const express::base& held : static_cast<std::vector<express::base>>(value))
                        check_reference(instance, held);
                }
            } catch (const std::exception& e) {
                faults.push_back("#" + std::to_string(instance.id()) + " attribute " +
                                 std::to_string(index) + ": " + e.what());
            }
        }
    }
    return ids;
}

inline void check_type_lists(const file& doc, const std::set<std::uint32_t>& ids,
                             std::vector<std::string>& faults) {
    std::map<std::uint32_t, int> listed;
    for (const declaration* type : doc.schema().declarations()) {
        if (type->as_entity() == nullptr) continue;
        try {
            for (const express::base& instance : doc.instances_by_type_excl_subtypes(type)) {
                ++listed[instance.id()];
                if (&instance.declaration() != type)
                    faults.push_back("#" + std::to_string(instance.id()) + " listed under " +
                                     type->name());
            }
        } catch (const std::exception& e) {
            faults.push_back("by-type list of " + type->name() + ": " + e.what());
        }
    }
    for (std::uint32_t id : ids) {
        if (listed[id] != 1)
            faults.push_back("#" + std::to_string(id) + " listed " + std::to_string(listed[id]) +
                             " times by type");
    }
}

inline void check_global_ids(file& doc, const std::set<std::uint32_t>& ids,
                             std::vector<std::string>& faults) {
    rocksdb::DB* database = database_of(doc).database();
    for (const auto& [key, value] : keys_under(database, "g|")) {
        const std::uint32_t id = static_cast<std::uint32_t>(impl::read_u64(value, 0));
        const std::string text = key.substr(2);
        if (ids.count(id) == 0) {
            faults.push_back("GlobalId " + text + " names #" + std::to_string(id) +
                             ", which is not stored");
            continue;
        }
        const std::string held = doc.instance_by_id(static_cast<int>(id)).get_attribute_value(0);
        if (held != text) faults.push_back("GlobalId " + text + " names #" + std::to_string(id));
    }
}

// The stored instance `id` holds what the model's does (a wall after an
// edit as edited).
inline std::vector<std::string> value_texts(const express::base& instance) {
    std::vector<std::string> texts;
    const std::size_t slots = instance.declaration().as_entity()->attribute_count();
    for (std::size_t index = 0; index < slots; ++index)
        texts.push_back(describe(instance.get_attribute_value(index)));
    return texts;
}

// Checks the scenario's progress: returns the steps found stored.
inline std::uint64_t check_progress(const std::string& scenario, file& doc, const file& model,
                                    std::uint32_t groups, const std::set<std::uint32_t>& ids,
                                    std::vector<std::string>& faults) {
    const std::uint32_t count = 1 + group_size * groups;
    if (scenario == "copy" || scenario == "bulk") {
        const std::uint32_t stored = static_cast<std::uint32_t>(ids.size());
        if (!ids.empty() && *ids.rbegin() != stored)
            faults.push_back("the stored ids are not 1 to " + std::to_string(stored));
        if (scenario == "bulk" && stored != 0 && stored != count)
            faults.push_back("a bulk copy stored " + std::to_string(stored) + " instances");
        for (std::uint32_t id : ids) {
            const std::vector<std::string> want =
                value_texts(model.instance_by_id(static_cast<int>(id)));
            const std::vector<std::string> got =
                value_texts(doc.instance_by_id(static_cast<int>(id)));
            for (std::size_t i = 0; i < want.size(); ++i) {
                // The instance copied when the child was killed may lack values.
                const bool last = id == stored && scenario == "copy";
                if (got[i] != want[i] && !(last && got[i] == describe(attribute_value())))
                    faults.push_back("#" + std::to_string(id) + " attribute " + std::to_string(i) +
                                     ": " + got[i] + " instead of " + want[i]);
            }
        }
        return scenario == "bulk" ? (stored == count ? 1 : 0) : stored;
    }
    if (scenario == "edit") {
        // Per edit: 2 done, 1 half done, 0 not done.
        std::vector<int> states;
        for (std::uint32_t wall : edited_walls(groups)) {
            const express::base w = doc.instance_by_id(static_cast<int>(wall));
            const express::base original = model.instance_by_id(static_cast<int>(wall));
            const bool named =
                static_cast<std::string>(w.get_attribute_value(1)) == edited_name(wall);
            const express::base point = w.get_attribute_value(2);
            const express::base old_point = original.get_attribute_value(2);
            const bool moved = point.id() == old_point.id() + 1;
            states.push_back(named && moved ? 2 : named || moved ? 1 : 0);
        }
        const auto whole = static_cast<std::size_t>(
            std::find_if(states.begin(), states.end(), [](int state) { return state != 2; }) -
            states.begin());
        // The edit under way may be half done; every later one is undone.
        for (std::size_t i = whole + 1; i < states.size(); ++i) {
            if (states[i] != 0)
                faults.push_back("edit " + std::to_string(i + 1) + " done after an undone one");
        }
        return whole;
    }
    if (scenario == "batch") {
        std::size_t gone = 0;
        for (std::uint32_t id : removed_ids(groups)) gone += ids.count(id) == 0 ? 1 : 0;
        if (gone != 0 && gone != removed_ids(groups).size())
            faults.push_back("a batch removed " + std::to_string(gone) + " instances");
        return gone == 0 ? 0 : 1;
    }
    // remove
    std::uint64_t gone = 0;
    bool past = false;
    const std::vector<std::uint32_t> order = removed_ids(groups);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool stored = ids.count(order[i]) != 0;
        if (!past && !stored) {
            ++gone;
            continue;
        }
        if (past && !stored && i != gone)
            faults.push_back("#" + std::to_string(order[i]) + " removed after a kept one");
        past = true;
    }
    return gone;
}

// Reopens the database writable and checks it whole against the child's
// report; `complete` steps make the whole change.
inline void check_reopened(const std::string& scenario, const fs::path& path,
                           const schema_definition& schema, std::uint32_t groups,
                           const child_run& run, std::uint64_t complete) {
    SCOPED_TRACE(scenario + ": " + std::to_string(run.steps) + " steps reported, " +
                 std::to_string(run.steps_written_out) + " before the last of " +
                 std::to_string(run.write_outs) + " write-outs");
    stored_log log;
    file doc(path.string(), filetype::database_directory, false, log.get());
    if (doc.good() != file_open_status::opened) {
        // Only a database that never got its first write-out may say so.
        EXPECT_EQ(run.write_outs, 0u);
        EXPECT_EQ(doc.good(), file_open_status::schema_unavailable);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("Incomplete database: " + path.string()), std::string::npos)
            << log.lines()[0];
        return;
    }
    EXPECT_TRUE(log.lines().empty());
    for (const auto& entry : fs::directory_iterator(path)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind("korvane-", 0), 0u) << name << " left behind";
    }
    std::vector<std::string> faults;
    const std::set<std::uint32_t> ids = check_instances(doc, faults);
    check_type_lists(doc, ids, faults);
    check_global_ids(doc, ids, faults);
    inverse_check_options options;
    options.counts_totals = false;
    for (const std::string& fault : check_inverse_invariant(doc, options)) faults.push_back(fault);
    const std::unique_ptr<file> model = make_model(schema, groups);
    const std::uint64_t stored = check_progress(scenario, doc, *model, groups, ids, faults);
    if (faults.size() > 20) faults.resize(20);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    // Nothing written out is lost, nothing beyond what was reported is
    // there (one step may be under way), and a finished change is whole.
    EXPECT_GE(stored, run.steps_written_out);
    EXPECT_LE(stored, run.steps + 1);
    if (run.finished) {
        EXPECT_EQ(stored, complete);
    }
}

}  // namespace korvane::test::kills

namespace korvane::test::kills {

// The schema the child builds too, built once per process.
inline const schema_definition& kill_schema() {
    static const std::unique_ptr<schema_definition> schema = build_test_schema(schema_name);
    return *schema;
}

// A database holding the whole model, as edits and removals start from.
inline void prepare_database(const fs::path& path, std::uint32_t groups) {
    const std::unique_ptr<file> model = make_model(kill_schema(), groups);
    file doc(&kill_schema(), filetype::database_directory, path.string(), logger::root());
    doc.copy_model_from(*model);
}

// The steps of a whole scenario.
inline std::uint64_t complete_steps(const std::string& scenario, std::uint32_t groups) {
    if (scenario == "copy") return 1 + group_size * groups;
    if (scenario == "bulk") return 1;
    if (scenario == "edit") return edited_walls(groups).size();
    if (scenario == "batch") return 1;
    return removed_ids(groups).size();
}

// Runs the scenario to one kill point on a database of its own (a copy of
// `prepared` when given) and checks the reopened database.
inline void run_kill(const fs::path& folder, const std::string& scenario, std::uint32_t groups,
                     std::size_t buffer_bytes, const kill_point& point, const fs::path& prepared) {
    SCOPED_TRACE(point.name);
    const fs::path path = folder / (scenario + "-" + point.name);
    if (!prepared.empty()) fs::copy(prepared, path, fs::copy_options::recursive);
    const child_run run = run_child(scenario, path, groups, buffer_bytes, point);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.killed || run.finished) << run.failure;
    check_reopened(scenario, path, kill_schema(), groups, run, complete_steps(scenario, groups));
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Runs the scenario once per kill point, all at once (a kill test takes as
// long as its longest point, not their sum), and checks each reopened
// database.
inline void run_kills(const fs::path& folder, const std::string& scenario, std::uint32_t groups,
                      std::size_t buffer_bytes, const std::vector<kill_point>& points,
                      const fs::path& prepared = {}) {
    kill_schema();  // built once, before the threads ask for it
    std::vector<std::thread> runs;
    runs.reserve(points.size());
    for (const kill_point& point : points) {
        runs.emplace_back([&, point] {
            try {
                run_kill(folder, scenario, groups, buffer_bytes, point, prepared);
            } catch (const std::exception& e) {
                ADD_FAILURE() << point.name << ": " << e.what();
            }
        });
    }
    for (std::thread& run : runs) run.join();
}

}  // namespace korvane::test::kills
