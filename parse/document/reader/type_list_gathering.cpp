/*
 * Gathers handle pieces per type and joins one type's pieces into a single list part. Pieces
 * without handles are never stored, and joined copies pieces in the order they were added, so the
 * order of add calls decides the order of handles.
 */
#include "parse/document/reader/type_list_gathering.h"

#include <iterator>
#include <utility>

namespace korvane::impl {

void type_list_gathering::add(const entity& type, type_list_piece&& piece) {
    if (piece.handles.empty()) return;
    held_[&type].push_back(std::move(piece));
}

in_memory_file_storage::type_list_part type_list_gathering::joined(
    std::vector<type_list_piece>& pieces) {
    in_memory_file_storage::type_list_part list;
    std::size_t count = 0;
    for (const type_list_piece& piece : pieces) count += piece.handles.size();
    list.handles.reserve(count);
    for (type_list_piece& piece : pieces) {
        if (piece.handles.empty()) continue;
        if (list.handles.empty()) {
            list.first = piece.first;
        } else if (piece.first < list.last) {
            list.ascending = false;
        }
        if (!piece.ascending) list.ascending = false;
        list.last = piece.last;
        list.handles.insert(list.handles.end(), std::make_move_iterator(piece.handles.begin()),
                            std::make_move_iterator(piece.handles.end()));
        // Swapping with an empty vector frees the piece's buffer now, not only its elements.
        decltype(piece.handles)().swap(piece.handles);
    }
    pieces.clear();
    return list;
}

}  // namespace korvane::impl
