#pragma once

// The seam between the document and its storages: the one place where the
// document parts ways by the kind of storage it holds. An operation that
// needs the storage visits it with a callable that takes each storage by
// reference, so adding an operation touches one place per storage, and a
// new storage is one more alternative of file_state::storage that every
// visit must take.
//
//   visit_storage       calls the callable with the in-memory storage, the
//                       database storage, or no_storage when there is none
//   visit_held_storage  the same, but throws std::runtime_error "Storage not
//                       initialized" when there is none
//
// A generic lambda serves where both storages offer the operation under one
// name; `overloaded` joins one lambda per storage where they differ. The
// database alternative needs the complete rocks_db_file_storage, so this
// header brings its definition in. Thread-safety: as the document's.

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane::impl {

// What a visit is given for a document without storage.
struct no_storage {};

// One callable made of several, each taking its own alternative.
template <typename... Callables>
struct overloaded : Callables... {
    using Callables::operator()...;
};
template <typename... Callables>
overloaded(Callables...) -> overloaded<Callables...>;

// Calls `visit` with the document's storage (no_storage without one) and
// returns what it returns; every alternative must return the same type.
template <typename Visit>
decltype(auto) visit_storage(const file_state& state, Visit&& visit) {
    return std::visit(
        [&](const auto& held) -> decltype(auto) {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return visit(no_storage{});
            } else {
                return visit(*held);
            }
        },
        state.storage);
}

// Calls `visit` with the document's storage; "Storage not initialized"
// without one.
template <typename Visit>
decltype(auto) visit_held_storage(const file_state& state, Visit&& visit) {
    using result = std::invoke_result_t<Visit&, in_memory_file_storage&>;
    return visit_storage(state, overloaded{
                                    [](no_storage) -> result { throw_storage_not_initialized(); },
                                    [&](auto& storage) -> result { return visit(storage); },
                                });
}

}  // namespace korvane::impl
