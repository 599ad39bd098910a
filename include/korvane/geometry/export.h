#pragma once

// Marks the exported interface of libkorvane_geometry; everything else is
// hidden.
#define KORVANE_GEOMETRY_API __attribute__((visibility("default")))
