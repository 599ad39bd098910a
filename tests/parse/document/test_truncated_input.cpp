// A real IFC4 model loaded from a memory block after being cut at every
// byte offset, and after single bit flips at seeded positions. Whatever the
// damage, the load ends with a status that tells what happened and a log
// that says why; it never crashes, hangs or reports damaged input as a
// clean load.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"
#include "korvane/plugin/manager.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;

std::string sample_model() {
    std::ifstream in(std::string(KORVANE_TEST_DATA_DIR) + "/ifc4_wall_with_opening_and_window.ifc",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the model's parts lie, found by a scan of our own that knows
// string literals and comments.
struct data_instance {
    unsigned id = 0;
    std::size_t start = 0;       // the "#" of its name
    std::size_t open = 0;        // its "(" opening the parameter list
    std::size_t close = 0;       // the matching ")"
    std::vector<unsigned> refs;  // names referenced in its parameter list
};

struct comment {
    std::size_t open = 0;  // its "/"
    std::size_t end = 0;   // just after its closing "/"
};

struct model_layout {
    std::size_t schema_semicolon = 0;  // the ";" closing FILE_SCHEMA
    std::size_t endsec = 0;            // the "E" of the data section's ENDSEC
    std::vector<data_instance> instances;
    std::vector<comment> comments;  // those between instances
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned read_name(const std::string& text, std::size_t& at) {
    unsigned value = 0;
    while (at < text.size() && is_digit(text[at])) value = value * 10 + unsigned(text[at++] - '0');
    return value;
}

model_layout layout_of(const std::string& text) {
    model_layout layout;
    const std::size_t data = text.find("DATA;");
    layout.schema_semicolon = text.find(';', text.find("FILE_SCHEMA"));
    int depth = 0;
    data_instance current;
    for (std::size_t at = data + 5; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') {
            // '' inside a literal is a quote, not its end.
            for (++at; at < text.size(); ++at) {
                if (text[at] == '\'' && !(at + 1 < text.size() && text[at + 1] == '\'')) break;
                if (text[at] == '\'') ++at;
            }
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            const std::size_t open = at;
            at = text.find("*/", at + 2) + 1;
            if (depth == 0) layout.comments.push_back({open, at + 1});
        } else if (c == '#') {
            std::size_t end = at + 1;
            const unsigned name = read_name(text, end);
            if (depth == 0) {
                current = data_instance{name, at, 0, 0, {}};
            } else {
                current.refs.push_back(name);
            }
            at = end - 1;
        } else if (c == '(') {
            if (depth++ == 0) current.open = at;
        } else if (c == ')') {
            if (--depth == 0) {
                current.close = at;
                layout.instances.push_back(current);
            }
        } else if (depth == 0 && text.compare(at, 7, "ENDSEC;") == 0) {
            layout.endsec = at;
            break;
        }
    }
    return layout;
}

struct load_result {
    file_open_status status;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::size_t instances = 0;
};

load_result load(const std::string& bytes) {
    test::stored_log log;
    const file model(bytes.data(), static_cast<int>(bytes.size()), log.get());
    load_result result;
    result.status = model.good();
    result.errors = log.messages(logger::severity::error);
    result.warnings = log.messages(logger::severity::warning);
    for (auto it = model.begin(); it != model.end(); ++it) ++result.instances;
    return result;
}

std::string describe(const load_result& r) {
    std::string text = "status " + std::to_string(r.status.value());
    for (const std::string& e : r.errors) text += "\n  error: " + e;
    for (const std::string& w : r.warnings) text += "\n  warning: " + w;
    return text;
}

class TruncatedInput : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin::set_search_paths({test::test_plugin_directory("ifc").string()});
        model_ = sample_model();
        layout_ = layout_of(model_);
        ASSERT_EQ(layout_.instances.size(), 133u);
        ASSERT_GT(layout_.endsec, layout_.instances.back().close);
    }

    // The "Instance reference ... not found" errors a cut after the
    // instances of `kept` must log: each reference to a name that was cut.
    std::multiset<std::string> missing_references(std::size_t kept) const {
        std::set<unsigned> present;
        for (std::size_t i = 0; i < kept; ++i) present.insert(layout_.instances[i].id);
        std::multiset<std::string> missing;
        for (std::size_t i = 0; i < kept; ++i) {
            for (unsigned ref : layout_.instances[i].refs) {
                if (present.count(ref) == 0) {
                    missing.insert("Instance reference #" + std::to_string(ref) +
                                   " used by instance #" + std::to_string(layout_.instances[i].id));
                }
            }
        }
        return missing;
    }

    std::string model_;
    model_layout layout_;
};

