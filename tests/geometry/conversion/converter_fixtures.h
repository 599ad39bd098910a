#pragma once

// What the converter tests share: the converter model
// (tests/data/geometry/converter.ifc) read through the schema plugin of its
// schema, converters over the test mapping plugin and the test kernel plugins,
// and the log they report to.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/converter.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/parse/file.h"
#include "tests/geometry/conversion/product_unique_id.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/support/stored_log.h"

namespace korvane::test {

inline std::string converter_model_path() {
    return std::string(KORVANE_TEST_DATA_DIR) + "/geometry/converter.ifc";
}

// The translation of a placement; (0, 0, 0) for none.
inline Eigen::Vector3d translation_of(const std::shared_ptr<geom::taxonomy::matrix4>& placement) {
    if (!placement) return Eigen::Vector3d::Zero();
    return placement->ccomponents().topRightCorner<3, 1>();
}

class ConverterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        search_geometry_plugins({"schema", "mappings/good", "kernels/good"});
        // Every test kernel, "alpha" and "beta" included (bound by the
        // plugin named "mesh").
        geom::kernels::load_kernel_plugins(geom::kernels::kernel_registry_instance());
        store_root_log();
        // The document reports to a log of its own (the product without
        // GlobalId is reported as the model is read).
        document = std::make_unique<korvane::file>(
            converter_model_path(), filetype::step_physical_file, true, document_log.get());
        ASSERT_EQ(document->good(), file_open_status::opened);
    }

    // A converter over the test kernel of that name, which gets the same
    // settings.
    std::unique_ptr<geom::converter> make_converter(const geom::settings& s = {},
                                                    const std::string& kernel = "mesh") {
        return std::make_unique<geom::converter>(
            geom::kernels::construct(document.get(), kernel, s, log.get()), document.get(), s,
            log.get());
    }

    express::base at(int id) const { return document->instance_by_id(id); }

    // The element of a product for its own representation. The converter
    // hands elements over as std::unique_ptr, so none leaks on the way.
    std::unique_ptr<geom::native_element> element_of(geom::converter& c, int product) {
        const express::base p = at(product);
        return c.create_brep_for_representation_and_product(
            p.as<express::entity>().get_value<express::base>("Representation"), p);
    }

    // The mapping's item of an instance.
    template <class T>
    std::shared_ptr<T> mapped(geom::converter& c, int id) {
        return std::dynamic_pointer_cast<T>(c.mapping()->map_instance(at(id)));
    }

    static mesh_kernel& kernel_of(geom::converter& c) {
        return dynamic_cast<mesh_kernel&>(*c.kernel());
    }

    // What the converter's log holds, one line per record as
    // stored_log::lines gives it, followed by " [#<id>]" for a record
    // about an instance; the log is emptied.
    std::vector<std::string> take_log() {
        std::vector<std::string> lines = log.lines();
        const auto& records = log.get().log_messages();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& instance = records[i].instance;
            if (!instance.empty()) lines[i] += " [" + instance.substr(0, instance.find('=')) + "]";
        }
        log.get().clear();
        return lines;
    }

    stored_log log;
    stored_log document_log;
    std::unique_ptr<korvane::file> document;
};

}  // namespace korvane::test
