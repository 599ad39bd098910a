#pragma once

// Views that present a container as a map of (key, value) elements made on
// access, whatever the container is: the building blocks of the document's
// views over its storages (the in-memory maps and the key families of a
// database).
//
//   map_transformer<M, F, G>      a map whose values are converted on access
//                                 (F: stored value to value handed out; G:
//                                 back, void when the view is read-only)
//   set_to_map_transformer<S, F>  a set of ids seen as a map from id to F(id)
//
// view_traits<Container> makes the element at an iterator of a container a
// view is made over; it is specialised for each such container, next to
// it, and these views' own specialisations are below.
//
// Ownership: views point into their containers and own nothing.
// Iterators are invalidated by every change of the underlying container.
// Thread-safety: as the container's.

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
            if (this == &other) return *this;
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
