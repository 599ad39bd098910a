#pragma once

// Views that present a container of the document's storage alike whether
// the storage is in memory, in a database or absent.
//
//   map_transformer<M, F, G>   a map whose values are converted on access
//                              (F: stored value to value handed out; G: back,
//                              void when the view is read-only)
//   set_to_map_transformer<S, F>  a set of ids seen as a map from id to F(id)
//   variant_map<A, B>          a non-owning view of the in-memory container A,
//                              of the database container B, or of nothing
//
// Elements are (key, value) pairs made on access by view_traits, which is
// specialised for each container a view is made over. A view bound to nothing is an
// empty range: begin equals end, find finds nothing.
//
// Ownership: views point into the storage and own nothing; they must be
// rebound before their storage goes. Iterators are invalidated by every
// change of the underlying container. Thread-safety: as the document's.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvane::impl {

// How a map_transformer reads the key and the stored value at an iterator of
// its map M; specialised for maps whose iterators are not pair-like.
template <typename M>
struct map_entry_access {
    static auto key(const typename M::const_iterator& it) { return it->first; }
    static const auto& value(const typename M::const_iterator& it) { return it->second; }
};

// How a variant_map makes the (key, value) element at an iterator of one of
// its containers: specialised for every container a view is made over.
template <typename Container>
struct view_traits;

}  // namespace korvane::impl

template <typename M, typename F, typename G = void>
class map_transformer {
  public:
    using key_type = typename M::key_type;

    using value_type =
        std::pair<key_type, std::invoke_result_t<const F&, const typename M::mapped_type&>>;

    class iterator {
      public:
        using base_iterator = typename M::const_iterator;

        iterator() = default;
        // Takes over the underlying iterator, with an empty cache.
        iterator(base_iterator it, const map_transformer* owner)
            : it_(std::move(it)), owner_(owner) {}
        iterator(const iterator& other) : it_(other.it_), owner_(other.owner_) {}
        iterator& operator=(const iterator& other) {
            it_ = other.it_;
            owner_ = other.owner_;
            cache_.reset();
            return *this;
        }
        iterator(iterator&&) noexcept = default;
        iterator& operator=(iterator&&) noexcept = default;

        value_type operator*() const {
            using access = korvane::impl::map_entry_access<M>;
            return value_type(access::key(it_), owner_->transform_(access::value(it_)));
        }
        // The element, kept until the next call or the iterator's end.
        const value_type* operator->() const {
            cache_ = std::make_unique<value_type>(**this);
            return cache_.get();
        }
        iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const iterator& other) const { return it_ == other.it_; }
        bool operator!=(const iterator& other) const { return !(*this == other); }

        const base_iterator& base() const { return it_; }

      private:
        base_iterator it_{};
        const map_transformer* owner_ = nullptr;
        mutable std::unique_ptr<value_type> cache_;
    };

    map_transformer(M* map, F transform) : map_(map), transform_(std::move(transform)) {}

    iterator begin() const { return iterator(map_->begin(), this); }
    iterator end() const { return iterator(map_->end(), this); }
    M& underlying() const { return *map_; }

  private:
    M* map_;
    F transform_;
};

template <typename S, typename F>
class set_to_map_transformer {
  public:
    class iterator {
      public:
        iterator() = default;
        iterator(typename S::iterator it, const set_to_map_transformer* owner)
            : it_(std::move(it)), owner_(owner) {}

        auto operator*() const {
            auto id = *it_;
            return std::make_pair(id, owner_->transform_(id));
        }
        iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const iterator& other) const { return it_ == other.it_; }
        bool operator!=(const iterator& other) const { return !(*this == other); }

      private:
        typename S::iterator it_{};
        const set_to_map_transformer* owner_ = nullptr;
    };

    set_to_map_transformer(S* set, F transform) : set_(set), transform_(std::move(transform)) {}

    iterator begin() const { return iterator(set_->begin(), this); }
    iterator end() const { return iterator(set_->end(), this); }
    S& underlying() const { return *set_; }

  private:
    S* set_;
    F transform_;
};

namespace korvane::impl {

template <typename M, typename F, typename G>
struct view_traits<map_transformer<M, F, G>> {
    static auto element(const typename map_transformer<M, F, G>::iterator& it) { return *it; }
};

template <typename S, typename F>
struct view_traits<set_to_map_transformer<S, F>> {
    static auto element(const typename set_to_map_transformer<S, F>::iterator& it) { return *it; }
};

}  // namespace korvane::impl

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
    A* in_memory() const { return target_.index() == 1 ? std::get<1>(target_) : nullptr; }
    B* database() const { return target_.index() == 2 ? std::get<2>(target_) : nullptr; }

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

  public:
  private:
    std::variant<std::monostate, A*, B*> target_;
};
