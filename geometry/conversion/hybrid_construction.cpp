#include "geometry/conversion/hybrid_construction.h"

#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/conversion/hybrid_kernel.h"
#include "geometry/conversion/kernel_prefix_search.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/parse/exception.h"

namespace korvane::geom::kernels {

namespace {

constexpr std::string_view hybrid_prefix = "hybrid-";

// The hybrid names split so far (lower case, "hybrid-" included) with the
// lower-cased kernel names of their chains, in order. Entries are added,
// never changed or removed. The mutex is held through a whole hybrid
// construction, plugin loading included, so that two of them never run at
// once.
struct hybrid_name_cache {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> splits;
};

// Created when the library is loaded, destroyed when it is unloaded.
hybrid_name_cache known_hybrids;

// The chain flags: exceptions of the first kernel reach the hybrid kernel,
// and only the last one reports what nobody could convert.
void mark_chain(hybrid_kernel::kernel_chain& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i]->is_first = i == 0;
        chain[i]->is_last = i + 1 == chain.size();
    }
}

std::unique_ptr<abstract_kernel> build_hybrid(korvane::file* document, const std::string& name,
                                              const geom::settings& settings_value,
                                              hybrid_kernel::kernel_chain chain,
                                              korvane::logger& log) {
    mark_chain(chain);
    return std::make_unique<hybrid_kernel>(name, document, settings_value, std::move(chain), log);
}

}  // namespace

bool is_hybrid_name(const std::string& text) {
    return text.compare(0, hybrid_prefix.size(), hybrid_prefix) == 0;
}

std::unique_ptr<abstract_kernel> construct_known_hybrid(korvane::file* document,
                                                        const std::string& name,
                                                        const std::string& text,
                                                        const geom::settings& settings_value,
                                                        korvane::logger& log) {
    const std::lock_guard<std::mutex> lock(known_hybrids.mutex);
    const auto found = known_hybrids.splits.find(text);
    if (found == known_hybrids.splits.end()) return nullptr;
    const kernel_registry& registry = kernel_registry_instance();
    hybrid_kernel::kernel_chain chain;
    for (const std::string& kernel_name : found->second) {
        chain.push_back(registry.create(kernel_name, document, settings_value, log));
    }
    return build_hybrid(document, name, settings_value, std::move(chain), log);
}

std::unique_ptr<abstract_kernel> construct_hybrid(korvane::file* document, const std::string& name,
                                                  const std::string& text,
                                                  const geom::settings& settings_value,
                                                  korvane::logger& log) {
    const std::lock_guard<std::mutex> lock(known_hybrids.mutex);
    kernel_registry& registry = kernel_registry_instance();
    hybrid_kernel::kernel_chain chain;
    std::vector<std::string> kernel_names;
    // From the "-" that ends "hybrid-": every kernel name follows a "-".
    std::string rest = text.substr(hybrid_prefix.size() - 1);
    while (!rest.empty()) {
        if (rest.front() != '-') throw korvane::exception("Invalid hybrid kernel " + name);
        rest.erase(0, 1);
        const std::string kernel_name = longest_kernel_prefix(registry, rest);
        if (kernel_name.empty()) {
            throw korvane::exception("Invalid hybrid kernel; no match for prefix of " + rest);
        }
        chain.push_back(registry.create(kernel_name, document, settings_value, log));
        kernel_names.push_back(kernel_name);
        rest.erase(0, kernel_name.size());
    }
    known_hybrids.splits.emplace(text, std::move(kernel_names));
    return build_hybrid(document, name, settings_value, std::move(chain), log);
}

}  // namespace korvane::geom::kernels
