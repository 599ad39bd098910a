#pragma once

// What the host receives for one product and one of its representations:
// the product's identity, its placement with the settings it was made with,
// the product instance, optionally the chain of its parent elements, and the
// converted geometry in one of three forms (native shapes, a serialisation
// or a mesh).

#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/parse/instance.h"

namespace korvane::geom {

// The placement of an element with the settings it was made with.
//
// `matrix` is the placement as given (shared with whoever gave it; null
// stands for none). `unit_converted_matrix` is a copy of it whose
// translation is divided by `unit-scale`, made only when the settings ask to
// convert back to model units with a scale other than 1 (a NaN scale counts
// as other); null otherwise.
//
// A plain value: copies share the two matrices. Read-only after
// construction, so it may be read from several threads.
struct KORVANE_GEOMETRY_API transformation {
    geom::settings settings;
    std::shared_ptr<taxonomy::matrix4> matrix;
    std::shared_ptr<taxonomy::matrix4> unit_converted_matrix;

    transformation(const geom::settings& settings_value,
                   const std::shared_ptr<taxonomy::matrix4>& placement);
};

// The common part of every element. The members are public and read directly
// by the iterator, spatial trees and serializers.
//
// `unique_id` identifies the element across a conversion: "project" for an
// element of type exactly "IfcProject", else "product-" followed by the
// 36-character UUID text of the GlobalId; a GlobalId that does not decode
// gives "product-product" and the error GEO039 on the root logger. A
// non-empty context adds "-" and the context lower-cased with every blank
// made "-" ("Model View" gives "-model-view").
//
// Ownership: elements are handed out as unique pointers and owned by the
// host. `parents` points into `parents_storage`, which owns the parent
// elements; both are empty after construction and filled by the iterator
// when the settings ask for the element hierarchy. The geometry of the
// derived classes is shared: several elements may point to one geometry.
// Thread safety: built on one thread, then only read; reading from several
// threads is safe.
class KORVANE_GEOMETRY_API element {
  public:
    // The id of the product instance.
    int id;
    // The id of the parent instance the mapping found, -1 when none.
    int parent_id;
    // The product's Name.
    std::string name;
    // The product's entity type name.
    std::string type;
    // The product's GlobalId text.
    std::string guid;
    // The representation identifier or context type.
    std::string context;
    std::string unique_id;
    geom::transformation transformation;
    express::entity product;
    // Outermost ancestor first.
    std::vector<const element*> parents;
    std::vector<std::shared_ptr<element>> parents_storage;

    // Never throws of its own: an undecodable GlobalId is logged, not raised.
    element(const geom::settings& settings_value, int id, int parent_id, const std::string& name,
            const std::string& type, const std::string& guid, const std::string& context,
            const std::shared_ptr<taxonomy::matrix4>& placement, const express::entity& product);
    // Shares the placement matrices and the parents' owners.
    element(const element&) = default;
    element& operator=(const element&) = default;
    virtual ~element();
};

// An element with the kernel's shapes, made by the converter. The geometry is
// set after construction.
class KORVANE_GEOMETRY_API native_element : public element {
  public:
    std::shared_ptr<native> geometry;

    native_element(const geom::settings& settings_value, int id, int parent_id,
                   const std::string& name, const std::string& type, const std::string& guid,
                   const std::string& context, const std::shared_ptr<taxonomy::matrix4>& placement,
                   const express::entity& product);
    explicit native_element(const element& source);
    native_element(const native_element&) = default;
    native_element& operator=(const native_element&) = default;
    ~native_element() override;
};

// An element with the serialised shapes, made by the iterator from a native
// element. The geometry is set after construction.
class KORVANE_GEOMETRY_API serialized_element : public element {
  public:
    std::shared_ptr<serialization> geometry;

    serialized_element(const geom::settings& settings_value, int id, int parent_id,
                       const std::string& name, const std::string& type, const std::string& guid,
                       const std::string& context,
                       const std::shared_ptr<taxonomy::matrix4>& placement,
                       const express::entity& product);
    explicit serialized_element(const element& source);
    serialized_element(const serialized_element&) = default;
    serialized_element& operator=(const serialized_element&) = default;
    ~serialized_element() override;
};

// An element with the mesh, made by the iterator from a native element.
class KORVANE_GEOMETRY_API triangulation_element : public element {
  public:
    std::shared_ptr<triangulation> geometry;

    // The element part of `source` with `mesh` as geometry. A mesh that was
    // re-centred (a non-zero rebase offset) gets a new placement that puts
    // it back where it was: the source placement with its translation
    // increased by the offset (scaled back to kernel units by the mesh's
    // `unit-scale` when it converts back units) turned by the placement's
    // rotation. Otherwise, and for a null mesh, the element shares the
    // source's placement.
    triangulation_element(const native_element& source, std::shared_ptr<triangulation> mesh);
    triangulation_element(const triangulation_element&) = default;
    triangulation_element& operator=(const triangulation_element&) = default;
    ~triangulation_element() override;
};

}  // namespace korvane::geom
