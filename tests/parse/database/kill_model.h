#pragma once

// The model and the changes of the kill tests (test_database_kills.cpp),
// shared with the child process they start and kill (kill_child.cpp): both
// make the same model from its size alone, so that the test can tell what
// a reopened database must hold.
//
// The model is shaped like a building: a project, then groups of five
// points, four walls (a GlobalId, a name, one of the group's points, a
// height) and one relation aggregating the four walls under the project.
// Every reference names a smaller id, so copying the instances one by one
// in id order creates exactly one instance per call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"

namespace korvane::test::kills {

// The name both processes build the test schema under.
inline const char* const schema_name = "KORVANE_KILL_TEST_SCHEMA";

constexpr std::uint32_t group_size = 10;

// A 22-character GlobalId per number.
inline std::string guid_of(std::uint64_t n) {
    static const char alphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string text(22, '0');
    for (int i = 21; i >= 0 && n != 0; --i, n >>= 6)
        text[static_cast<std::size_t>(i)] = alphabet[n & 63];
    return text;
}

// The id of point `i` (0 to 4) and wall `i` (0 to 3) of group `g` (from 0),
// and of the group's relation.
inline std::uint32_t point_id(std::uint32_t g, std::uint32_t i) { return 2 + g * group_size + i; }
inline std::uint32_t wall_id(std::uint32_t g, std::uint32_t i) { return 7 + g * group_size + i; }
inline std::uint32_t relation_id(std::uint32_t g) { return 11 + g * group_size; }

// The model of `groups` groups (1 + 10 * groups instances), in memory.
inline std::unique_ptr<file> make_model(const schema_definition& schema, std::uint32_t groups) {
    auto doc = std::make_unique<file>(&schema, filetype::step_physical_file, "", logger::root());
    const declaration* point = schema.declaration_by_name("IfcCartesianPoint");
    const declaration* wall = schema.declaration_by_name("IfcWall");
    const declaration* relation = schema.declaration_by_name("IfcRelAggregates");
    express::base project = doc->create(schema.declaration_by_name("IfcProject"), 1);
    project.set_attribute_value(0, guid_of(1));
    project.set_attribute_value(1, std::string("Project"));
    for (std::uint32_t g = 0; g < groups; ++g) {
        std::vector<express::base> points;
        for (std::uint32_t i = 0; i < 5; ++i) {
            express::base p = doc->create(point, static_cast<int>(point_id(g, i)));
            const double x = point_id(g, i);
            p.set_attribute_value(0, std::vector<double>{x, x * 0.5, 3.0});
            points.push_back(p);
        }
        std::vector<express::base> walls;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t id = wall_id(g, i);
            express::base w = doc->create(wall, static_cast<int>(id));
            w.set_attribute_value(0, guid_of(id));
            w.set_attribute_value(1, "Wall " + std::to_string(id));
            w.set_attribute_value(2, points[i]);
            w.set_attribute_value(3, 2.5);
            walls.push_back(w);
        }
        express::base r = doc->create(relation, static_cast<int>(relation_id(g)));
        r.set_attribute_value(0, guid_of(relation_id(g)));
        r.set_attribute_value(2, project);
        r.set_attribute_value(3, walls);
    }
    return doc;
}

// The edits, in order: each wall, in id order, gets a new name and the next
// point of its group.
inline std::vector<std::uint32_t> edited_walls(std::uint32_t groups) {
    std::vector<std::uint32_t> walls;
    for (std::uint32_t g = 0; g < groups; ++g) {
        for (std::uint32_t i = 0; i < 4; ++i) walls.push_back(wall_id(g, i));
    }
    return walls;
}
inline std::string edited_name(std::uint32_t wall) { return "Edited " + std::to_string(wall); }

inline void edit_wall(file& doc, std::uint32_t wall) {
    express::base w = doc.instance_by_id(static_cast<int>(wall));
    w.set_attribute_value(1, edited_name(wall));
    const express::base point = w.get_attribute_value(2);
    w.set_attribute_value(2, doc.instance_by_id(static_cast<int>(point.id() + 1)));
}

// The removals, in order: per group its first wall, the point of its second
// wall (which that wall then loses) and its third wall.
inline std::vector<std::uint32_t> removed_ids(std::uint32_t groups) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t g = 0; g < groups; ++g) {
        ids.push_back(wall_id(g, 0));
        ids.push_back(point_id(g, 1));
        ids.push_back(wall_id(g, 2));
    }
    return ids;
}

}  // namespace korvane::test::kills
