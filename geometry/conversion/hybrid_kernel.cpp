#include "geometry/conversion/hybrid_kernel.h"

#include <stdexcept>
#include <utility>

#include "korvane/geometry/conversion/mapping_registry.h"

namespace korvane::geom::kernels {

namespace {

using results_type = std::vector<conversion_result>;

// What `attempt` returns, or false when it throws anything: a kernel of the
// chain that fails in any way leaves the work to the next one.
template <class Attempt>
bool succeeds(Attempt attempt) {
    try {
        return attempt();
    } catch (...) {
        return false;
    }
}

void append(results_type& output, const results_type& more) {
    output.insert(output.end(), more.begin(), more.end());
}

bool accepts_all(const abstract_kernel& kernel, const results_type& results) {
    for (const conversion_result& result : results) {
        // A result without a shape is nobody's to work on.
        if (!result.shape() || !kernel.accepts(*result.shape())) return false;
    }
    return true;
}

}  // namespace

hybrid_kernel::hybrid_kernel(const std::string& name, korvane::file* document,
                             const geom::settings& settings_value, kernel_chain chain,
                             korvane::logger& log)
    : abstract_kernel(name, settings_value, log),
      chain_(std::move(chain)),
      mapping_(impl::mapping_registry_instance().construct(document, settings_value, log)),
      document_(document) {}

hybrid_kernel::~hybrid_kernel() {
    chain_.clear();
    mapping_.reset();
}

bool hybrid_kernel::takes_openings(abstract_kernel& kernel) {
    return kernel.supports_openings() && kernel.geometry_library() != "passthrough";
}

bool hybrid_kernel::convert(std::shared_ptr<taxonomy::item> item, results_type& results) {
    // A null item has no instance to ask about; the chain reports it.
    const bool has_openings = item && !mapping_->find_openings(item->instance).empty();
    for (const auto& kernel : chain_) {
        if (has_openings && !takes_openings(*kernel)) continue;
        results_type attempt;
        if (succeeds([&] { return kernel->convert(item, attempt); })) {
            // Appended like any kernel's results, so earlier results stay.
            append(results, attempt);
            return true;
        }
    }
    return false;
}

bool hybrid_kernel::supports_openings() {
    for (const auto& kernel : chain_) {
        if (kernel->supports_openings()) return true;
    }
    return false;
}

bool hybrid_kernel::apply_layerset(results_type& results, const layerset_information& layers) {
    for (const auto& kernel : chain_) {
        if (succeeds([&] { return kernel->apply_layerset(results, layers); })) return true;
    }
    return false;
}

bool hybrid_kernel::apply_folded_layerset(
    results_type& results, const layerset_information& layers,
    const std::map<express::base, layerset_information>& folded_layers) {
    for (const auto& kernel : chain_) {
        if (succeeds(
                [&] { return kernel->apply_folded_layerset(results, layers, folded_layers); })) {
            return true;
        }
    }
    return false;
}

bool hybrid_kernel::process_openings(const express::entity& product, const opening_list& openings,
                                     const results_type& results,
                                     const taxonomy::matrix4& placement, results_type& output) {
    // Each kernel works into a list of its own: what a failing kernel left
    // must not be taken together with the next kernel's results. The list
    // of the last failure is handed on, as that kernel alone would have.
    results_type last_failure;
    for (const auto& kernel : chain_) {
        if (!accepts_all(*kernel, results)) continue;
        results_type attempt;
        const bool done = succeeds([&] {
            return kernel->process_openings(product, openings, results, placement, attempt);
        });
        if (done) {
            append(output, attempt);
            return true;
        }
        last_failure = std::move(attempt);
    }
    append(output, last_failure);
    return false;
}

abstract_kernel* hybrid_kernel::clone(korvane::logger& log) {
    kernel_chain copies;
    copies.reserve(chain_.size());
    for (const auto& kernel : chain_) {
        std::unique_ptr<abstract_kernel> copy(kernel->clone(log));
        if (!copy) {
            throw std::runtime_error("Geometry kernel " + kernel->geometry_library() +
                                     " made no clone");
        }
        copy->is_first = kernel->is_first;
        copy->is_last = kernel->is_last;
        copies.push_back(std::move(copy));
    }
    return new hybrid_kernel(geometry_library(), document_, settings(), std::move(copies), log);
}

}  // namespace korvane::geom::kernels
