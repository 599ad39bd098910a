#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "korvane/plugin/abi.h"
#include "korvane/plugin/metadata.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::plugin;

std::string refusal_of(const abi_info& abi) {
    return korvane::test::error_of<std::runtime_error>([&] { validate_abi(abi); });
}

std::string expected_message(const abi_info& p, const abi_info& h) {
    auto b = [](bool v) { return v ? std::string("1") : std::string("0"); };
    return "Incompatible plugin ABI (plugin api " + std::to_string(p.api) + ", host api " +
           std::to_string(h.api) + ") (plugin compiler " + p.compiler + " " + p.compiler_version +
           ", host compiler " + h.compiler + " " + h.compiler_version + ") (plugin pointer size " +
           std::to_string(p.pointer_size) + ", host pointer size " +
           std::to_string(h.pointer_size) + ") (plugin debug " + b(p.debug) + ", host debug " +
           b(h.debug) + ") (plugin safe instance " + b(p.safe_instance) + ", host safe instance " +
           b(h.safe_instance) + ")";
}

TEST(HostAbi, DescribesThisBuild) {
    const abi_info host = host_abi(true);
    EXPECT_EQ(host.api, 2u);
    EXPECT_EQ(host.pointer_size, sizeof(void*));
    EXPECT_FALSE(host.debug);
    EXPECT_TRUE(host.safe_instance);
    EXPECT_FALSE(host_abi(false).safe_instance);
#if defined(__clang__)
    EXPECT_EQ(host.compiler, "clang");
#else
    EXPECT_EQ(host.compiler, "gcc");
#endif
    // The full version as decimal digits: major * 10000 + minor * 100 + patch.
    ASSERT_FALSE(host.compiler_version.empty());
    EXPECT_EQ(host.compiler_version.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GE(std::stoi(host.compiler_version), 10000);
    EXPECT_FALSE(host.version.empty());
}

TEST(ValidateAbi, AcceptsTheHostRecordWhateverItsVersion) {
    for (const char* version : {"", "0.0.1", "some other text"}) {
        abi_info abi = host_abi(true);
        abi.version = version;
        EXPECT_EQ(refusal_of(abi), "<no error>") << version;
    }
    EXPECT_EQ(refusal_of(compiled_abi("plugin")), "<no error>");
}

TEST(ValidateAbi, RefusesAnyOneComparedFieldWithTheWholeMessage) {
    const abi_info host = host_abi(true);
    struct change {
        const char* what;
        std::function<void(abi_info&)> apply;
    };
    const change changes[] = {
        {"api", [](abi_info& a) { a.api = 1; }},
        {"api above", [](abi_info& a) { a.api = 3; }},
        {"pointer size", [](abi_info& a) { a.pointer_size = 4; }},
        {"debug", [](abi_info& a) { a.debug = true; }},
        {"safe instance", [](abi_info& a) { a.safe_instance = false; }},
        {"compiler", [](abi_info& a) { a.compiler = "msvc"; }},
        {"compiler letter case",
         [](abi_info& a) {
             a.compiler[0] = 'G';
             a.compiler[1] = 'C';
         }},
        {"compiler empty", [](abi_info& a) { a.compiler.clear(); }},
        {"compiler version", [](abi_info& a) { a.compiler_version += "1"; }},
        {"compiler version prefix", [](abi_info& a) { a.compiler_version.pop_back(); }},
    };
    for (const auto& c : changes) {
        abi_info plugin = host;
        c.apply(plugin);
        EXPECT_EQ(refusal_of(plugin), expected_message(plugin, host)) << c.what;
    }
}

TEST(ValidateAbi, RefusesTheUnsafeHostRecordAndTheDefaultRecord) {
    const abi_info host = host_abi(true);
    const std::string unsafe = refusal_of(host_abi(false));
    EXPECT_NE(unsafe.find("(plugin safe instance 0, host safe instance 1)"), std::string::npos)
        << unsafe;

    const abi_info empty;
    EXPECT_EQ(refusal_of(empty), expected_message(empty, host));
    EXPECT_NE(refusal_of(empty).find("(plugin compiler  , host compiler "), std::string::npos);
}

TEST(Metadata, DefaultsToKernelWithEmptyTexts) {
    const metadata meta;
    EXPECT_EQ(meta.kind, 2);
    EXPECT_EQ(meta.kind, kernel);
    EXPECT_TRUE(meta.id.empty());
    EXPECT_TRUE(meta.schema.empty());
    EXPECT_TRUE(meta.format.empty());
}

TEST(PluginKinds, PrefixesAndRegistrationSymbols) {
    struct row {
        int kind;
        const char* prefix;
        const char* symbol;
    };
    const row rows[] = {
        {0, "parse_schema_", "korvane_register_schema_plugin_v1"},
        {1, "geometry_mapping_", "korvane_register_mapping_plugin_v1"},
        {2, "geometry_kernel_", "korvane_register_kernel_plugin_v1"},
        {3, "geometry_tree_", "korvane_register_tree_plugin_v1"},
        {4, "document_", "korvane_register_document_serializer_plugin_v1"},
        {5, "geometry_", "korvane_register_geometry_serializer_plugin_v1"},
    };
    for (const auto& r : rows) {
        ASSERT_NE(kind_prefix(r.kind), nullptr) << r.kind;
        EXPECT_STREQ(kind_prefix(r.kind), r.prefix);
        EXPECT_STREQ(kind_registration_symbol(r.kind), r.symbol);
    }
    for (int no_loader : {6, 7, 8, -1, 1000}) {
        EXPECT_EQ(kind_prefix(no_loader), nullptr) << no_loader;
        EXPECT_EQ(kind_registration_symbol(no_loader), nullptr) << no_loader;
    }
    EXPECT_STREQ(abi_symbol, "korvane_plugin_abi_v2");
    EXPECT_STREQ(metadata_symbol, "korvane_plugin_metadata_v1");
}

}  // namespace
