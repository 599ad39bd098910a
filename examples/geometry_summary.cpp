// Converts the geometry of an ISO 10303-21 model and prints, per element
// (one representation of one product), its product's GlobalId and entity
// type, its representation id, the vertex and triangle counts of its
// triangulation and its volume.
//
// Usage: korvane_geometry_summary <model file> <mapping> <kernel>
//                                 [<plugin folder> ...]
//
// <mapping> names the mapping plugin to convert with
// (korvane_geometry_mapping_<mapping in lower case>.so, which serves the
// schema of that name); it must serve the model's schema. <kernel> is the
// name of a geometry kernel, whose plugin is loaded by that name. Schema,
// mapping and kernel plugins are looked for in the folders given, or else
// beside the libraries. Lengths and volumes are in metres, as the mapping
// gives them. Diagnostics go to stderr; the exit status is 1 when the model
// does not open or a conversion fails.

#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/conversion/iterator.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/geometry/settings.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"

namespace {

// One line per element: GlobalId, type, representation id, counts, volume.
void print_element(korvane::geom::iterator& it) {
    const std::unique_ptr<korvane::geom::element> element = it.get();
    const auto& mesh = dynamic_cast<const korvane::geom::triangulation_element&>(*element);
    double volume = 0;
    it.get_native()->geometry->calculate_volume(volume);
    std::cout << element->guid << " " << element->type << " " << mesh.geometry->id() << " "
              << mesh.geometry->verts().size() / 3 << " " << mesh.geometry->faces().size() / 3
              << " " << volume << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: " << argv[0]
                  << " <model file> <mapping> <kernel> [<plugin folder> ...]\n";
        return 2;
    }
    const std::string mapping = argv[2];
    const std::string kernel = argv[3];
    const std::vector<std::string> plugin_folders(argv + 4, argv + argc);
    if (!plugin_folders.empty()) korvane::plugin::set_search_paths(plugin_folders);

    korvane::logger& log = korvane::logger::root();
    log.set_output(nullptr, &std::cerr);

    try {
        korvane::file model(argv[1], korvane::filetype::guess, true, log);
        if (!model.good()) {
            std::cerr << "error: " << argv[1] << " did not open ("
                      << korvane::to_string(model.good()) << ")\n";
            return 1;
        }
        auto& mappings = korvane::geom::impl::mapping_registry_instance();
        if (!korvane::geom::impl::load_mapping_plugin(mappings, mapping)) {
            std::cerr << "error: no mapping plugin named " << mapping << "\n";
            return 1;
        }
        const std::string schema = model.schema().name();
        if (!mappings.has(schema)) {
            std::cerr << "error: the mapping " << mapping << " does not serve the schema " << schema
                      << " of the model\n";
            return 1;
        }

        const korvane::geom::settings settings;
        korvane::geom::iterator it(korvane::geom::kernels::construct(&model, kernel, settings, log),
                                   settings, &model, 1, log);
        std::cout << "schema: " << schema << "\n"
                  << "length unit: " << it.unit_name() << " (" << it.unit_magnitude() << " m)\n"
                  << "elements (GlobalId, type, representation, vertices, triangles, volume in "
                     "m3):\n";
        std::cout << std::setprecision(9);
        if (it.initialize()) {
            do {
                print_element(it);
            } while (it.next());
        }
        return it.had_error_processing_elements() ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
