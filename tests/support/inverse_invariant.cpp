/*
 * Checks a document's inverse index against the references its entity instances actually hold. The
 * checker first walks every instance once. It reads each attribute value and gathers, per
 * referenced id, the multiset of (referrer, position) pairs that point at filed entity instances,
 * and sets aside instances whose values fail to read. Then, id by id, it compares the pairs from
 * instances_by_reference and get_inverse_indices_by_id with the gathered ones. Only when they
 * match does it check the other inverse queries against that answer. Problems collect as text
 * until the limit is reached.
 */
#include "tests/support/inverse_invariant.h"

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"

namespace korvane::test {

namespace {

// Up to this largest id every id is asked about.
constexpr unsigned every_id_up_to = 1u << 20;

// (referrer id, attribute position)
using reference = std::pair<unsigned, int>;
using references = std::multiset<reference>;

// Prints the pairs in the multiset's sorted order, e.g. {#5.2 #5.2 #9.0} when #5 holds the
// instance twice through a list at attribute 2.
std::string text_of(const references& pairs) {
    std::ostringstream out;
    out << "{";
    const char* separator = "";
    for (const reference& r : pairs) {
        out << separator << "#" << r.first << "." << r.second;
        separator = " ";
    }
    out << "}";
    return out.str();
}

class checker {
  public:
    checker(const file& document, const inverse_check_options& options)
        : document_(document), options_(options) {}

    std::vector<std::string> run() {
        // A document without storage has no instances and answers nothing.
        try {
            document_.instances_by_reference(0);
        } catch (const std::runtime_error&) {
            // Only an empty document may refuse queries. One that holds instances but throws here
            // is still checked, so each id reports its failing query.
            if (document_.begin() == document_.end()) return {};
        }
        // Collection must come first: check_id compares every answer with held_, and the sparse
        // branch takes its ids from present_ and held_.
        recount();
        // One past the largest id is checked too, so an id no instance has must be answered with
        // nothing; e.g. a largest id of 7 checks 1 through 8.
        const unsigned last = document_.get_max_id() + 1;
        if (last <= every_id_up_to) {
            for (unsigned id = 1; id <= last && !full(); ++id) check_id(id);
        } else {
            // Ids far apart (a file may name #2147483647): the ids present
            // and those referred to, and the next one.
            std::set<unsigned> ids(present_.begin(), present_.end());
            for (const auto& [id, held] : held_) ids.insert(id);
            ids.insert(last);
            for (unsigned id : ids) {
                if (full()) break;
                check_id(id);
            }
        }
        return std::move(problems_);
    }

  private:
    bool full() const { return problems_.size() >= options_.limit; }

    // Lines past the limit are dropped, so the caller sees at most options_.limit of them.
    void problem(unsigned id, const std::string& text) {
        if (!full()) problems_.push_back("#" + std::to_string(id) + ": " + text);
    }

    // Whether `held` is an entity instance the document holds under its id.
    bool filed(const express::base& held) const {
        // Null handles and instances of declarations that are not entities, such as typed values
        // of defined types, are not references in the invariant.
        if (!held || held.declaration().as_entity() == nullptr) return false;
        try {
            // The handle must be the very instance the document returns for that id; a lookup that
            // throws counts as not filed.
            return document_.instance_by_id(static_cast<int>(held.id())) == held;
        } catch (const std::exception&) {
            return false;
        }
    }

    void count(const express::base& held, unsigned referrer, int position) {
        if (!held) {
            // Removing an instance rewrites what refers to it: a handle
            // left behind expired is a fault of its own.
            problem(referrer, "holds a removed instance at attribute " + std::to_string(position));
            return;
        }
        // Only references to filed instances enter the expected side, and they are staged here,
        // not yet put into held_.
        if (filed(held))
            instance_references_.emplace_back(held.id(), reference(referrer, position));
    }

    // The references every readable entity instance holds.
    void recount() {
        for (auto it = document_.begin(); it != document_.end(); ++it) {
            const unsigned id = it->first;
            // Every id is recorded, even those of unreadable instances or non-entities, for the
            // sparse id walk in run.
            present_.push_back(id);
            const express::base instance = it->second;
            const entity* type = instance.declaration().as_entity();
            if (type == nullptr) continue;
            // References are staged per instance and merged only after all its attributes have
            // been read, so an instance that throws part-way adds none of them.
            instance_references_.clear();
            try {
                for (std::size_t i = 0; i < type->attribute_count(); ++i)
                    recount_value(instance.get_attribute_value(i), id, static_cast<int>(i));
            } catch (const std::exception&) {
                // Unreadable referrers are left out of both sides: here from held_, and in
                // check_id from the answered pairs.
                unreadable_.insert(id);
                continue;
            }
            for (const auto& [target, r] : instance_references_) held_[target].insert(r);
        }
    }

    // Only single references, lists of them and lists of lists count, each element with the
    // attribute's position; any other kind of value adds nothing.
    void recount_value(const attribute_value& value, unsigned referrer, int position) {
        switch (value.type()) {
            case argument_entity_instance:
                count(static_cast<express::base>(value), referrer, position);
                break;
            case argument_aggregate_of_entity_instance:
                for (const express::base& held : static_cast<std::vector<express::base>>(value))
                    count(held, referrer, position);
                break;
            case argument_aggregate_of_aggregate_of_entity_instance:
                for (const auto& inner :
                     static_cast<std::vector<std::vector<express::base>>>(value)) {
                    for (const express::base& held : inner) count(held, referrer, position);
                }
                break;
            default:
                break;
        }
    }

