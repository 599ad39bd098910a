// The unit of a quantity as the model's project assigns it (see
// korvane/parse/file.h).

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/utility.h"
#include "parse/document/reference_visitors.h"

namespace korvane {

namespace {

// The contexts whose unit assignment counts: the projects or, when there is
// none, the instances of IfcContext and its subtypes (a schema without
// IfcContext has none).
std::vector<express::base> unit_contexts(const file& document) {
    std::vector<express::base> contexts = document.instances_by_type("IfcProject");
    if (!contexts.empty()) return contexts;
    try {
        const entity* context = document.schema().declaration_by_name("IfcContext")->as_entity();
        if (context != nullptr) impl::collect_instances_by_type(*context, document, contexts);
    } catch (const std::exception&) {
        contexts.clear();
    }
    return contexts;
}

// One named unit's share of the result: the unit and its factor when its
// unit type is `unit_type`.
void apply_unit(const express::base& held, const std::string& unit_type,
                std::pair<express::base, double>& result) {
    const declaration& type = held.declaration();
    if (!type.is("IfcNamedUnit")) return;
    const auto unit = held.as<express::entity>();
    if (unit.get_value<std::string>("UnitType") != unit_type) return;
    express::entity prefixed;
    if (type.is("IfcConversionBasedUnit")) {
        const auto factor = unit.get_value<express::base>("ConversionFactor").as<express::entity>();
        const express::base value = factor.get_value<express::base>("ValueComponent");
        result.second *= static_cast<double>(value.get_attribute_value(0));
        result.first = unit;
        const express::base component = factor.get_value<express::base>("UnitComponent");
        if (component.declaration().is("IfcSIUnit")) prefixed = component.as<express::entity>();
    } else if (type.is("IfcSIUnit")) {
        result.first = unit;
        prefixed = unit;
    } else {
        return;
    }
    if (!prefixed) return;
    const attribute_value prefix = prefixed.get("Prefix");
    if (!prefix.isNull()) result.second *= si_prefix_to_value(static_cast<std::string>(prefix));
}

}  // namespace

std::pair<express::base, double> file::get_unit(const std::string& unit_type) const {
    std::pair<express::base, double> result(express::base(), 1.0);
    const std::vector<express::base> contexts = unit_contexts(*this);
    if (contexts.empty()) return result;
    const auto context = contexts.front().as<express::entity>();
    const auto assignment =
        context.get_value<express::base>("UnitsInContext").as<express::entity>();
    // Every unit counts, not only the first match: see the header.
    for (const express::base& unit : assignment.get_value<std::vector<express::base>>("Units"))
        apply_unit(unit, unit_type, result);
    return result;
}

}  // namespace korvane
