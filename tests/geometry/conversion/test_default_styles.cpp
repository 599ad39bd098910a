// The default-style table is process-wide: every case runs in a process of
// its own, so each starts from the table as the library is loaded.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/json_parser/error.hpp>

#include "korvane/geometry/conversion/default_styles.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"

namespace {

using korvane::geom::get_default_style;
using korvane::geom::set_default_style_file;
using korvane::geom::update_default_style;
using korvane::geom::taxonomy::colour;
using korvane::geom::taxonomy::style;
using korvane::test::error_of;

Eigen::Vector3d rgb(const colour& c) { return c.ccomponents(); }

// Writes `json` to a file in a fresh directory and loads it as the style
// table.
class StyleFile : public ::testing::Test {
  protected:
    std::string write(const std::string& json, const std::string& name = "styles.json") {
        const std::string path = (directory_ / name).string();
        std::ofstream(path) << json;
        return path;
    }
    void load(const std::string& json) { set_default_style_file(write(json)); }

    korvane::test::temporary_directory directory_;
};

TEST(DefaultStyles, BuiltInStylesForCommonEntityTypes) {
    const double unset = std::nan("");
    const struct {
        const char* name;
        Eigen::Vector3d diffuse;
        double transparency;
    } cases[] = {
        {"IfcSite", {0.75, 0.8, 0.65}, unset},
        {"IfcSlab", {0.4, 0.4, 0.4}, unset},
        {"IfcWallStandardCase", {0.9, 0.9, 0.9}, unset},
        {"IfcWall", {0.9, 0.9, 0.9}, unset},
        {"IfcWindow", {0.75, 0.8, 0.75}, 0.3},
        {"IfcDoor", {0.55, 0.3, 0.15}, unset},
        {"IfcBeam", {0.75, 0.7, 0.7}, unset},
        {"IfcRailing", {0.65, 0.6, 0.6}, unset},
        {"IfcMember", {0.65, 0.6, 0.6}, unset},
        {"IfcPlate", {0.8, 0.8, 0.8}, unset},
        {"IfcSpace", {0.65, 0.75, 0.8}, 0.8},
    };
    std::set<const style*> distinct;
    for (const auto& c : cases) {
        const std::shared_ptr<style>& s = get_default_style(c.name);
        ASSERT_TRUE(s) << c.name;
        distinct.insert(s.get());
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(rgb(s->diffuse), c.diffuse) << c.name;
        EXPECT_FALSE(s->specular) << c.name;
        EXPECT_FALSE(s->has_specularity()) << c.name;
        if (std::isnan(c.transparency))
            EXPECT_FALSE(s->has_transparency()) << c.name;
        else
            EXPECT_EQ(s->transparency, c.transparency) << c.name;
        // The same entry every time.
        EXPECT_EQ(&get_default_style(c.name), &s) << c.name;
    }
    EXPECT_EQ(distinct.size(), std::size(cases));
}

TEST(DefaultStyles, OtherNamesShareTheFallbackStyle) {
    const std::shared_ptr<style>& unlisted = get_default_style("IfcFooting");
    EXPECT_EQ(unlisted->name, "DefaultMaterial");
    EXPECT_EQ(rgb(unlisted->diffuse), Eigen::Vector3d(0.7, 0.7, 0.7));
    EXPECT_FALSE(unlisted->has_transparency());
    // Names compare case-sensitively and supertypes are not looked up.
    for (const char* name : {"IFCWALL", "IfcWallElementedCase", ""})
        EXPECT_EQ(get_default_style(name), unlisted) << name;
}

TEST(DefaultStyles, UpdatingAFallbackEntryChangesTheStyleEveryUnlistedNameSees) {
    const std::shared_ptr<style> fallback = get_default_style("IfcFooting");
    std::shared_ptr<style>& entry = update_default_style("IfcFooting");
    EXPECT_EQ(entry, fallback);
    entry->diffuse = colour(1, 0, 0);
    EXPECT_EQ(rgb(get_default_style("IfcPile")->diffuse), Eigen::Vector3d(1, 0, 0));

    // Re-pointing the entry changes that name only.
    entry = std::make_shared<style>("footing");
    EXPECT_EQ(get_default_style("IfcFooting")->name, "footing");
    EXPECT_EQ(get_default_style("IfcPile"), fallback);
}

TEST(DefaultStyles, UpdatingReachesBuiltInStylesAndRefusesUnknownNames) {
    // The built-in styles are there before anything asked for them.
    update_default_style("IfcSlab")->transparency = 0.5;
    EXPECT_EQ(get_default_style("IfcSlab")->transparency, 0.5);
    for (const char* name : {"IfcNeverAskedFor", "DefaultMaterial", "ifcslab"}) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { update_default_style(name); }),
                  std::string("No style registered for ") + name);
    }
    EXPECT_EQ(get_default_style("IfcNeverAskedFor")->name, "DefaultMaterial");
}

