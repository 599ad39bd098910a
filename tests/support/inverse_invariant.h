#pragma once

// The invariant of a document's inverse index, checked through the public
// interface only, so that one check serves every storage (memory, database,
// reopened database) and every way of opening (whole file, pages, stream,
// memory block, lazy loading).
//
// The invariant: for every id from 1 to the largest id plus one (beyond
// 1,048,576 ids: for every id present or referred to, and the largest plus
// one), the
// (referrer, attribute position) pairs that instances_by_reference and
// get_inverse_indices_by_id give together are, as a multiset, exactly the
// references that the entity instances hold in their own attribute values
// (alone, in a list or in a list of lists) to entity instances the document
// holds under their ids. A reference inside a typed value, to an instance of
// a defined type, or to anything else is none. The other inverse queries
// must agree: get_inverse without type and attribute, and
// all_referencing_instances, list the same referrers in the same order;
// get_inverse with an attribute position, or with the entity type of a
// referrer, lists the references that pass that filter; get_total_inverses
// counts the distinct referrers (where the storage counts them).
//
// An instance whose values cannot be read (a lazily opened instance whose
// text is malformed) is left out of both sides. An expired handle held in an
// attribute (what a removal should have rewritten) is reported too.
//
// Problems are reported as text lines ("#12: ...") and the check stops
// after `limit` lines. Reading every instance materialises a lazily opened
// document; the check changes nothing else.

#include <cstddef>
#include <string>
#include <vector>

namespace korvane {
class file;
}

namespace korvane::test {

struct inverse_check_options {
    // Whether get_total_inverses counts the referrers: in memory it does, a
    // database document answers 0.
    bool counts_totals = true;
    std::size_t limit = 20;
};

// Empty when the invariant holds.
std::vector<std::string> check_inverse_invariant(const file& document,
                                                 const inverse_check_options& options = {});

}  // namespace korvane::test
