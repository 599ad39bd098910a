// Writing a document as an ISO 10303-21 file (see operator<< in
// korvane/parse/file.h).
//
// The instances are taken from the document's instance view once, as (id,
// handle) pairs, and sorted by id, so the order never depends on the
// storage's hash order. Each entity instance is one line in the exchange
// form; instances of defined types appear only inline where they are
// referred to. The stream is flushed once, at the end.

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/file_state.h"
#include "parse/document/non_finite_reals.h"
#include "parse/document/value_text.h"

namespace korvane {

namespace {

using id_and_instance = std::pair<unsigned, express::base>;

std::vector<id_and_instance> instances_by_id(const file& document) {
    std::vector<id_and_instance> instances;
    const impl::instance_map_view& view = impl::file_internals::state(document).instance_view;
    for (auto it = view.begin(), end = view.end(); it != end; ++it) instances.push_back(*it);
    std::sort(instances.begin(), instances.end(),
              [](const id_and_instance& a, const id_and_instance& b) { return a.first < b.first; });
    return instances;
}

// A real that is not finite is written as "+inf", "-inf", "+nan" or
// "-nan", which reads back as the same value but is no standard number:
// the writer says so once per value.
void report_non_finite_reals(const express::base& instance, korvane::logger& log) {
    impl::for_each_non_finite_real(instance, [&](double value) {
        log.warning("Non-finite real written as " + impl::format_real(value), instance);
    });
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const file& document) {
    document.header().write(out);
    korvane::logger& log = document.logger();
    for (const id_and_instance& element : instances_by_id(document)) {
        const express::base& instance = element.second;
        if (instance.declaration().as_entity() == nullptr) continue;
        instance.to_string(out, true);
        out << ";\n";
        report_non_finite_reals(instance, log);
    }
    out << "ENDSEC;\n";
    out << "END-ISO-10303-21;\n";
    out.flush();
    return out;
}

}  // namespace korvane
