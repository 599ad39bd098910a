#pragma once

// Checks of whole documents, for tests that load the same model in several
// ways (whole file, pages, memory block, written and read again): the
// differences between two documents, and the references of one document
// that did not end in a live instance of its own.
//
// Both work on the attribute arrays held in memory (a lazily indexed
// instance is parsed when it is reached); they report problems
// as text lines ("#12 attribute 3: ...") and stop after `limit` lines, so a
// failing test shows where models part without printing a whole model.

#include <cstddef>
#include <string>
#include <vector>

namespace korvane {
class file;
}

namespace korvane::test {

// Empty when the two documents hold the same entity instances: the same
// ids, each with the same entity type and the same values. References are
// compared by the id they lead to; typed values written inside a list (an
// instance of a defined type without id) by their type and value. Reals are
// compared bit for bit, strings byte for byte. The schemas are compared by
// name, and so are the header sections (their values in exchange form).
std::vector<std::string> compare_documents(const file& expected, const file& actual,
                                           std::size_t limit = 20);

// Empty when every reference held by an instance of `document` (alone, in a
// list or in a list of lists, typed values included) leads to a live
// instance of `document`, and no reference was left unresolved.
std::vector<std::string> check_references(const file& document, std::size_t limit = 20);

}  // namespace korvane::test
