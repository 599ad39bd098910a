// The only place that includes the property tree: the logger's public
// header stays light.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <ostream>

#include "parse/model/log_format.h"
#include "parse/model/utf8.h"

namespace korvane::log_format {

namespace {

namespace pt = boost::property_tree;

// The wide JSON writer escapes every character above U+00FF as \uXXXX, one
// escape per wchar_t, and would clamp a code point above U+FFFF to \uFFFF.
// Writing such a code point as its UTF-16 surrogate pair makes the writer
// emit the two escapes JSON uses for it.
std::wstring json_wide(std::string_view utf8_text) {
    const std::wstring decoded = utf8::decode(utf8_text);
    std::wstring out;
    out.reserve(decoded.size());
    for (wchar_t c : decoded) {
        const auto code_point = static_cast<char32_t>(c);
        if (code_point > 0xFFFF) {
            const char32_t offset = code_point - 0x10000;
            out += static_cast<wchar_t>(0xD800 + (offset >> 10));
            out += static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
        } else {
            out += c;
        }
    }
    return out;
}

// Children are appended, never put by path: the keys come out in the order
// added and no '.' is ever read as a path separator.
template <class Tree>
void add(Tree& tree, const typename Tree::key_type& key, const typename Tree::data_type& value) {
    tree.push_back(typename Tree::value_type(key, Tree(value)));
}

}  // namespace

// write_json ends the object with std::endl: one line feed and a flush, so
// each record is exactly one line.
void write_json(std::ostream& out, const fields& f) {
    pt::ptree tree;
    add(tree, "level", severity_name(f.level));
    if (!f.code.empty()) add(tree, "code", f.code);
    if (f.product) add(tree, "product", *f.product);
    add(tree, "message", f.message);
    if (f.instance) add(tree, "instance", *f.instance);
    add(tree, "time", f.time);
    pt::write_json(out, tree, false);
}

void write_json(std::wostream& out, const fields& f) {
    pt::wptree tree;
    add(tree, L"level", wide_severity_name(f.level));
    if (!f.code.empty()) add(tree, L"code", json_wide(f.code));
    if (f.product) add(tree, L"product", json_wide(*f.product));
    add(tree, L"message", json_wide(f.message));
    if (f.instance) add(tree, L"instance", json_wide(*f.instance));
    add(tree, L"time", json_wide(f.time));
    pt::write_json(out, tree, false);
}

}  // namespace korvane::log_format
