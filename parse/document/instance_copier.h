#pragma once

// Copying an instance of another document, with everything it refers to,
// into a document (file::add_entity).
//
// The closure is walked depth first with an explicit stack, so neither deep
// chains nor cycles of references recurse: an instance's copy is created
// once all its targets are created or on the stack (post-order: targets get
// their ids before the instances that refer to them), and is filed in the
// document's copy map at once. Only then are the values set, copy by copy
// in creation order: first every value that is not a reference, then the
// references, mapped through the copy map (so references inside a cycle
// find their copies), and the length measures rescaled.
//
// A copy that fails leaves the document as it was: the copies made so far
// are removed again (with their copy-map entries) before the exception
// leaves.
//
// Ownership: the copier refers to the document and lives for one add_entity
// call. Thread-safety: as the document's.

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/parse/instance.h"

namespace korvane {
class declaration;
class file;
}  // namespace korvane

namespace korvane::impl {

struct file_state;

class instance_copier {
  public:
    explicit instance_copier(korvane::file& document);

    // The copy of `root` (of another document, same schema, not copied
    // before), created with `id` (-1: a new one).
    express::base copy(const express::base& root, int id);

  private:
    // One instance on the walk: its direct targets and the next to visit.
    struct frame {
        express::base source;
        std::vector<express::base> targets;
        std::size_t next = 0;
        // Set when visiting a target failed: the rest are not visited.
        bool stopped = false;
    };

    // Creates the copies of `root` and of every target not copied yet,
    // post-order; returns the copy of `root`.
    express::base create_closure(const express::base& root, int id);
    frame open_frame(const express::base& source);
    // Visits the next target of the top frame: pushes a frame for it when
    // it still needs a copy.
    void visit_next_target(std::vector<frame>& stack);
    express::base create_copy(const express::base& source, int id);
    // Removes every copy this call made, last made first.
    void discard_created() noexcept;

    // The copy a source reference maps to; korvane::exception "Unable to map
    // instance to file" when there is none.
    express::base map(const express::base& source) const;
    std::vector<express::base> map(const std::vector<express::base>& sources) const;

    // The values of `source` set on `copy`: the first pass (everything but
    // references), the second (references, rescaled length measures).
    void copy_plain_values(const express::base& source, express::base& copy);
    void copy_references(const express::base& source, express::base& copy);
    // Logs which attribute of `source` the setter refused, when `value`
    // times `factor` is not finite.
    void refused(const express::base& source, std::size_t index, const attribute_value& value,
                 double factor) const noexcept;
    // Whether an attribute declared with `type` holds a length measure.
    bool is_length_measure(const declaration* type) const;
    // The factor from the source's length unit to the document's.
    double length_factor(const express::base& source);

    korvane::file& document_;
    file_state& state_;
    // Sources whose frames are on the stack: a cycle back to one of them is
    // not entered again.
    std::unordered_set<unsigned> open_identities_;
    // Copies created by this call, with their sources, in creation order.
    std::vector<std::pair<express::base, express::base>> created_;
    // The schema's IfcLengthMeasure, null when the schema has none.
    const declaration* length_measure_ = nullptr;
    std::optional<double> factor_;
};

}  // namespace korvane::impl
