#pragma once

// The document's views over its storage: variant_map<A, B> is a
// non-owning view of the in-memory container A, of the database container B,
// or of nothing, so that the id map, the GlobalId map and the inverse
// references look alike whether the storage is in memory, in a database or
// absent. The containers it is made over are mostly the views of
// parse/model/container_views.h.
//
// Elements are (key, value) pairs made on access by view_traits, which is
// specialised for each container a view is made over. A view bound to
// nothing is an empty range: begin equals end, find finds nothing.
//
// Ownership: views point into the storage and own nothing; they must be
// rebound before their storage goes. Iterators are invalidated by every
// change of the underlying container. Thread-safety: as the document's.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "parse/model/container_views.h"

template <typename A, typename B>
class variant_map {
  public:
    class iterator {
      public:
        using a_iterator = typename A::iterator;
        using b_iterator = typename B::iterator;
        using value_type = std::decay_t<decltype(korvane::impl::view_traits<A>::element(
            std::declval<const a_iterator&>()))>;

        iterator() = default;
        explicit iterator(a_iterator it) : it_(std::in_place_index<0>, std::move(it)) {}
        explicit iterator(b_iterator it) : it_(std::in_place_index<1>, std::move(it)) {}
        iterator(const iterator& other) : it_(other.it_) {}
        iterator& operator=(const iterator& other) {
            it_ = other.it_;
            cache_.reset();
            return *this;
        }
        iterator(iterator&&) noexcept = default;
        iterator& operator=(iterator&&) noexcept = default;

        // The element by value; std::bad_variant_access when valueless.
        value_type operator*() const {
            if (it_.index() == 0) return korvane::impl::view_traits<A>::element(std::get<0>(it_));
            return korvane::impl::view_traits<B>::element(std::get<1>(it_));
        }
        // The element kept in a new heap object until the next call.
        const value_type* operator->() const {
            cache_ = std::make_unique<value_type>(**this);
            return cache_.get();
        }
        iterator& operator++() {
            std::visit([](auto& it) { ++it; }, it_);
            return *this;
        }
        // Equal when both hold the same alternative and equal positions, or
        // are both valueless.
        bool operator==(const iterator& other) const { return it_ == other.it_; }
        bool operator!=(const iterator& other) const { return !(*this == other); }

        const std::variant<a_iterator, b_iterator>& position() const { return it_; }

      private:
        std::variant<a_iterator, b_iterator> it_;
        mutable std::unique_ptr<value_type> cache_;
    };

    // Bound to nothing: an empty range.
    variant_map() = default;

    void bind(A* in_memory) { target_.template emplace<1>(in_memory); }
    void bind(B* database) { target_.template emplace<2>(database); }
    void unbind() { target_.template emplace<0>(); }

    // 0 nothing, 1 the in-memory container, 2 the database container.
    std::size_t bound_to() const { return target_.index(); }

    iterator begin() const {
        switch (target_.index()) {
            case 1:
                return iterator(std::get<1>(target_)->begin());
            case 2:
                return iterator(std::get<2>(target_)->begin());
            default:
                return iterator();
        }
    }
    iterator end() const {
        switch (target_.index()) {
            case 1:
                return iterator(std::get<1>(target_)->end());
            case 2:
                return iterator(std::get<2>(target_)->end());
            default:
                return iterator();
        }
    }

    // The keyed operations of a view whose containers' traits offer them
    // (the GlobalId view): find by key, erase at an iterator, insert a
    // (key, value) element unless the key is present. Bound to nothing,
    // find gives end, erase 0 and insertion (end, false).
    template <typename Key>
    iterator find(const Key& key) const {
        switch (target_.index()) {
            case 1:
                return iterator(korvane::impl::view_traits<A>::find(*std::get<1>(target_), key));
            case 2:
                return find_(key);
            default:
                return iterator();
        }
    }
    std::size_t erase(const iterator& position) {
        if (position == end()) return 0;
        switch (target_.index()) {
            case 1:
                return erase_(position);
            case 2:
                return korvane::impl::view_traits<B>::erase(*std::get<2>(target_), position->first);
            default:
                return 0;
        }
    }
    template <typename Element>
    std::pair<iterator, bool> insert_or_assign(const Element& element) {
        switch (target_.index()) {
            case 1:
                return insert_or_assign_(std::get<1>(target_), element);
            case 2:
                return insert_or_assign_(std::get<2>(target_), element);
            default:
                return {iterator(), false};
        }
    }

  private:
    // The database case of find.
    template <typename Key>
    iterator find_(const Key& key) const {
        return iterator(korvane::impl::view_traits<B>::find(*std::get<2>(target_), key));
    }
    // The in-memory case of erase: the key of the element at `position`.
    std::size_t erase_(const iterator& position) {
        return korvane::impl::view_traits<A>::erase(*std::get<1>(target_), position->first);
    }
    // Insertion into either container; the key present keeps its value.
    template <typename Container, typename Element>
    std::pair<iterator, bool> insert_or_assign_(Container* container, const Element& element) {
        auto [position, inserted] = korvane::impl::view_traits<Container>::insert_or_assign(
            *container, element.first, element.second);
        return {iterator(std::move(position)), inserted};
    }

    std::variant<std::monostate, A*, B*> target_;
};
