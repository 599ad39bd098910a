#pragma once

// A kernel made of a chain of kernels, for the names beginning "hybrid-"
// that kernels::construct splits (hybrid_construction.h). Internal to the
// library: hosts see it as an abstract_kernel. Exported only so that tests
// can look at its chain and mapping.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/conversion/abstract_mapping.h"
#include "plugin/internal_export.h"

namespace korvane {
class file;
}

namespace korvane::geom::kernels {

// Hands every item, layer set and opening subtraction to the kernels of its
// chain in order until one succeeds. Its name (the hybrid name as the host
// gave it) is its geometry library name and back-end id, so it accepts no
// shape its chain made; the chain's kernels carry the chain flags (the first
// lets its exceptions out, only the last reports unsupported kinds).
//
// - convert: when the item's instance has openings (the hybrid's own
//   mapping finds them), kernels without opening support and the kernel
//   named "passthrough" are passed over. Each kernel tried converts into a
//   list of its own; any exception counts as failure and is dropped here.
//   The first success appends its list to the output; when every kernel
//   fails the output is unchanged.
// - apply_layerset, apply_folded_layerset: the first kernel that returns
//   true; exceptions count as false.
// - process_openings: the kernels that accept every result's shape, in
//   order, each into a list of its own; exceptions count as false. The
//   first success appends its list to the output and gives true. When
//   every such kernel fails, the output gets what the last one tried left
//   in its list, and the result is false.
// - supports_openings: whether any kernel of the chain supports openings.
// - unify_shapes: not implemented (korvane::not_implemented_error).
// - clone: clones of the chain's kernels with their chain flags, and a
//   mapping of its own.
// Nothing is logged by the hybrid kernel itself.
//
// Ownership: owns its chain and its mapping. The document must outlive the
// kernel and its clones; the kernel must be destroyed before the registry
// entries whose plugins made its chain and its mapping.
// Thread safety: one thread at a time per object; a clone shares nothing
// with the original.
class KORVANE_INTERNAL_API hybrid_kernel : public abstract_kernel {
  public:
    using kernel_chain = std::vector<std::unique_ptr<abstract_kernel>>;

    // Takes the chain and creates the kernel's own mapping for `document`
    // from the process-wide mapping registry, with `settings_value` and
    // `log`. The mapping registry's errors leave, and the chain is freed.
    hybrid_kernel(const std::string& name, korvane::file* document,
                  const geom::settings& settings_value, kernel_chain chain, korvane::logger& log);
    ~hybrid_kernel() override;

    bool convert(std::shared_ptr<taxonomy::item> item,
                 std::vector<conversion_result>& results) override;
    bool supports_openings() override;
    bool apply_layerset(std::vector<conversion_result>& results,
                        const layerset_information& layers) override;
    bool apply_folded_layerset(
        std::vector<conversion_result>& results, const layerset_information& layers,
        const std::map<express::base, layerset_information>& folded_layers) override;
    bool process_openings(const express::entity& product, const opening_list& openings,
                          const std::vector<conversion_result>& results,
                          const taxonomy::matrix4& placement,
                          std::vector<conversion_result>& output) override;
    // A new hybrid kernel of the same name, document and current settings
    // reporting to `log`. A kernel's clone that throws leaves with its
    // exception; one that returns null throws std::runtime_error
    // "Geometry kernel <name> made no clone".
    abstract_kernel* clone(korvane::logger& log) override;

    // For inspection: the chain in order, and the kernel's own mapping.
    const kernel_chain& chain() const { return chain_; }
    const abstract_mapping& mapping() const { return *mapping_; }

  private:
    // Whether `kernel` may convert an item that has openings.
    static bool takes_openings(abstract_kernel& kernel);

    kernel_chain chain_;
    std::unique_ptr<abstract_mapping> mapping_;
    korvane::file* document_;
};

}  // namespace korvane::geom::kernels
