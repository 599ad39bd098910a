/*
 * Keeps a process-wide table that maps entity type names to shared default styles. On first use it
 * is seeded with built-in colours and a grey fallback, and it can be replaced from a JSON style
 * file. get_default_style runs that first-use install under a mutex. It then returns the named
 * style, or binds an unknown name to the current fallback pointer. update_default_style returns
 * the table's own pointer so a caller can replace it, and it throws for names the table lacks.
 * set_default_style_file empties the table and refills it from the file's top-level members; a '*'
 * member becomes the fallback.
 */
#include "korvane/geometry/conversion/default_styles.h"

#include <cmath>
#include <limits>
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "geometry/conversion/style_file_text.h"

namespace korvane::geom {

namespace {

using style_ptr = std::shared_ptr<taxonomy::style>;
using ptree = boost::property_tree::ptree;

// Created empty at load; filled with the built-in styles on first use.
std::map<std::string, style_ptr> table;
// The style handed out for names the table lacks. It is made by install_built_in_styles and
// replaced by a style file's '*' entry.
style_ptr fallback;
// Makes install_built_in_styles write the built-ins only once. set_default_style_file clears the
// table without resetting this flag, so the built-ins are not put back later.
bool installed = false;

struct built_in_style {
    const char* name;
    double red, green, blue;
    // NaN: unset.
    double transparency;
};

// Tested with std::isnan, because NaN never compares equal to itself.
constexpr double unset = std::numeric_limits<double>::quiet_NaN();

// Only IfcWindow and IfcSpace give a transparency; the others leave the style's own value.
constexpr built_in_style built_in_styles[] = {
    {"IfcSite", 0.75, 0.8, 0.65, unset},
    {"IfcSlab", 0.4, 0.4, 0.4, unset},
    {"IfcWallStandardCase", 0.9, 0.9, 0.9, unset},
    {"IfcWall", 0.9, 0.9, 0.9, unset},
    {"IfcWindow", 0.75, 0.8, 0.75, 0.3},
    {"IfcDoor", 0.55, 0.3, 0.15, unset},
    {"IfcBeam", 0.75, 0.7, 0.7, unset},
    {"IfcRailing", 0.65, 0.6, 0.6, unset},
    {"IfcMember", 0.65, 0.6, 0.6, unset},
    {"IfcPlate", 0.8, 0.8, 0.8, unset},
    {"IfcSpace", 0.65, 0.75, 0.8, 0.8},
};

// The table's style for `name`, made and inserted when the table has none.
taxonomy::style& entry(const std::string& name) {
    auto found = table.find(name);
    // emplace runs only on a miss, so an existing style keeps its other fields and is changed in
    // place.
    if (found == table.end())
        found = table.emplace(name, std::make_shared<taxonomy::style>(name)).first;
    return *found->second;
}

void install_built_in_styles() {
    if (installed) return;
    for (const built_in_style& built_in : built_in_styles) {
        taxonomy::style& style = entry(built_in.name);
        style.diffuse = taxonomy::colour(built_in.red, built_in.green, built_in.blue);
        // Only a set value is written, so an unset entry keeps the style's own transparency.
        if (!std::isnan(built_in.transparency)) style.transparency = built_in.transparency;
    }
    fallback = std::make_shared<taxonomy::style>("DefaultMaterial");
    fallback->diffuse = taxonomy::colour(0.7, 0.7, 0.7);
    installed = true;
}

// Numbers are read the same whatever the process locale.
double to_double(const ptree& value) {
    // The translator is bound to the classic locale, so '0.5' reads with a dot as decimal point
    // even when the global locale uses a comma.
    const boost::property_tree::stream_translator<char, std::char_traits<char>,
                                                  std::allocator<char>, double>
        classic(std::locale::classic());
    return value.get_value<double>(classic);
}

// An absent child is an unset colour; otherwise exactly three sub-elements.
taxonomy::colour read_colour(const ptree& member, const char* key) {
    const boost::optional<const ptree&> child = member.get_child_optional(key);
    if (!child) return taxonomy::colour();
    double rgb[3];
    std::size_t count = 0;
    // Each child counts as one element, in order, whatever its key.
    for (const auto& element : *child) {
        // Checked before writing, so a fourth element is refused before it could run past rgb.
        if (count == 3) throw std::runtime_error("rgb array over 3 elements large");
        rgb[count++] = to_double(element.second);
    }
    if (count < 3)
        throw std::runtime_error("rgb array less than 3 elements large (was " +
                                 std::to_string(count) + ")");
    return taxonomy::colour(rgb[0], rgb[1], rgb[2]);
}

// The file's text parsed as JSON, with the file's path in the reader's
// errors. The stream takes the global locale, as a file stream would.
ptree parse_style_file(const std::string& path) {
    const std::string text = impl::read_style_file(path);
    impl::refuse_deep_nesting(text, path);
    std::istringstream in(text);
    ptree file;
    try {
        boost::property_tree::read_json(in, file);
    } catch (const boost::property_tree::json_parser_error& e) {
        // Rethrown with the path as file name, keeping the reader's message and line, since the
        // string stream carries no file name.
        throw boost::property_tree::json_parser_error(e.message(), path, e.line());
    }
    return file;
}

void read_style(const std::string& name, const ptree& member) {
    taxonomy::style& style = entry(name);
    // Both colours are always assigned; an absent key gives an unset colour.
    style.diffuse = read_colour(member, "diffuse");
    style.specular = read_colour(member, "specular");
    if (const auto roughness = member.get_child_optional("specular-roughness"))
        style.specularity = 1.0 / to_double(*roughness);
    if (const auto transparency = member.get_child_optional("transparency"))
        style.transparency = to_double(*transparency);
}

}  // namespace

const std::shared_ptr<taxonomy::style>& get_default_style(const std::string& name) {
    static std::mutex mutex;
    // Makes the first-use install and the emplace below happen one caller at a time among callers
    // of this function.
    const std::lock_guard<std::mutex> lock(mutex);
    install_built_in_styles();
    const auto found = table.find(name);
    if (found != table.end()) return found->second;
    // The unknown name is stored with the current fallback pointer. The returned reference lives
    // in the map, and later calls find the name directly.
    return table.emplace(name, fallback).first->second;
}

std::shared_ptr<taxonomy::style>& update_default_style(const std::string& name) {
    install_built_in_styles();
    const auto found = table.find(name);
    // Unlike get_default_style, an unknown name is an error here rather than getting the fallback.
    if (found == table.end()) throw std::runtime_error("No style registered for " + name);
    return found->second;
}

void set_default_style_file(const std::string& path) {
    install_built_in_styles();
    // Drops the built-ins and any names cached with the fallback, so the file's styles become the
    // only entries. The fallback stays unless a '*' replaces it. If parsing throws, the table
    // stays empty.
    table.clear();
    const ptree file = parse_style_file(path);
    for (const auto& [name, member] : file) read_style(name, member);
    const auto wildcard = table.find("*");
    if (wildcard != table.end()) {
        fallback = wildcard->second;
        // '*' is taken out of the table, so it is reachable only as the fallback.
        table.erase(wildcard);
    }
}

}  // namespace korvane::geom