    bool readable(unsigned referrer) const { return unreadable_.count(referrer) == 0; }

    void check_id(unsigned id) {
        std::vector<express::base> referrers;
        std::vector<int> positions;
        try {
            // The two answers are paired by index: the k-th position belongs to the k-th referrer.
            referrers = document_.instances_by_reference(id);
            positions = document_.get_inverse_indices_by_id(id);
        } catch (const std::exception& e) {
            return problem(id, std::string("query failed: ") + e.what());
        }
        // With unequal lengths the pairs cannot be formed, so this id is not checked further.
        if (referrers.size() != positions.size()) {
            return problem(id, std::to_string(referrers.size()) + " referrers but " +
                                   std::to_string(positions.size()) + " positions");
        }
        references answered;
        std::vector<unsigned> ids;
        for (std::size_t k = 0; k < referrers.size(); ++k) {
            if (!referrers[k]) return problem(id, "an empty referrer");
            // ids keeps every referrer in answer order, unreadable ones too, for the order checks
            // of the other queries; only the pair set drops unreadable ones.
            ids.push_back(referrers[k].id());
            if (readable(referrers[k].id())) answered.emplace(referrers[k].id(), positions[k]);
        }
        // operator[] gives an empty set for an id nobody refers to, so such an id must be answered
        // with no pairs.
        const references& held = held_[id];
        if (answered != held) {
            problem(id, "answered " + text_of(answered) + ", held " + text_of(held));
            // Only the first difference for an id is reported; the other queries are checked only
            // against an answer already known to match.
            return;
        }
        check_other_queries(id, referrers, positions, ids);
    }

    void check_other_queries(unsigned id, const std::vector<express::base>& referrers,
                             const std::vector<int>& positions, const std::vector<unsigned>& ids) {
        try {
            std::vector<unsigned> untyped;
            // With no type and position -1, the query must list the same referrers in the same
            // order as instances_by_reference; an empty handle counts as id 0, so it shows up as a
            // difference.
            for (const express::entity& e : document_.get_inverse(id, nullptr, -1))
                untyped.push_back(e ? e.id() : 0);
            if (untyped != ids) problem(id, "get_inverse without type lists other referrers");

            std::vector<unsigned> walked;
            // The callback returns true on every call and records referrer ids in walk order.
            document_.all_referencing_instances(id, [&](std::uint32_t referrer) {
                walked.push_back(referrer);
                return true;
            });
            if (walked != ids) problem(id, "all_referencing_instances walks other referrers");

            // Each referrer counts once: #5 holding the id twice through a list adds 1. A storage
            // without totals must answer 0.
            const std::set<unsigned> distinct(ids.begin(), ids.end());
            const std::uint64_t total = document_.get_total_inverses(id);
            if (total != (options_.counts_totals ? distinct.size() : 0u)) {
                problem(id, "get_total_inverses gives " + std::to_string(total) + " for " +
                                std::to_string(distinct.size()) + " referrers");
            }
            check_filtered_queries(id, referrers, positions);
        } catch (const std::exception& e) {
            problem(id, std::string("query failed: ") + e.what());
        }
    }

    // The typed query for every attribute position answered and for the
    // entity type of every referrer.
    void check_filtered_queries(unsigned id, const std::vector<express::base>& referrers,
                                const std::vector<int>& positions) {
        // Each distinct position is queried once. The expected referrers are those paired with it,
        // as a multiset, since one referrer may hold several references there.
        std::set<int> positions_seen(positions.begin(), positions.end());
        for (int position : positions_seen) {
            std::multiset<unsigned> expected;
            for (std::size_t k = 0; k < referrers.size(); ++k)
                if (positions[k] == position) expected.insert(referrers[k].id());
            std::multiset<unsigned> found;
            for (const express::entity& e : document_.get_inverse(id, nullptr, position))
                found.insert(e.id());
            if (found != expected)
                problem(id, "get_inverse at attribute " + std::to_string(position) + " differs");
        }
        // Each distinct entity type among the referrers is queried once. The expected referrers
        // are those whose declaration answers is() for that type, not only those declared exactly
        // as it.
        std::set<const entity*> types;
        for (const express::base& referrer : referrers)
            types.insert(referrer.declaration().as_entity());
        for (const entity* type : types) {
            std::multiset<unsigned> expected;
            for (const express::base& referrer : referrers)
                if (referrer.declaration().is(*type)) expected.insert(referrer.id());
            std::multiset<unsigned> found;
            for (const express::entity& e : document_.get_inverse(id, type, -1))
                found.insert(e.id());
            if (found != expected) problem(id, "get_inverse of " + type->name() + " differs");
        }
    }

    const file& document_;
    const inverse_check_options& options_;
    // Referenced id to the (referrer, position) pairs the instances hold, filled by recount before
    // any check_id.
    std::map<unsigned, references> held_;
    // (referenced id, reference) of the instance being read.
    std::vector<std::pair<unsigned, reference>> instance_references_;
    std::set<unsigned> unreadable_;
    // Ids in iteration order, used only when ids are too far apart to walk one by one.
    std::vector<unsigned> present_;
    std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> check_inverse_invariant(const file& document,
                                                 const inverse_check_options& options) {
    // A fresh checker per call, since run() moves its problems out.
    return checker(document, options).run();
}

}  // namespace korvane::test