TEST_F(StyleFile, ReplacesTheWholeTableAndTakesStarAsTheFallback) {
    const std::shared_ptr<style> built_in_wall = get_default_style("IfcWall");
    load(R"({
        "IfcWall": {"diffuse": [1, 0, 0]},
        "*": {"diffuse": [0.5, 0.5, 0.5], "transparency": 0.5}
    })");
    const std::shared_ptr<style>& wall = get_default_style("IfcWall");
    EXPECT_NE(wall, built_in_wall);
    EXPECT_EQ(wall->name, "IfcWall");
    EXPECT_EQ(rgb(wall->diffuse), Eigen::Vector3d(1, 0, 0));
    EXPECT_FALSE(wall->specular);
    EXPECT_FALSE(wall->has_specularity());
    EXPECT_FALSE(wall->has_transparency());

    for (const char* name : {"IfcSlab", "IfcWindow", "IfcAnything"}) {
        const std::shared_ptr<style>& other = get_default_style(name);
        EXPECT_EQ(other->name, "*") << name;
        EXPECT_EQ(other->transparency, 0.5) << name;
    }
    EXPECT_EQ(error_of<std::runtime_error>([] { update_default_style("*"); }),
              "No style registered for *");
}

TEST_F(StyleFile, ReadsColoursRoughnessAndTransparency) {
    load(R"({
        "IfcWall": {"diffuse": [0.1, 0.2, 0.3], "specular": [2, 3, 4],
                    "specular-roughness": 0.25, "transparency": 0.75},
        "IfcSlab": {"specular-roughness": "0.25", "diffuse": {"r": 1, "g": 1, "b": 0}},
        "IfcBeam": {"specular-roughness": 0},
        "IfcPlate": {},
        "IfcMember": {"diffuse": [1, 1, 1]},
        "IfcMember": {"transparency": 0.1}
    })");
    const std::shared_ptr<style>& wall = get_default_style("IfcWall");
    EXPECT_EQ(rgb(wall->diffuse), Eigen::Vector3d(0.1, 0.2, 0.3));
    // Colours are not limited to 0..1.
    EXPECT_EQ(rgb(wall->specular), Eigen::Vector3d(2, 3, 4));
    EXPECT_EQ(wall->specularity, 4);
    EXPECT_EQ(wall->transparency, 0.75);

    // A number in quotes reads the same; object members count like array
    // elements.
    const std::shared_ptr<style>& slab = get_default_style("IfcSlab");
    EXPECT_EQ(slab->specularity, 4);
    EXPECT_EQ(rgb(slab->diffuse), Eigen::Vector3d(1, 1, 0));

    EXPECT_TRUE(std::isinf(get_default_style("IfcBeam")->specularity));
    const std::shared_ptr<style>& plate = get_default_style("IfcPlate");
    EXPECT_EQ(plate->name, "IfcPlate");
    EXPECT_FALSE(plate->diffuse);

    // A second member of the same name updates the first one's style: its
    // colour is unset again, its transparency set.
    const std::shared_ptr<style>& member = get_default_style("IfcMember");
    EXPECT_FALSE(member->diffuse);
    EXPECT_EQ(member->transparency, 0.1);

    // Without "*" the fallback stays the built-in one.
    EXPECT_EQ(get_default_style("IfcDoor")->name, "DefaultMaterial");
}

