// Fuzz target: load a memory block, write the document, load what was
// written and compare.
//
// Whatever the input, a document that loaded (status opened) is written
// without an exception, what is written loads again with status opened, and
// the second document holds the same instances with the same values, text
// for text, as the first.
//
// One value has no text that reads back as itself: a list of lists of
// references holding an empty inner list, in an attribute not declared as a
// list of lists of references. The reader keeps references wherever they
// stand, and keeps an inner list, empty, when none of its references
// resolve; but "()" is typed by the declaration when it is read: as a list
// of numbers, beside which the reference lists are refused with a logged
// error, or, where the declaration has no list kind, as nothing (a list of
// nothing but empty lists is then the one empty aggregate). Such an instance
// is compared by id and type only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/document_texts.h"
#include "fuzz/fuzz_support.h"
#include "korvane/parse/argument_type.h"
#include "korvane/parse/attribute.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"

namespace {

using namespace korvane;

bool holds_unwritable_empty_list(const express::base& instance) {
    const entity* type = instance.declaration().as_entity();
    if (type == nullptr) return false;
    for (std::size_t i = 0; i < type->attribute_count(); ++i) {
        const attribute_value value = instance.get_attribute_value(i);
        if (value.type() != argument_aggregate_of_aggregate_of_entity_instance) continue;
        const argument_type declared =
            from_parameter_type(type->attribute_by_index(i)->type_of_attribute());
        if (declared == argument_aggregate_of_aggregate_of_entity_instance) continue;
        const std::vector<std::vector<express::base>> lists = value;
        for (const auto& inner : lists) {
            if (inner.empty()) return true;
        }
    }
    return false;
}

// The texts of both documents, with the instances that hold such a value
// cut down to "#id=TYPE" in both.
void set_aside_unwritable(const file& first, std::map<unsigned, std::string>& first_texts,
                          std::map<unsigned, std::string>& again_texts) {
    for (auto it = first.begin(); it != first.end(); ++it) {
        const auto [id, instance] = *it;
        if (!holds_unwritable_empty_list(instance)) continue;
        for (auto* texts : {&first_texts, &again_texts}) {
            auto text = texts->find(id);
            if (text == texts->end()) continue;
            const std::size_t open = text->second.find('(');
            if (open != std::string::npos) text->second.erase(open);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bind_document_schemas();
    logger log;
    const std::unique_ptr<file> opened = fuzz::opened_model(data, size, log);
    if (!opened) return 0;
    const file& first = *opened;
    std::ostringstream written;
    written << first;
    const std::string text = written.str();

    logger again_log;
    fuzz::buffer_messages(again_log);
    const file again(text.data(), static_cast<int>(text.size()), again_log);
    fuzz::check(again.good() == file_open_status::opened, "what was written does not load");
    std::map<unsigned, std::string> first_texts = fuzz::instance_texts(first);
    std::map<unsigned, std::string> again_texts = fuzz::instance_texts(again);
    set_aside_unwritable(first, first_texts, again_texts);
    fuzz::check(first_texts == again_texts, "what was written loads other instances");
    return 0;
}