// Errors cut to the part that names the two instances (the rest gives the
// attribute index and the offset).
std::multiset<std::string> reference_errors(const std::vector<std::string>& errors) {
    std::multiset<std::string> found;
    for (const std::string& e : errors) {
        if (e.rfind("Instance reference #", 0) == 0) found.insert(e.substr(0, e.find(" at ")));
    }
    return found;
}

TEST_F(TruncatedInput, CutInTheHeaderGivesTheHeaderStatuses) {
    EXPECT_EQ(load("").status, file_open_status::open_failed);
    for (std::size_t cut = 1; cut <= layout_.schema_semicolon; ++cut) {
        const load_result r = load(model_.substr(0, cut));
        ASSERT_EQ(r.status, file_open_status::header_incomplete)
            << "cut at " << cut << ": " << describe(r);
        ASSERT_FALSE(r.errors.empty()) << "cut at " << cut;
        ASSERT_EQ(r.instances, 0u);
    }
}

TEST_F(TruncatedInput, CutInsideAnInstanceStopsReadingWithItsOffset) {
    for (const data_instance& instance : layout_.instances) {
        const std::string expected =
            "file ends inside an instance at offset " + std::to_string(instance.open);
        for (std::size_t cut = instance.open + 1; cut <= instance.close; ++cut) {
            const load_result r = load(model_.substr(0, cut));
            ASSERT_EQ(r.status, file_open_status::reading_stopped)
                << "cut at " << cut << ": " << describe(r);
            // Before it, maybe what the builder made of the cut value (an
            // enumeration cut to ".N" names no item).
            ASSERT_FALSE(r.errors.empty()) << "cut at " << cut;
            ASSERT_EQ(r.errors.back(), expected) << "cut at " << cut << ": " << describe(r);
        }
    }
}

// Cuts from the ";" that closes FILE_SCHEMA to the "(" of the first
// instance, and from the ")" of each instance to the "(" of the next (or to
// ENDSEC): the instances before the cut are read, and what they reference
// of the rest is reported missing.
TEST_F(TruncatedInput, CutBetweenInstancesWarnsAndReportsWhatWasCut) {
    const auto& instances = layout_.instances;
    for (std::size_t kept = 0; kept <= instances.size(); ++kept) {
        const std::size_t from =
            kept == 0 ? layout_.schema_semicolon + 1 : instances[kept - 1].close + 1;
        const std::size_t to = kept < instances.size() ? instances[kept].open : layout_.endsec;
        const std::multiset<std::string> missing = missing_references(kept);
        for (std::size_t cut = from; cut <= to; ++cut) {
            const load_result r = load(model_.substr(0, cut));
            const std::string where = "cut at " + std::to_string(cut) + ": " + describe(r);
            // A lone "#" or "/" at the very end is a token the input cut
            // short outside any instance: a malformed instance name, or a
            // comment opener the byte source ran out in. Reading stops there.
            const char last = model_[cut - 1];
            if (last == '#' || (last == '/' && model_[cut] == '*')) {
                ASSERT_EQ(r.status, file_open_status::reading_stopped) << where;
                ASSERT_EQ(r.errors.size(), 1u) << where;
                ASSERT_NE(
                    r.errors[0].find(last == '#' ? "invalid instance name" : "Parsing terminated"),
                    std::string::npos)
                    << where;
                continue;
            }
            ASSERT_EQ(r.status, file_open_status::opened) << where;
            ASSERT_EQ(r.instances, kept) << where;
            ASSERT_EQ(reference_errors(r.errors), missing) << where;
            // Beside them only the type name the cut made up, when the cut
            // fell into it (IFCUNITASSIGNMENT cut to IFCUNIT names a type
            // that is no entity).
            for (const std::string& e : r.errors) {
                ASSERT_TRUE(e.rfind("Instance reference #", 0) == 0 ||
                            e.rfind("Entity with name '", 0) == 0 ||
                            e.rfind("Non-entity type ", 0) == 0)
                    << where;
            }
            if (kept == 0) continue;
            // A cut inside a comment leaves it open: the warning says where
            // it opened.
            std::string warning = "file ends without ENDSEC at offset " + std::to_string(cut);
            for (const comment& c : layout_.comments) {
                if (c.open < cut && cut < c.end) {
                    warning +=
                        " (comment opened at offset " + std::to_string(c.open) + " is not closed)";
                }
            }
            ASSERT_EQ(std::count(r.warnings.begin(), r.warnings.end(), warning), 1) << where;
        }
    }
}

