/*
 * Turns differences between two parsed documents, and faults in one document's references, into
 * text lines, capped in number. compare_documents compares schema names and written headers, then
 * merges both documents' instances by ascending id and compares each matched pair of records slot
 * by slot by tag; typed values held in handles, records with id 0, are compared recursively under
 * a longer path. check_references follows every handle in every slot and reports targets that
 * expired, belong to another document or differ from what the document lists under their id. Both
 * collect into a report that stops at the limit, and their loops stop once it is full.
 */
#include "tests/support/document_comparison.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/spf_header.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::test {

namespace {

using instance_list = std::vector<std::pair<unsigned, express::base>>;

// The entity instances of a document in ascending id order.
instance_list instances_by_id(const file& document) {
    // Copies the iterator's pairs, then sorts by id so that compare_instances can merge two
    // documents whatever order they iterate in.
    instance_list result;
    for (auto it = document.begin(); it != document.end(); ++it) result.push_back(*it);
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

std::string schema_name(const file& document) {
    try {
        return document.schema().name();
    } catch (const std::exception&) {
        return "<none>";
    }
}

std::string header_text(const file& document) {
    // A header that cannot be written becomes text holding the error, so the same failure on both
    // sides compares equal and a different one shows in the report.
    try {
        std::ostringstream text;
        document.header().write(text);
        return text.str();
    } catch (const std::exception& e) {
        return std::string("<header not written: ") + e.what() + ">";
    }
}

// Equal bits, or two NaNs of the same sign: a real read back is the same
// real, -0 and +0 included.
bool same_real(double a, double b) {
    // Plain == would call -0 and +0 equal and NaN unequal to itself; the bits separate 0.0 from
    // -0.0 by the sign bit, while NaNs match on sign alone, whatever their payload.
    if (std::isnan(a) && std::isnan(b)) return std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_reals(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_real);
}

bool same_logical(const boost::logic::tribool& a, const boost::logic::tribool& b) {
    // The tribool == yields indeterminate when either side is unknown, so unknown is handled
    // first: both unknown match, one unknown never does.
    if (boost::logic::indeterminate(a) || boost::logic::indeterminate(b)) {
        return boost::logic::indeterminate(a) && boost::logic::indeterminate(b);
    }
    return static_cast<bool>(a) == static_cast<bool>(b);
}

std::string real_text(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // which fits in 64 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string bits_text(const boost::dynamic_bitset<>& bits) {
    std::string text;
    // boost::to_string puts the highest bit first and bit 0 last.
    boost::to_string(bits, text);
    return "\"" + text + "\"";
}

std::string handle_text(const express::base& handle) {
    const auto record = handle.data_weak().lock();
    if (!record) return "<expired>";
    // A nonzero id marks an entity instance, shown as #id; id 0 marks a typed value, shown by its
    // upper-case type name.
    if (record->id() != 0) return "#" + std::to_string(record->id());
    return record->declaration().name_uc() + "(...)";
}

// A short text of one slot for messages: its tag, and its value when it is
// not a list.
std::string slot_text(const attribute_array& array, std::size_t i) {
    const unsigned tag = array.tag(i);
    const std::string prefix = "tag " + std::to_string(tag);
    // Each case reads the slot with the type same_slot uses for that tag; tags with no case here,
    // tag 4 and every list tag among them, show the tag number alone.
    switch (tag) {
        case 2:
            return prefix + " " + std::to_string(array.ref<std::int64_t>(i));
        case 3:
            return prefix + (array.ref<bool>(i) ? " .T." : " .F.");
        case 5:
            return prefix + " " + real_text(array.ref<double>(i));
        case 6:
            return prefix + " '" + array.ref<std::string>(i) + "'";
        case 7:
            return prefix + " " + bits_text(array.ref<boost::dynamic_bitset<>>(i));
        case 8:
            return prefix + " ." + array.ref<enumeration_reference>(i).value() + ".";
        case 9:
            return prefix + " " + handle_text(array.ref<express::base>(i));
        default:
            return prefix;
    }
}

// Collects text lines up to a limit.
class report {
  public:
    explicit report(std::size_t limit) : limit_(limit) {}

    // Once limit lines are held, add drops further lines, and the comparison loops check full() to
    // stop early.
    bool full() const { return lines_.size() >= limit_; }
    std::size_t size() const { return lines_.size(); }
    void add(const std::string& line) {
        if (!full()) lines_.push_back(line);
    }
    // Each run takes the lines once, at its end.
    std::vector<std::string> take() { return std::move(lines_); }

  private:
    std::size_t limit_;
    std::vector<std::string> lines_;
};

class document_comparison {
  public:
    explicit document_comparison(std::size_t limit) : report_(limit) {}

    // Differences are reported in this order: schema name, header, then instances; each line puts
    // the expected side first and the actual side after a slash.
    std::vector<std::string> run(const file& expected, const file& actual) {
        if (schema_name(expected) != schema_name(actual)) {
            report_.add("schema: " + schema_name(expected) + " / " + schema_name(actual));
        }
        if (header_text(expected) != header_text(actual)) {
            report_.add("header:\n" + header_text(expected) + "/\n" + header_text(actual));
        }
        compare_instances(instances_by_id(expected), instances_by_id(actual));
        return report_.take();
    }

  private:
    void compare_instances(const instance_list& expected, const instance_list& actual) {
        // A count difference is reported and the walk still goes on, so each unmatched id also
        // gets its own line.
        if (expected.size() != actual.size()) {
            report_.add("instance count: " + std::to_string(expected.size()) + " / " +
                        std::to_string(actual.size()));
        }
        auto a = expected.begin();
        auto b = actual.begin();
        // A merge of the two id-sorted lists: ids {1, 2, 4} against {1, 3, 4} compare #1, report
        // #2 missing from the second and #3 missing from the first, then compare #4.
        while ((a != expected.end() || b != actual.end()) && !report_.full()) {
            if (b == actual.end() || (a != expected.end() && a->first < b->first)) {
                report_.add("#" + std::to_string(a->first) + ": missing from the second");
                ++a;
            } else if (a == expected.end() || b->first < a->first) {
                report_.add("#" + std::to_string(b->first) + ": missing from the first");
                ++b;
            } else {
                compare_records("#" + std::to_string(a->first), a->second, b->second);
                ++a;
                ++b;
            }
        }
    }

    void compare_records(const std::string& where, const express::base& a, const express::base& b) {
        const auto ra = a.data_weak().lock();
        const auto rb = b.data_weak().lock();
        if (!ra || !rb) {
            report_.add(where + ": expired handle");
            return;
        }
        // Records of different upper-case type names are not compared further; ensure_loaded is
        // called on both before attributes() is read, which can still be null and is then
        // reported.
        if (ra->declaration().name_uc() != rb->declaration().name_uc()) {
            report_.add(where + ": type " + ra->declaration().name_uc() + " / " +
                        rb->declaration().name_uc());
            return;
        }
        ra->ensure_loaded();
        rb->ensure_loaded();
        const attribute_array* va = ra->attributes();
        const attribute_array* vb = rb->attributes();
        if (va == nullptr || vb == nullptr) {
            report_.add(where + ": no attribute values in memory");
            return;
        }
        // Different attribute counts end the record's comparison, as slot i would not mean the
        // same attribute on both sides.
        if (va->size() != vb->size()) {
            report_.add(where + ": " + std::to_string(va->size()) + " / " +
                        std::to_string(vb->size()) + " attributes");
            return;
        }
        for (std::size_t i = 0; i < va->size() && !report_.full(); ++i) {
            const std::string slot = where + " attribute " + std::to_string(i);
            // Tags are compared first because same_slot switches on a's tag alone and reads b's
            // slot with the same type.
            if (va->tag(i) != vb->tag(i) || !same_slot(slot, *va, *vb, i)) {
                report_.add(slot + ": " + slot_text(*va, i) + " / " + slot_text(*vb, i));
            }
        }
    }

    // Whether two handles stand for the same instance: entity instances by
    // id, typed values by type and values (their differences reported under
    // `where`).
    bool same_handle(const std::string& where, const express::base& a, const express::base& b) {
        const auto ra = a.data_weak().lock();
        const auto rb = b.data_weak().lock();
        // An expired side, differing ids, or differing type names of two entity instances make the
        // handles unequal without a line; instances themselves are compared by the walk over ids,
        // not here.
        if (!ra || !rb) return false;
        if (ra->id() != rb->id()) return false;
        if (ra->id() != 0) return ra->declaration().name_uc() == rb->declaration().name_uc();
        // Both are typed values: their records are compared in full and differences go to the
        // report under the longer path, so this returns true and tracked_same_handle turns any
        // added line into false.
        compare_records(where + " " + ra->declaration().name_uc(), a, b);
        return true;
    }

    bool same_handles(const std::string& where, const std::vector<express::base>& a,
                      const std::vector<express::base>& b) {
        // Lists of different lengths are unequal with no line of their own; the caller's slot line
        // reports them.
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!same_handle(where + "[" + std::to_string(k) + "]", a[k], b[k])) return false;
        }
        return true;
    }

