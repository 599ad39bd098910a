#include "korvane/geometry/conversion/element.h"

#include <exception>
#include <sstream>

#include "geometry/conversion/global_locale_case.h"
#include "geometry/conversion/unit_conversion.h"
#include "korvane/parse/global_id.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

// The placement with its translation divided by `scale`. A copy of the
// placement, so it keeps the placement's identity and instance; its cached
// hash is dropped because the value changes.
std::shared_ptr<taxonomy::matrix4> translation_divided(const taxonomy::matrix4& placement,
                                                       double scale) {
    auto converted = std::make_shared<taxonomy::matrix4>(placement);
    converted->components().topRightCorner<3, 1>() /= scale;
    converted->hash_.store(0, std::memory_order_relaxed);
    return converted;
}

// "product-" and the UUID text of the GlobalId; "product-product" and GEO039
// on the root logger when it does not decode.
void write_product_id(std::ostream& out, const std::string& guid) {
    out << "product-";
    try {
        out << global_id(guid, logger::root()).formatted();
    } catch (const std::exception& e) {
        out << "product";
        logger::root().error("GEO", 39, e.what());
    }
}

// "-" and the context lower-cased with blanks made "-"; nothing for an
// empty context.
void write_context_suffix(std::ostream& out, const std::string& context) {
    if (context.empty()) return;
    std::string suffix = lower_cased(context);
    for (char& c : suffix) {
        if (c == ' ') c = '-';
    }
    out << '-' << suffix;
}

std::string compose_unique_id(const std::string& type, const std::string& guid,
                              const std::string& context) {
    std::ostringstream out;
    // Only the project itself, not a subtype of it.
    if (type == "IfcProject") {
        out << "project";
    } else {
        write_product_id(out, guid);
    }
    write_context_suffix(out, context);
    return out.str();
}

}  // namespace

transformation::transformation(const geom::settings& settings_value,
                               const std::shared_ptr<taxonomy::matrix4>& placement)
    : settings(settings_value), matrix(placement) {
    const double scale = back_conversion_unit_scale(settings);
    // A NaN scale differs from 1 too: the copy then holds NaN, as asked.
    if (placement && scale != 1.0) {
        unit_converted_matrix = translation_divided(*placement, scale);
    }
}

element::element(const geom::settings& settings_value, int id_value, int parent_id_value,
                 const std::string& name_value, const std::string& type_value,
                 const std::string& guid_value, const std::string& context_value,
                 const std::shared_ptr<taxonomy::matrix4>& placement,
                 const express::entity& product_value)
    : id(id_value),
      parent_id(parent_id_value),
      name(name_value),
      type(type_value),
      guid(guid_value),
      context(context_value),
      unique_id(compose_unique_id(type_value, guid_value, context_value)),
      transformation(settings_value, placement),
      product(product_value) {}

element::~element() = default;

}  // namespace korvane::geom
