// A host of the installed libraries that converts a model with plugins it
// built itself: the schema plugin, the mapping and the kernel "octahedra" in
// the folder given. Prints the schema, then per element its product's
// GlobalId and Name, its vertex and triangle counts, where its placement
// puts it and the height its mesh spans there. Exits with 1 when anything
// fails.
//
// Usage: korvane_geometry_consumer <model file> <plugin folder>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/geometry/settings.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"

namespace {

void print_element(const korvane::geom::triangulation_element& element) {
    const std::vector<double>& verts = element.geometry->verts();
    double lowest = verts.at(2);
    double highest = verts.at(2);
    for (std::size_t z = 2; z < verts.size(); z += 3) {
        lowest = std::min(lowest, verts[z]);
        highest = std::max(highest, verts[z]);
    }
    const auto& at = element.transformation.matrix->ccomponents();
    std::cout << element.guid << " " << element.name << ": " << verts.size() / 3 << " vertices, "
              << element.geometry->faces().size() / 3 << " triangles at " << at(0, 3) << " "
              << at(1, 3) << " " << at(2, 3) << ", z " << lowest << " to " << highest << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <model file> <plugin folder>\n";
        return 2;
    }
    try {
        korvane::plugin::set_search_paths({argv[2]});
        korvane::logger& log = korvane::logger::root();
        log.set_output(nullptr, &std::cerr);

        // A schema no plugin provides is an outcome of opening, not an
        // exception.
        korvane::file model(argv[1], korvane::filetype::guess, true, log);
        if (!model.good()) {
            std::cerr << "the model did not open: status " << model.good().value() << "\n";
            return 1;
        }
        std::cout << "schema " << model.schema().name() << "\n";

        // A missing kernel throws from construct, a missing mapping from the
        // iterator's constructor.
        const korvane::geom::settings settings;
        korvane::geom::iterator it(
            korvane::geom::kernels::construct(&model, "octahedra", settings, log), settings, &model,
            1, log);
        if (it.initialize()) {
            do {
                const std::unique_ptr<korvane::geom::element> element = it.get();
                print_element(dynamic_cast<const korvane::geom::triangulation_element&>(*element));
            } while (it.next());
        }
        if (it.had_error_processing_elements()) {
            std::cerr << "an element failed\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