TEST_F(StyleFile, NumbersReadTheSameWhateverTheProcessLocale) {
    // A locale that writes and reads numbers with a decimal comma.
    struct decimal_comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::locale::global(std::locale(std::locale::classic(), new decimal_comma));
    load(R"({"IfcWall": {"transparency": 0.25, "diffuse": [0.5, "0.5", 1.5e-1]}})");
    std::locale::global(std::locale::classic());
    EXPECT_EQ(get_default_style("IfcWall")->transparency, 0.25);
    EXPECT_EQ(rgb(get_default_style("IfcWall")->diffuse), Eigen::Vector3d(0.5, 0.5, 0.15));
}

TEST_F(StyleFile, BadColoursStopTheLoadAtTheirMember) {
    const struct {
        const char* name;
        const char* diffuse;
        const char* message;
    } cases[] = {
        {"two numbers", "[1, 0]", "rgb array less than 3 elements large (was 2)"},
        {"four numbers", "[1, 0, 0, 1]", "rgb array over 3 elements large"},
        {"a plain number", "1", "rgb array less than 3 elements large (was 0)"},
        {"a string", "\"red\"", "rgb array less than 3 elements large (was 0)"},
        {"an empty array", "[]", "rgb array less than 3 elements large (was 0)"},
    };
    for (const auto& c : cases) {
        const std::string path = write(
            std::string(R"({"IfcWall": {"diffuse": [1, 1, 1]},)") +
            R"("*": {"diffuse": [0, 0, 1]},)" + R"("IfcSlab": {"transparency": 0.5, "diffuse": )" +
            c.diffuse + R"(, "specular": [1, 1, 1]},)" + R"("IfcBeam": {"diffuse": [0, 1, 0]}})");
        EXPECT_EQ(error_of<std::runtime_error>([&] { set_default_style_file(path); }), c.message)
            << c.name;
        // Members before the failing one stay; the failing one keeps what
        // was set before the error; later ones and the "*" step are not
        // reached.
        EXPECT_EQ(rgb(get_default_style("IfcWall")->diffuse), Eigen::Vector3d(1, 1, 1)) << c.name;
        EXPECT_EQ(get_default_style("*")->name, "*") << c.name;
        const std::shared_ptr<style>& slab = get_default_style("IfcSlab");
        EXPECT_EQ(slab->name, "IfcSlab") << c.name;
        EXPECT_FALSE(slab->specular) << c.name;
        EXPECT_FALSE(slab->has_transparency()) << c.name;
        EXPECT_EQ(get_default_style("IfcBeam")->name, "DefaultMaterial") << c.name;
    }
}

TEST_F(StyleFile, ValuesThatAreNoNumbersStopTheLoad) {
    for (const char* value : {"true", "false", "null", "\"thin\"", "[1]"}) {
        const std::string path =
            write(std::string(R"({"IfcWall": {"diffuse": [1, 0, 0]},)") +
                  R"("IfcSlab": {"transparency": )" + value + "}," + R"("IfcBeam": {}})");
        EXPECT_THROW(set_default_style_file(path), boost::property_tree::ptree_bad_data) << value;
        EXPECT_EQ(get_default_style("IfcWall")->name, "IfcWall") << value;
        EXPECT_EQ(get_default_style("IfcSlab")->name, "IfcSlab") << value;
        EXPECT_EQ(get_default_style("IfcBeam")->name, "DefaultMaterial") << value;
    }
}