    // Slots of equal tags.
    bool same_slot(const std::string& where, const attribute_array& a, const attribute_array& b,
                   std::size_t i) {
        // Tags 0, 1, 10 and 16 carry no value read here, so equal tags suffice for them.
        switch (a.tag(i)) {
            case 0:
            case 1:
            case 10:
            case 16:
                return true;
            case 2:
                return a.ref<std::int64_t>(i) == b.ref<std::int64_t>(i);
            case 3:
                return a.ref<bool>(i) == b.ref<bool>(i);
            case 4:
                return same_logical(a.ref<boost::logic::tribool>(i),
                                    b.ref<boost::logic::tribool>(i));
            case 5:
                return same_real(a.ref<double>(i), b.ref<double>(i));
            case 6:
                return a.ref<std::string>(i) == b.ref<std::string>(i);
            case 7:
                return a.ref<boost::dynamic_bitset<>>(i) == b.ref<boost::dynamic_bitset<>>(i);
            case 8:
                // An enumeration value matches only with the same item text and the same
                // enumeration name.
                return std::string(a.ref<enumeration_reference>(i).value()) ==
                           b.ref<enumeration_reference>(i).value() &&
                       a.ref<enumeration_reference>(i).enumeration()->name_uc() ==
                           b.ref<enumeration_reference>(i).enumeration()->name_uc();
            case 9:
                return tracked_same_handle(where, a.ref<express::base>(i), b.ref<express::base>(i));
            case 11:
                return a.ref<std::vector<std::int64_t>>(i) == b.ref<std::vector<std::int64_t>>(i);
            case 12:
                return same_reals(a.ref<std::vector<double>>(i), b.ref<std::vector<double>>(i));
            case 13:
                return a.ref<std::vector<std::string>>(i) == b.ref<std::vector<std::string>>(i);
            case 14:
                return a.ref<std::vector<boost::dynamic_bitset<>>>(i) ==
                       b.ref<std::vector<boost::dynamic_bitset<>>>(i);
            case 15:
                return tracked_same_handles(where, a.ref<std::vector<express::base>>(i),
                                            b.ref<std::vector<express::base>>(i));
            case 17:
                return a.ref<std::vector<std::vector<std::int64_t>>>(i) ==
                       b.ref<std::vector<std::vector<std::int64_t>>>(i);
            case 18: {
                const auto& la = a.ref<std::vector<std::vector<double>>>(i);
                const auto& lb = b.ref<std::vector<std::vector<double>>>(i);
                // Nested lists of reals match row by row with same_reals, so -0 and NaN follow
                // same_real.
                return la.size() == lb.size() &&
                       std::equal(la.begin(), la.end(), lb.begin(), same_reals);
            }
            case 19: {
                const auto& la = a.ref<std::vector<std::vector<express::base>>>(i);
                const auto& lb = b.ref<std::vector<std::vector<express::base>>>(i);
                if (la.size() != lb.size()) return false;
                for (std::size_t k = 0; k < la.size(); ++k) {
                    // Each inner list gets its index in the path, so a typed value's difference
                    // points at the row holding it.
                    if (!tracked_same_handles(where + "[" + std::to_string(k) + "]", la[k],
                                              lb[k])) {
                        return false;
                    }
                }
                return true;
            }
            default:
                // References never resolved: a load that left them is
                // reported by check_references, and never equal here.
                return false;
        }
    }

