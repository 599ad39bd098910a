#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "korvane/plugin/abi.h"
#include "korvane/plugin/manager.h"
#include "tests/support/broken_libraries.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane::plugin;
using korvane::test::is_library_loaded;
namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
    return korvane::test::test_plugin_directory("manager") /
           ("korvane_geometry_kernel_" + name + ".so");
}

// The message of what `load` throws, with the kind of exception in front.
std::string failure_of(const fs::path& path) {
    return korvane::test::labelled_error_of(
        [&] { manager().load(path); }, korvane::test::labelled<std::system_error>{"system_error: "},
        korvane::test::labelled<std::runtime_error>{"runtime_error: "});
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(Load, ReturnsThePluginMetadataAndThePathUnchanged) {
    const module m = manager().load(fixture("fixture"));
    EXPECT_EQ(m.path(), fixture("fixture"));
    EXPECT_TRUE(m.is_dynamic());
    EXPECT_TRUE(m.is_loaded());
    // Kind 7 has no loader; the manager does not judge kinds.
    EXPECT_EQ(m.meta().kind, linework_processing);
    EXPECT_EQ(m.meta().id, "geometry_kernel_fixture");
    EXPECT_EQ(m.meta().schema, "FIXTURE_SCHEMA");
    EXPECT_EQ(m.meta().format, "fixture-format");
}

TEST(Load, KeepsARelativePathRelative) {
    const fs::path directory = fixture("fixture").parent_path();
    ASSERT_EQ(chdir(directory.c_str()), 0);
    const fs::path relative =
        fs::path("..") / directory.filename() / "korvane_geometry_kernel_fixture.so";
    const module m = manager().load(relative);
    EXPECT_EQ(m.path().native(), relative.native());
    EXPECT_TRUE(m.is_loaded());
}

TEST(Load, EachBrokenPluginGivesItsErrorAndIsNotLeftLoaded) {
    struct broken {
        std::string name;
        std::string message;
        bool exact;
    };
    const broken cases[] = {
        {"fixture_no_abi",
         "runtime_error: Incompatible plugin ABI: expected korvane_plugin_abi_v2 in " +
             fixture("fixture_no_abi").string(),
         true},
        {"fixture_bad_abi", "runtime_error: Incompatible plugin ABI (plugin api 2, host api 2)",
         false},
        {"fixture_no_metadata", "system_error: boost::dll::shared_library::get() failed", false},
        {"fixture_null_abi",
         "runtime_error: Null plugin entry point korvane_plugin_abi_v2 in " +
             fixture("fixture_null_abi").string(),
         true},
        {"fixture_null_metadata",
         "runtime_error: Null plugin entry point korvane_plugin_metadata_v1 in " +
             fixture("fixture_null_metadata").string(),
         true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fs::is_regular_file(fixture(c.name))) << c.name;
        const std::string failure = failure_of(fixture(c.name));
        if (c.exact) {
            EXPECT_EQ(failure, c.message) << c.name;
        } else {
            EXPECT_TRUE(starts_with(failure, c.message)) << c.name << ": " << failure;
        }
        EXPECT_FALSE(is_library_loaded(fixture(c.name))) << c.name;
    }
}

TEST(Load, RefusedAbiNamesTheDifferingVersion) {
    const std::string failure = failure_of(fixture("fixture_bad_abi"));
    const abi_info host = host_abi(true);
    const std::string plugin_compiler = host.compiler + " " + host.compiler_version + "0";
    EXPECT_NE(failure.find("(plugin compiler " + plugin_compiler + ", host compiler " +
                           host.compiler + " " + host.compiler_version + ")"),
              std::string::npos)
        << failure;
}

// Each broken file is refused by its headers, naming the file and what is
// wrong, and never reaches the dynamic loader: the truncated copy would
// fault there (SIGBUS) when the loader touched its missing segments.
TEST(Load, BrokenLibraryFilesAreRefusedBeforeTheLoaderWithTheirReason) {
    korvane::test::temporary_directory dir;
    const auto broken = korvane::test::make_broken_libraries(dir.path(), "korvane_geometry_kernel_",
                                                             fixture("fixture"));
    for (const auto& file : broken) {
        const std::string failure = failure_of(file.path);
        const std::string start =
            "system_error: " + korvane::test::refused_library_message_start(file.path);
        EXPECT_TRUE(starts_with(failure, start)) << file.label << ": " << failure;
        EXPECT_NE(failure.find(file.reason), std::string::npos) << file.label << ": " << failure;
        EXPECT_NE(failure.find("): Exec format error"), std::string::npos)
            << file.label << ": " << failure;
        EXPECT_FALSE(is_library_loaded(file.path)) << file.label;
    }
}

TEST(Load, TheRefusalsOfEmptyAndTruncatedFilesSayExactlyWhy) {
    korvane::test::temporary_directory dir;
    const auto broken = korvane::test::make_broken_libraries(dir.path(), "korvane_geometry_kernel_",
                                                             fixture("fixture"));
    for (const auto& file : broken) {
        if (file.label == "empty") {
            EXPECT_EQ(failure_of(file.path),
                      "system_error: boost::dll::shared_library::load() failed (" +
                          file.path.string() + ": file is empty): Exec format error");
        } else if (file.label == "truncated") {
            const std::string failure = failure_of(file.path);
            EXPECT_NE(failure.find(": loadable segment "), std::string::npos) << failure;
        }
    }
}

TEST(Load, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    korvane::test::temporary_directory dir;
    // Opened for reading, a FIFO without a writer would block for ever.
    const fs::path fifo = dir / "korvane_geometry_kernel_fifo.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "korvane_geometry_kernel_folder.so");
    for (const fs::path& path :
         {fifo, dir / "korvane_geometry_kernel_folder.so", fs::path("/dev/null")}) {
        EXPECT_EQ(failure_of(path), "system_error: boost::dll::shared_library::load() failed (" +
                                        path.string() + ": not a regular file): Exec format error");
    }
}

TEST(Load, AFileThatCannotBeOpenedGivesTheSystemsReason) {
    korvane::test::temporary_directory dir;
    const fs::path missing = dir / "korvane_geometry_kernel_missing.so";
    EXPECT_EQ(failure_of(missing), "system_error: boost::dll::shared_library::load() failed (" +
                                       missing.string() + "): No such file or directory");
}

// A file whose headers pass but that the loader refuses (an object file,
// not a shared library) still gets the loader's own error.
TEST(Load, AFileWithSoundHeadersTheLoaderRefusesKeepsTheLoadersError) {
    korvane::test::temporary_directory dir;
    const fs::path object_file = dir / "korvane_geometry_kernel_object.so";
    fs::copy_file(fixture("fixture"), object_file);
    {
        std::fstream patched(object_file, std::ios::in | std::ios::out | std::ios::binary);
        const std::uint16_t relocatable = ET_REL;
        patched.seekp(offsetof(ElfW(Ehdr), e_type));
        patched.write(reinterpret_cast<const char*>(&relocatable), sizeof relocatable);
        ASSERT_TRUE(patched.good());
    }
    const std::string failure = failure_of(object_file);
    EXPECT_TRUE(starts_with(failure,
                            "system_error: boost::dll::shared_library::load() failed "
                            "(dlerror system message: "))
        << failure;
    EXPECT_FALSE(is_library_loaded(object_file));
}

TEST(Load, ModuleDirectoryOfAnAddressInAPluginIsItsFolder) {
    const module m = manager().load(fixture("fixture"));
    void* handle = dlopen(fixture("fixture").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const void* address = dlsym(handle, "korvane_plugin_abi_v2");
    dlclose(handle);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(module_directory(address), fixture("fixture").parent_path());
}

TEST(Load, ModuleDirectoryOfTheManagerLibrary) {
    const fs::path directory = module_directory(reinterpret_cast<const void*>(&host_abi));
    EXPECT_TRUE(fs::is_regular_file(directory / "libkorvane_plugin.so")) << directory;
}

TEST(Load, ModuleDirectoryOfAnAddressInNoLibraryFails) {
    int on_the_stack = 0;
    try {
        module_directory(&on_the_stack);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to resolve module path");
    }
}

}  // namespace