TEST_F(StyleFile, AFileThatCannotBeReadLeavesAnEmptyTable) {
    const std::shared_ptr<style> built_in_wall = get_default_style("IfcWall");
    const struct {
        const char* name;
        std::string path;
        const char* message_part;
    } cases[] = {
        {"missing file", (directory_ / "missing.json").string(), "cannot open file"},
        {"malformed JSON", write(R"({"IfcWall": {"diffuse": [1, 0, 0]})", "malformed.json"),
         "malformed.json"},
    };
    for (const auto& c : cases) {
        load(R"({"IfcSlab": {"diffuse": [0, 0, 1]}})");
        const std::string message = error_of<boost::property_tree::json_parser::json_parser_error>(
            [&] { set_default_style_file(c.path); });
        EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
        // Every name gets the fallback now, the built-in ones included.
        for (const char* name : {"IfcWall", "IfcSlab"})
            EXPECT_EQ(get_default_style(name)->name, "DefaultMaterial") << c.name << " " << name;
        EXPECT_THROW(update_default_style("IfcSpace"), std::runtime_error) << c.name;
    }

    // A directory opens but cannot be read: an error all the same.
    load(R"({"IfcSlab": {"diffuse": [0, 0, 1]}})");
    const std::string message = error_of<boost::property_tree::json_parser::json_parser_error>(
        [&] { set_default_style_file(directory_.path().string()); });
    EXPECT_NE(message.find("cannot read file (Is a directory)"), std::string::npos) << message;
    EXPECT_EQ(get_default_style("IfcSlab")->name, "DefaultMaterial");
}

// The path goes to the system whole: a NUL byte must not make it name the
// file before the NUL.
TEST_F(StyleFile, APathHoldingANulByteDoesNotOpen) {
    const std::string path = write(R"({"IfcWall": {"diffuse": [1, 0, 0]}})");
    const std::string message = error_of<boost::property_tree::json_parser::json_parser_error>(
        [&] { set_default_style_file(path + std::string("\0.json", 6)); });
    EXPECT_NE(message.find("cannot open file"), std::string::npos) << message;
    EXPECT_EQ(get_default_style("IfcWall")->name, "DefaultMaterial");
}

// The reader's tree costs far more than the file: a style file larger than
// 16 MiB is refused before anything is parsed (or, for a file whose size
// is known, read), naming its size.
TEST_F(StyleFile, FilesLargerThan16MiBAreRefusedBeforeParsing) {
    constexpr std::size_t limit = 16 * 1024 * 1024;
    // A style file of `size` bytes: a wall in red with a long note.
    const auto padded_file = [&](std::size_t size) {
        const std::string head = R"({"IfcWall": {"diffuse": [1, 0, 0], "note": ")";
        const std::string tail = R"("}})";
        return write(head + std::string(size - head.size() - tail.size(), 'x') + tail,
                     "padded.json");
    };
    set_default_style_file(padded_file(limit));
    EXPECT_EQ(rgb(get_default_style("IfcWall")->diffuse), Eigen::Vector3d(1, 0, 0));

    const std::string one_more = padded_file(limit + 1);
    const std::string sparse = (directory_ / "sparse.json").string();
    std::ofstream(sparse).close();
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);
    const struct {
        std::string path;
        const char* size;
    } cases[] = {{one_more, "16777217"}, {sparse, "1073741824"}};
    for (const auto& c : cases) {
        load(R"({"IfcSlab": {"diffuse": [0, 0, 1]}})");
        const std::string message = error_of<boost::property_tree::json_parser::json_parser_error>(
            [&] { set_default_style_file(c.path); });
        EXPECT_NE(message.find(std::string("file too large: ") + c.size +
                               " bytes, at most 16777216 allowed"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_EQ(get_default_style("IfcSlab")->name, "DefaultMaterial") << c.path;
    }
}

// A named pipe yields its content once: the file is opened a single time,
// and a pipe that goes on past the limit is given up there.
TEST_F(StyleFile, APipeIsOpenedOnceAndReadNoFurtherThanTheLimit) {
    // A write into the pipe after the reader gave up fails instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string pipe = (directory_ / "styles.fifo").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);

    // Writes `content` once, then (when `endless`) more blank lines until the
    // reader closes its end.
    const auto writer = [&](const std::string& content, bool endless) {
        return std::thread([=] {
            const int out = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            if (out < 0) return;
            ssize_t written = ::write(out, content.data(), content.size());
            const std::string blank(65536, '\n');
            while (endless && written > 0) written = ::write(out, blank.data(), blank.size());
            ::close(out);
        });
    };

    std::thread small = writer(R"({"IfcWall": {"diffuse": [1, 0, 0]}})", false);
    set_default_style_file(pipe);
    small.join();
    EXPECT_EQ(rgb(get_default_style("IfcWall")->diffuse), Eigen::Vector3d(1, 0, 0));

    std::thread endless = writer(R"({"IfcWall": {}})", true);
    const std::string message = error_of<boost::property_tree::json_parser::json_parser_error>(
        [&] { set_default_style_file(pipe); });
    endless.join();
    EXPECT_NE(message.find("file too large: more than 16777216 bytes, at most 16777216 allowed"),
              std::string::npos)
        << message;
    EXPECT_EQ(get_default_style("IfcWall")->name, "DefaultMaterial");
}

// Nesting deep enough to exhaust the stack of the reader (and of the tree's
// destruction) is refused as malformed JSON, whatever member holds it;
// nesting that a style file could plausibly hold is still read.
TEST_F(StyleFile, DeeplyNestedArraysAreRefusedBeforeParsing) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const struct {
        const char* name;
        std::string json;
    } refused[] = {
        {"nested colour", R"({"IfcWall": {"diffuse": )" + deep + "}}"},
        {"nested unread member", R"({"IfcWall": {"note": )" + deep + "}}"},
        {"unterminated", std::string(200000, '{')},
    };
    for (const auto& c : refused) {
        load(R"({"IfcSlab": {"diffuse": [0, 0, 1]}})");
        const std::string message =
            error_of<boost::property_tree::json_parser::json_parser_error>([&] { load(c.json); });
        EXPECT_NE(message.find("nested more than 1000 deep"), std::string::npos)
            << c.name << ": " << message;
        EXPECT_THROW(update_default_style("IfcSlab"), std::runtime_error) << c.name;
        EXPECT_EQ(get_default_style("IfcWall")->name, "DefaultMaterial") << c.name;
    }

    // Brackets inside strings (escaped quotes included) do not count, and
    // nesting up to the limit is read.
    const std::string brackets = std::string(2000, '[');
    load(R"({"IfcWall": {"note": "\")" + brackets + R"(", "diffuse": [1, 0, 0]},)" +
         R"( "IfcSlab": {"note": )" + std::string(998, '[') + std::string(998, ']') + "}}");
    EXPECT_EQ(rgb(get_default_style("IfcWall")->diffuse), Eigen::Vector3d(1, 0, 0));
    EXPECT_EQ(get_default_style("IfcSlab")->name, "IfcSlab");
}