    // The handle comparisons report the differences inside typed values
    // themselves; a comparison that added lines found a difference.
    bool tracked_same_handle(const std::string& where, const express::base& a,
                             const express::base& b) {
        // With 3 lines before and a nested typed value adding one, size is 4 and the result false,
        // so the caller adds the slot's own line after the nested one.
        const std::size_t before = report_.size();
        return same_handle(where, a, b) && report_.size() == before;
    }
    bool tracked_same_handles(const std::string& where, const std::vector<express::base>& a,
                              const std::vector<express::base>& b) {
        const std::size_t before = report_.size();
        return same_handles(where, a, b) && report_.size() == before;
    }

    report report_;
};

// Follows every reference of every instance of one document.
class reference_check {
  public:
    // Keeps a reference to the document, which must outlive this checker.
    reference_check(const file& document, std::size_t limit)
        : document_(document), report_(limit) {}

    std::vector<std::string> run() {
        // Instances in ascending id order, so the report lists faults by id.
        for (const auto& entry : instances_by_id(document_)) {
            if (report_.full()) break;
            check_record("#" + std::to_string(entry.first), entry.second);
        }
        return report_.take();
    }

  private:
    void check_record(const std::string& where, const express::base& handle) {
        const auto record = handle.data_weak().lock();
        if (!record) {
            report_.add(where + ": expired handle");
            return;
        }
        // A record of another document is reported, but its slots are still checked.
        if (record->file() != &document_) report_.add(where + ": belongs to another document");
        record->ensure_loaded();
        const attribute_array* values = record->attributes();
        if (values == nullptr) {
            report_.add(where + ": no attribute values in memory");
            return;
        }
        for (std::size_t i = 0; i < values->size() && !report_.full(); ++i) {
            check_slot(where + " attribute " + std::to_string(i), *values, i);
        }
    }

