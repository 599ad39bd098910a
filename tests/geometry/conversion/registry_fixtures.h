#pragma once

// What the registry tests share: documents to construct mappings for, and a
// mapping made in the test that records what the registry does with it.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

// The model of the geometry test schema (TEST_GEOMETRY_SCHEMA): a small
// building whose instances the test mapping plugin maps.
inline std::string building_model_path() {
    return std::string(KORVANE_TEST_DATA_DIR) + "/geometry/building.ifc";
}

// A new, empty in-memory document of the test schema built in-process under
// `name` (a schema no mapping plugin serves, unless a test makes one). The
// document goes before the schema it refers to.
struct schema_document {
    explicit schema_document(const std::string& name)
        : schema(build_test_schema(name)),
          document(std::make_unique<korvane::file>(schema.get())) {}

    std::unique_ptr<schema_definition> schema;
    std::unique_ptr<korvane::file> document;
};

// A mapping that maps nothing and records its life: how often its
// initialize_settings ran and whether it was destroyed. `on_initialize`
// runs inside initialize_settings (to throw, or change the settings).
class recording_mapping : public geom::abstract_mapping {
  public:
    struct record {
        korvane::file* document = nullptr;
        int made = 0;
        int initialized = 0;
        int destroyed = 0;
    };

    recording_mapping(korvane::file* document, const geom::settings& settings_value,
                      korvane::logger& log, std::shared_ptr<record> life,
                      std::function<void(recording_mapping&)> on_initialize = {})
        : abstract_mapping(settings_value, log),
          life_(std::move(life)),
          on_initialize_(std::move(on_initialize)) {
        life_->document = document;
        ++life_->made;
    }
    ~recording_mapping() override { ++life_->destroyed; }

    void initialize_settings() override {
        ++life_->initialized;
        if (on_initialize_) on_initialize_(*this);
    }

    std::shared_ptr<geom::taxonomy::item> map_instance(const express::base&) override {
        return nullptr;
    }
    void get_representation_tasks(const std::vector<geom::instance_filter>&,
                                  std::vector<geom::geometry_conversion_task>&) override {}
    express::base find_parent(const express::base&, bool) override { return {}; }
    void uncalled_operation() override {}
    std::vector<express::base> find_openings(const express::base&) override { return {}; }
    bool find_layerset(const express::base&, geom::layerset_information&, int&) override {
        return false;
    }
    bool find_folded_layerset_elements(
        const express::base&, std::vector<std::pair<express::base, express::base>>&) override {
        return false;
    }
    express::base find_material_fallback(const express::base&) override { return {}; }
    express::base find_material(const express::base&) override { return {}; }
    double unit_magnitude() override { return 1.0; }
    const std::string& unit_name() override { return unit_name_; }
    express::base find_representation(const express::base&) override { return {}; }

    // A factory of such mappings, all recording into `life`.
    static std::function<geom::abstract_mapping*(korvane::file*, const geom::settings&,
                                                 korvane::logger&)>
    factory(std::shared_ptr<record> life,
            std::function<void(recording_mapping&)> on_initialize = {}) {
        return [life, on_initialize](korvane::file* document, const geom::settings& s,
                                     korvane::logger& log) -> geom::abstract_mapping* {
            return new recording_mapping(document, s, log, life, on_initialize);
        };
    }

  private:
    std::shared_ptr<record> life_;
    std::function<void(recording_mapping&)> on_initialize_;
    std::string unit_name_ = "METRE";
};

}  // namespace korvane::test
