// A host of the installed parse library alone: opens the model given, with
// the schema plugins of the folder given, and prints its schema and its
// instance count. Exits with 1 when anything fails.
//
// Usage: korvane_parse_consumer <model file> <schema plugin folder>

#include <exception>
#include <iostream>

#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <model file> <schema plugin folder>\n";
        return 2;
    }
    try {
        korvane::plugin::set_search_paths({argv[2]});
        korvane::logger& log = korvane::logger::root();
        log.set_output(nullptr, &std::cerr);

        korvane::file model(argv[1], korvane::filetype::guess, true, log);
        if (!model.good()) {
            std::cerr << "the model did not open: status " << model.good().value() << "\n";
            return 1;
        }
        int instances = 0;
        for (auto it = model.begin(); it != model.end(); ++it) ++instances;
        std::cout << "schema " << model.schema().name() << "\n"
                  << "instances " << instances << "\n";
    } catch (const std::exception& e) {
        std::cerr << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