TEST_F(TruncatedInput, CutAfterTheDataSectionLoadsEverything) {
    const std::size_t from = layout_.endsec + std::string("ENDSEC;").size();
    for (std::size_t cut = from; cut <= model_.size(); ++cut) {
        const load_result r = load(model_.substr(0, cut));
        ASSERT_EQ(r.status, file_open_status::opened) << "cut at " << cut << ": " << describe(r);
        ASSERT_TRUE(r.errors.empty()) << "cut at " << cut << ": " << describe(r);
        ASSERT_TRUE(r.warnings.empty()) << "cut at " << cut << ": " << describe(r);
        ASSERT_EQ(r.instances, layout_.instances.size());
    }
}

// Regressions: the schema name of a FILE_SCHEMA cut inside its literal
// was taken for the whole name ("IF" asked the registry for a schema "IF",
// status schema_unavailable); a "#" cut off from its digits inside an
// instance was reported as a malformed name instead of the end of input.
TEST_F(TruncatedInput, CutTokensAreTheEndOfTheInput) {
    const std::size_t in_schema_name = model_.find("('IFC4'") + 4;
    const load_result header = load(model_.substr(0, in_schema_name));
    EXPECT_EQ(header.status, file_open_status::header_incomplete) << describe(header);
    EXPECT_EQ(header.errors,
              (std::vector<std::string>{"Unexpected end of file in the header section",
                                        "No support for file schema encountered ()"}));

    const data_instance& first = layout_.instances[0];
    const std::size_t after_hash = model_.find('#', first.open) + 1;
    const load_result instance = load(model_.substr(0, after_hash));
    EXPECT_EQ(instance.status, file_open_status::reading_stopped) << describe(instance);
    EXPECT_EQ(instance.errors, std::vector<std::string>{"file ends inside an instance at offset " +
                                                        std::to_string(first.open)});
}

TEST_F(TruncatedInput, FlippedBitsNeverPassSilently) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> position(0, model_.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = model_;
        // Mostly one flip, every fourth round three.
        const int flips = round % 4 == 0 ? 3 : 1;
        std::string where;
        for (int i = 0; i < flips; ++i) {
            const std::size_t at = position(random);
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit(random)));
            where += " " + std::to_string(at);
        }
        const load_result r = load(damaged);
        ASSERT_LE(r.status.value(), file_open_status::reading_stopped)
            << "flips at" << where << ": " << describe(r);
        if (r.status == file_open_status::reading_stopped ||
            r.status == file_open_status::schema_unavailable) {
            ASSERT_FALSE(r.errors.empty()) << "flips at" << where << ": " << describe(r);
        }
    }
}

}  // namespace
