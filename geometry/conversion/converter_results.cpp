#include <algorithm>
#include <map>
#include <utility>

#include "geometry/conversion/converter_steps.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

using folded_layersets = std::map<express::base, layerset_information>;

// The layer sets of the first instance of every folded pair; a repeated
// instance is looked up once. The pairs' second instances are the
// mapping's and kernel's affair.
folded_layersets layersets_of_folded(
    abstract_mapping& mapping, const std::vector<std::pair<express::base, express::base>>& pairs) {
    folded_layersets folded;
    for (const auto& pair : pairs) {
        const auto inserted = folded.emplace(pair.first, layerset_information());
        if (!inserted.second) continue;
        int unused_id = 0;
        mapping.find_layerset(pair.first, inserted.first->second, unused_id);
    }
    return folded;
}

// A copy of `original` with another transparency. The copy keeps the
// original's identity and model instance; its cached hash is dropped since
// the value it hashes changed.
std::shared_ptr<taxonomy::style> with_transparency(const taxonomy::style& original,
                                                   double transparency) {
    auto copy = std::make_shared<taxonomy::style>(original);
    copy->transparency = transparency;
    copy->hash_.store(0, std::memory_order_relaxed);
    return copy;
}

}  // namespace

representation_conversion::representation_conversion(
    abstract_mapping& mapping, kernels::abstract_kernel& kernel, korvane::logger& log,
    const geom::settings& settings_value, const express::base& product,
    std::shared_ptr<taxonomy::matrix4> placement, std::string representation_id)
    : mapping_(mapping),
      kernel_(kernel),
      logger_(log),
      settings_(settings_value),
      product_(product),
      product_entity_(product.as<express::entity>()),
      placement_(std::move(placement)),
      representation_id_(std::move(representation_id)) {}

bool representation_conversion::convert(const std::shared_ptr<taxonomy::item>& item) {
    return kernel_.convert(item, results_);
}

void representation_conversion::apply_layersets() {
    if (!settings_.apply_layersets.value_or(false)) return;
    layerset_information layers;
    int id = 0;
    if (!mapping_.find_layerset(product_entity_, layers, id)) return;
    representation_id_ += "-layerset-" + std::to_string(id);
    std::vector<std::pair<express::base, express::base>> pairs;
    // Whether the kernel applied them is its own affair: the results are
    // taken as they are.
    if (mapping_.find_folded_layerset_elements(product_, pairs)) {
        kernel_.apply_folded_layerset(results_, layers, layersets_of_folded(mapping_, pairs));
    } else {
        kernel_.apply_layerset(results_, layers);
    }
}

void representation_conversion::apply_material() {
    express::base material = mapping_.find_material(product_);
    if (!material) {
        const express::base fallback = mapping_.find_material_fallback(product_);
        if (fallback) material = mapping_.find_material(fallback);
    }
    const auto unstyled = [](const conversion_result& r) { return !r.hasStyle(); };
    if (!material) {
        if (std::any_of(results_.begin(), results_.end(), unstyled)) {
            logger_.warning("GEO", 31, "No material and surface styles for:", product_);
        }
        return;
    }
    const std::shared_ptr<taxonomy::item> style_item = mapping_.map_instance(material);
    if (!style_item) return;
    const auto material_style = taxonomy::upgrade_or_throw<taxonomy::style>(style_item);
    bool given = false;
    for (conversion_result& result : results_) {
        if (result.hasStyle()) continue;
        result.setStyle(material_style);
        given = true;
    }
    if (given) representation_id_ += "-material-" + std::to_string(material.id());
}

void representation_conversion::force_space_transparency() {
    if (!settings_.force_space_transparency) return;
    if (!product_entity_ || !product_entity_.declaration().is("IfcSpace")) return;
    const double transparency =
        settings::get_required(settings_.force_space_transparency, "force-space-transparency");
    // One copy per style, so that results sharing a style share its copy.
    std::map<std::shared_ptr<taxonomy::style>, std::shared_ptr<taxonomy::style>> copies;
    for (conversion_result& result : results_) {
        if (!result.hasStyle()) continue;
        std::shared_ptr<taxonomy::style>& copy = copies[result.style_ptr()];
        if (!copy) copy = with_transparency(result.style(), transparency);
        result.setStyle(copy);
    }
}

}  // namespace korvane::geom