TEST_F(StyleFile, ALaterFileKeepsTheFallbackOfAnEarlierOne) {
    load(R"({"*": {"diffuse": [0, 1, 0]}})");
    load(R"({"IfcWall": {}})");
    EXPECT_EQ(get_default_style("IfcSlab")->name, "*");
    EXPECT_EQ(get_default_style("IfcWall")->name, "IfcWall");
}

TEST(DefaultStyleThreads, EightThreadsReadingAtOnceSeeOneTable) {
    // The first look-ups of all (installing the built-in styles) and the
    // additions of new names race on purpose.
    constexpr int thread_count = 8;
    const std::vector<std::string> names = {"IfcWall", "IfcSpace",  "IfcFooting",
                                            "IfcPile", "IfcWindow", "IfcRamp"};
    std::vector<std::vector<const style*>> seen(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const std::string& name = names[(t + round) % names.size()];
                const std::shared_ptr<style> s =
                    get_default_style(name + std::to_string(round % 5));
                const std::shared_ptr<style> fixed = get_default_style(name);
                if (round % 50 == 0) seen[t].push_back(fixed.get());
                if (!s || !fixed) seen[t].push_back(nullptr);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const style* fallback = get_default_style("IfcFooting").get();
    EXPECT_EQ(fallback->name, "DefaultMaterial");
    EXPECT_EQ(get_default_style("IfcRamp3").get(), fallback);
    for (int t = 0; t < thread_count; ++t) {
        for (const style* s : seen[t]) {
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(s == fallback || s->name.rfind("Ifc", 0) == 0);
        }
    }
    EXPECT_EQ(get_default_style("IfcWall")->name, "IfcWall");
}

}  // namespace
