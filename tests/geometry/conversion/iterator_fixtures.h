#pragma once

// What the iterator tests share: the models of tests/data/geometry read through
// the schema plugin of their schema, iterators over the test mapping plugin and
// the test kernel plugins, walks, placed mesh vertices, and the log.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/parse/file.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/stored_log.h"

namespace korvane::test {

// A model of tests/data/geometry, by file name.
inline std::string geometry_model_path(const std::string& name) {
    return std::string(KORVANE_TEST_DATA_DIR) + "/geometry/" + name;
}

// A filter that passes the products of the given ids.
inline geom::instance_filter only(std::set<unsigned> ids) {
    return [ids](const express::base& product) { return ids.count(product.id()) != 0; };
}

// The vertices of a triangulation element, placed as the element says (its
// placement in model units when it has one).
inline std::vector<Eigen::Vector3d> placed_vertices(const geom::element& e) {
    std::vector<Eigen::Vector3d> placed;
    const auto& mesh = dynamic_cast<const geom::triangulation_element&>(e);
    const auto& t = e.transformation;
    const auto& placement = t.unit_converted_matrix ? t.unit_converted_matrix : t.matrix;
    const Eigen::Matrix4d m =
        placement ? placement->ccomponents() : Eigen::Matrix4d(Eigen::Matrix4d::Identity());
    const std::vector<double>& verts = mesh.geometry->verts();
    for (std::size_t i = 0; i + 2 < verts.size(); i += 3) {
        placed.push_back(
            (m * Eigen::Vector4d(verts[i], verts[i + 1], verts[i + 2], 1.0)).head<3>());
    }
    return placed;
}

// The translation of an element's placement; (0, 0, 0) without one.
inline Eigen::Vector3d translation_of(const geom::element& e) {
    return e.transformation.matrix ? e.transformation.matrix->translation_part()
                                   : Eigen::Vector3d::Zero();
}

// An iterator that has no element to give: `initialize` returns false.
struct empty_walk {
    const char* what;
    // A model of tests/data/geometry.
    const char* model;
    std::vector<geom::instance_filter> filters;
};

// The ways a walk comes out empty: no product to convert, or none that the
// filters pass.
inline std::vector<empty_walk> empty_walks() {
    return {
        {"a model without products", "no_products.ifc", {}},
        {"products that no filter passes", "iterator.ifc", {only({})}},
    };
}

// Settings under which initialize maps every task up front.
inline geom::settings mapped_up_front() {
    geom::settings s;
    s.no_parallel_mapping = true;
    return s;
}

inline std::vector<int> ids_of(const std::vector<std::unique_ptr<geom::element>>& elements) {
    std::vector<int> ids;
    for (const auto& e : elements) ids.push_back(e->id);
    return ids;
}

class IteratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        search_geometry_plugins({"schema", "mappings/good", "kernels/good"});
        geom::kernels::load_kernel_plugins(geom::kernels::kernel_registry_instance());
        store_root_log();
        // Notices and above: products made current are not logged.
        log.get().verbosity(logger::severity::notice);
        open("iterator.ifc");
    }

    // Replaces the document with another model of tests/data/geometry.
    void open(const std::string& name) {
        document = std::make_unique<korvane::file>(
            geometry_model_path(name), filetype::step_physical_file, true, document_log.get());
        ASSERT_EQ(document->good(), file_open_status::opened);
    }

    // An iterator over the test kernel of that name, which gets the same
    // settings; `filters` select the products.
    std::unique_ptr<geom::iterator> make_iterator(const geom::settings& s = {},
                                                  std::vector<geom::instance_filter> filters = {},
                                                  const std::string& kernel = "mesh",
                                                  int threads = 1) {
        return std::make_unique<geom::iterator>(
            geom::kernels::construct(document.get(), kernel, s, log.get()), s, document.get(),
            filters, threads, log.get());
    }

    // Every element of a walk, taken with get; none when initialize gives
    // false.
    static std::vector<std::unique_ptr<geom::element>> walk(geom::iterator& it) {
        std::vector<std::unique_ptr<geom::element>> taken;
        if (!it.initialize()) return taken;
        do {
            taken.push_back(it.get());
        } while (it.next());
        return taken;
    }

    express::base at(int id) const { return document->instance_by_id(id); }

    // What the log holds, one line per record as stored_log::lines gives
    // it; the log is emptied.
    std::vector<std::string> take_log() {
        std::vector<std::string> lines = log.lines();
        log.get().clear();
        return lines;
    }

    // The lines of the log with the given code; the log is kept.
    std::vector<std::string> logged(const std::string& code) const {
        std::vector<std::string> found;
        for (const std::string& line : log.lines()) {
            if (line.find(" " + code + ":") != std::string::npos) found.push_back(line);
        }
        return found;
    }

    stored_log log;
    stored_log document_log;
    std::unique_ptr<korvane::file> document;
};

}  // namespace korvane::test
