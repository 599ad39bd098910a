#pragma once

// How a load files the entity instances it reads into its in-memory
// storage: made ready on the thread that read them, then filed in file
// order by name, by GlobalId and in their type lists, with room taken
// ahead in the tables that grow. The reader's parts and the loader file
// through this and touch none of the storage's indexes themselves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "korvane/parse/entity.h"
#include "parse/document/reader/parts/room_ahead.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane {
class declaration;
class instance_data;
class schema_definition;
}  // namespace korvane

namespace korvane::impl {

// Whether instances of each entity carry a GlobalId (are IfcRoot or below
// it), decided for every entity at once, so that the threads reading parts
// may ask at the same time.
class global_id_entities {
  public:
    global_id_entities(const schema_definition& schema, const declaration& root);

    bool operator()(const entity& type) const {
        const auto index = static_cast<std::size_t>(type.index_in_schema());
        if (index >= known_.size() || known_[index] == unknown) return type.is(root_);
        return known_[index] == yes;
    }

  private:
    enum : signed char { unknown = -1, no = 0, yes = 1 };
    const declaration& root_;
    std::vector<signed char> known_;
};

// What the loader does with each entity instance read: `prepare`, on the
// thread that read it (safe for distinct records on several threads at
// once), makes it ready for filing; `file`, on the caller's thread and in
// file order, files it. The type list entries (handles) are gathered per
// part and entity where the instances are read and handed to
// `file_type_list` a part at a time, in file order. The storage, the
// entities and the largest id outlive the filing.
class instance_filing {
  public:
    using prepared_instance = in_memory_file_storage::prepared_instance;

    instance_filing(in_memory_file_storage& storage, const global_id_entities& has_global_id,
                    unsigned& max_id)
        : storage_(storage), has_global_id_(has_global_id), max_id_(max_id) {}

    prepared_instance prepare(std::uint32_t name, const entity& type,
                              std::shared_ptr<instance_data>&& record) const {
        return in_memory_file_storage::prepare_read_instance(name, std::move(record),
                                                             has_global_id_(type));
    }
    void file(prepared_instance&& instance) const {
        storage_.file_prepared_instance(std::move(instance), max_id_);
    }
    // `file` in two halves that may run on two threads at once, each in
    // file order. `file_identity` files the instance by name, or returns
    // false, changing nothing, when the name was filed before; `file` must
    // then file that instance, after `file_global_id` has filed the
    // GlobalIds of every instance before it. `file_global_id` files the
    // GlobalId.
    bool file_identity(prepared_instance& instance) const {
        return storage_.file_prepared_identity(instance, max_id_, false);
    }
    void file_global_id(prepared_instance& instance) const {
        storage_.file_prepared_global_id(instance);
    }
    void file_type_list(const entity& type, in_memory_file_storage::type_list_part&& part) const {
        storage_.append_type_list(type, std::move(part));
    }
    // Told of an instance some places before it is filed: filing then finds
    // in the caches what the inserts touch.
    void look_ahead(const prepared_instance& instance) const {
        if (instance.key == prepared_instance::global_id::keyed) {
            storage_.by_guid.prefetch(instance.guid);
        }
    }
    // Told before `adding` instances read up to `reach` bytes into the
    // input of `size` are filed: filing takes room ahead.
    void make_room(std::size_t adding, std::uint64_t reach, std::uint64_t size) const {
        impl::make_room(storage_.by_id, adding, reach, size);
    }
    // The same for the GlobalIds of `adding` instances, told on the thread
    // that files GlobalIds, before it files them.
    void make_global_id_room(std::size_t adding, std::uint64_t reach, std::uint64_t size) const {
        impl::make_room(storage_.by_guid, adding, reach, size);
    }
    // Files whole, at once, an instance read on the caller's thread at
    // `reach` of an input of `size` bytes (its type list entry apart).
    void file_read(std::uint32_t name, const entity& type, std::shared_ptr<instance_data>&& record,
                   std::uint64_t reach, std::uint64_t size) const {
        make_room(1, reach, size);
        const bool rooted = has_global_id_(type);
        if (rooted) make_global_id_room(1, reach, size);
        file(in_memory_file_storage::prepare_read_instance(name, std::move(record), rooted));
    }

  private:
    in_memory_file_storage& storage_;
    const global_id_entities& has_global_id_;
    unsigned& max_id_;
};

}  // namespace korvane::impl