    void check_slot(const std::string& where, const attribute_array& values, std::size_t i) {
        // Tags 9, 15 and 19 hold a handle, a list of handles and a list of such lists; tags 20 to
        // 22 are reported as references left unresolved, and all other tags hold no handle to
        // follow.
        switch (values.tag(i)) {
            case 9:
                check_target(where, values.ref<express::base>(i));
                break;
            case 15:
                check_targets(where, values.ref<std::vector<express::base>>(i));
                break;
            case 19: {
                const auto& lists = values.ref<std::vector<std::vector<express::base>>>(i);
                for (std::size_t k = 0; k < lists.size(); ++k) {
                    check_targets(where + "[" + std::to_string(k) + "]", lists[k]);
                }
                break;
            }
            case 20:
            case 21:
            case 22:
                report_.add(where + ": reference left unresolved (tag " +
                            std::to_string(values.tag(i)) + ")");
                break;
            default:
                break;
        }
    }

    void check_targets(const std::string& where, const std::vector<express::base>& targets) {
        for (std::size_t k = 0; k < targets.size(); ++k) {
            check_target(where + "[" + std::to_string(k) + "]", targets[k]);
        }
    }

    // An entity instance must be the document's own instance of that id; a
    // typed value is checked inside.
    void check_target(const std::string& where, const express::base& target) {
        const auto record = target.data_weak().lock();
        if (!record) {
            report_.add(where + ": refers to an expired instance");
            return;
        }
        // A record with id 0 is a typed value: it is walked with check_record, which also checks
        // its document and follows the handles it holds.
        if (record->id() == 0) {
            check_record(where + " " + record->declaration().name_uc(), target);
            return;
        }
        if (record->file() != &document_) {
            report_.add(where + ": refers to #" + std::to_string(record->id()) +
                        " of another document");
            return;
        }
        try {
            // The document's handle for that id must equal the target; any exception from
            // instance_by_id is reported with its text, and the walk goes on.
            if (document_.instance_by_id(static_cast<int>(record->id())) != target) {
                report_.add(where + ": refers to a record #" + std::to_string(record->id()) +
                            " that the document does not list under its id");
            }
        } catch (const std::exception& e) {
            report_.add(where + ": " + e.what());
        }
    }

    const file& document_;
    report report_;
};

}  // namespace

std::vector<std::string> compare_documents(const file& expected, const file& actual,
                                           std::size_t limit) {
    // Each call builds fresh state, so limit caps the lines of this call alone.
    return document_comparison(limit).run(expected, actual);
}

std::vector<std::string> check_references(const file& document, std::size_t limit) {
    // A fresh checker per call, with its own limit.
    return reference_check(document, limit).run();
}

}  // namespace korvane::test
