#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "korvane/geometry/export.h"

// The exception classes of the geometry library. Mappings and kernels
// (plugins) throw and catch them across library boundaries, so each class is
// exported and keeps its key function out of line: one type identity for the
// whole process.

namespace korvane {

// A kernel that has no conversion for an item class. what() is
// "Not implemented.".
class KORVANE_GEOMETRY_API not_implemented_error : public std::exception {
  public:
    not_implemented_error() noexcept = default;
    not_implemented_error(const not_implemented_error&) noexcept = default;
    not_implemented_error(not_implemented_error&&) noexcept = default;
    not_implemented_error& operator=(const not_implemented_error&) noexcept = default;
    not_implemented_error& operator=(not_implemented_error&&) noexcept = default;
    ~not_implemented_error() override;

    const char* what() const noexcept override;
};

// Offered to mappings and kernels for input they do not support. what() is
// "Not supported.".
class KORVANE_GEOMETRY_API not_supported_error : public std::exception {
  public:
    not_supported_error() noexcept = default;
    not_supported_error(const not_supported_error&) noexcept = default;
    not_supported_error(not_supported_error&&) noexcept = default;
    not_supported_error& operator=(const not_supported_error&) noexcept = default;
    not_supported_error& operator=(not_supported_error&&) noexcept = default;
    ~not_supported_error() override;

    const char* what() const noexcept override;
};

namespace geom {

// A geometry failure with a message of the thrower's choosing.
class KORVANE_GEOMETRY_API geometry_exception : public std::runtime_error {
  public:
    explicit geometry_exception(const std::string& message);
    geometry_exception(const geometry_exception&) = default;
    geometry_exception& operator=(const geometry_exception&) = default;
    ~geometry_exception() override;
};

// An operation refused because its input has too many faces. what() is
// "Too many faces for operation".
class KORVANE_GEOMETRY_API too_many_faces_exception : public geometry_exception {
  public:
    too_many_faces_exception();
    too_many_faces_exception(const too_many_faces_exception&) = default;
    too_many_faces_exception& operator=(const too_many_faces_exception&) = default;
    ~too_many_faces_exception() override;
};

namespace taxonomy {

// An operation that the item's topology does not allow, such as reversing an
// item that has no direction. The default text is "Generic topology error".
class KORVANE_GEOMETRY_API topology_error : public std::runtime_error {
  public:
    topology_error();
    explicit topology_error(const char* message);
    topology_error(const topology_error&) = default;
    topology_error& operator=(const topology_error&) = default;
    ~topology_error() override;
};

}  // namespace taxonomy
}  // namespace geom
}  // namespace korvane
