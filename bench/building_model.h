#pragma once

// A model shaped like a building, made instance by instance through a
// document (in memory or in a database) against the test schema: per group
// of ten, five points with three coordinates, four walls (a GlobalId, a
// name, a reference to one of the points, a height) and one relation that
// aggregates the four walls under the one project.

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema.h"

namespace korvane::bench {

// A unique 22-character GlobalId-like text per number.
inline std::string guid_of(std::uint64_t n) {
    static const char alphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string text(22, '0');
    for (int i = 21; i >= 0 && n != 0; --i, n >>= 6)
        text[static_cast<std::size_t>(i)] = alphabet[n & 63];
    return text;
}

// Fills `doc` (of a schema built by build_test_schema) with at least
// `count` instances; returns how many were made.
inline std::uint64_t fill_building(korvane::file& doc, const korvane::schema_definition& schema,
                                   std::uint64_t count) {
    const korvane::declaration* point = schema.declaration_by_name("IfcCartesianPoint");
    const korvane::declaration* wall = schema.declaration_by_name("IfcWall");
    const korvane::declaration* relation = schema.declaration_by_name("IfcRelAggregates");
    const korvane::declaration* project = schema.declaration_by_name("IfcProject");
    std::uint64_t made = 0;
    express::base root = doc.create(project);
    root.set_attribute_value(0, guid_of(++made));
    root.set_attribute_value(1, std::string("Project"));
    while (made < count) {
        std::vector<express::base> points;
        for (int i = 0; i < 5; ++i) {
            express::base p = doc.create(point);
            const double x = static_cast<double>(made);
            p.set_attribute_value(0, std::vector<double>{x, x * 0.5, 3.0});
            points.push_back(p);
            ++made;
        }
        std::vector<express::base> walls;
        for (int i = 0; i < 4; ++i) {
            express::base w = doc.create(wall);
            w.set_attribute_value(0, guid_of(made));
            w.set_attribute_value(1, std::string("Wall ") + std::to_string(made));
            w.set_attribute_value(2, points[static_cast<std::size_t>(i)]);
            w.set_attribute_value(3, 2.5);
            walls.push_back(w);
            ++made;
        }
        express::base r = doc.create(relation);
        r.set_attribute_value(0, guid_of(made));
        r.set_attribute_value(2, root);
        r.set_attribute_value(3, walls);
        ++made;
    }
    return made;
}

}  // namespace korvane::bench
