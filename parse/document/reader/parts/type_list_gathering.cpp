/*
 * Gathers handles by entity type into pieces, either one handle at a time into the type's last
 * piece or as whole pieces. The pieces are then handed to a filing, or a type's pieces are joined
 * into one list part that keeps the first and last names and whether they ascend.
 */
#include "parse/document/reader/parts/type_list_gathering.h"

#include <iterator>
#include <utility>

#include "parse/document/reader/parts/instance_filing.h"
#include "parse/document/reader/parts/room_ahead.h"

namespace korvane::impl {

void type_list_gathering::add(const entity& type, express::base&& handle, std::uint32_t name,
                              std::uint64_t position, std::uint64_t size) {
    std::vector<type_list_piece>& pieces = held_[&type];
    // A type's first single handle starts a piece; later ones go into its last piece, even one
    // that was added whole.
    if (pieces.empty()) pieces.emplace_back();
    type_list_piece& piece = pieces.back();
    // Room is projected from how far into the input the read is.
    make_room(piece.handles, 1, position, size);
    piece.add(std::move(handle), name);
}

void type_list_gathering::add(const entity& type, type_list_piece&& piece) {
    if (piece.handles.empty()) return;
    held_[&type].push_back(std::move(piece));
}

void type_list_gathering::file_with(const instance_filing& filing) {
    file([&filing](const entity& type, type_list_piece&& piece) {
        filing.file_type_list(type, std::move(piece));
    });
}

in_memory_file_storage::type_list_part type_list_gathering::joined(
    std::vector<type_list_piece>& pieces) {
    // A lone piece is moved out as it stands, with its own first, last and ascending.
    if (pieces.size() == 1) {
        in_memory_file_storage::type_list_part list = std::move(pieces.front());
        pieces.clear();
        return list;
    }
    in_memory_file_storage::type_list_part list;
    std::size_t count = 0;
    for (const type_list_piece& piece : pieces) count += piece.handles.size();
    list.handles.reserve(count);
    for (type_list_piece& piece : pieces) {
        if (piece.handles.empty()) continue;
        // The joined list ascends only if each piece does and each starts no lower than the
        // previous one ended: pieces 1..5 then 4..9 give false.
        if (list.handles.empty()) {
            list.first = piece.first;
        } else if (piece.first < list.last) {
            list.ascending = false;
        }
        if (!piece.ascending) list.ascending = false;
        list.last = piece.last;
        list.handles.insert(list.handles.end(), std::make_move_iterator(piece.handles.begin()),
                            std::make_move_iterator(piece.handles.end()));
        // Swapping with an empty vector frees the piece's storage at once, so the handles are not
        // held twice.
        decltype(piece.handles)().swap(piece.handles);
    }
    pieces.clear();
    return list;
}

}  // namespace korvane::impl
