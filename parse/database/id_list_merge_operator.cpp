#include "parse/database/id_list_merge_operator.h"

namespace korvane::impl {

namespace {

class ConcatenateIdMergeOperator : public rocksdb::AssociativeMergeOperator {
  public:
    const char* Name() const override { return "ConcatenateIdMergeOperator"; }

    // No exception may reach RocksDB: a failure (out of memory) is reported
    // as a failed merge, which RocksDB turns into an error status.
    bool FullMergeV2(const MergeOperationInput& in, MergeOperationOutput* out) const override {
        try {
            std::string& value = out->new_value;
            value.clear();
            std::size_t size = in.existing_value != nullptr ? in.existing_value->size() : 0;
            for (const rocksdb::Slice& operand : in.operand_list) size += operand.size();
            value.reserve(size);
            if (in.existing_value != nullptr) {
                value.append(in.existing_value->data(), in.existing_value->size());
            }
            for (const rocksdb::Slice& operand : in.operand_list) {
                value.append(operand.data(), operand.size());
            }
            return true;
        } catch (...) {
            return false;
        }
    }

    // Two operands are never joined on their own: they wait for the full
    // merge with the existing value.
    bool Merge(const rocksdb::Slice&, const rocksdb::Slice*, const rocksdb::Slice&, std::string*,
               rocksdb::Logger*) const override {
        return false;
    }
};

}  // namespace

std::shared_ptr<rocksdb::MergeOperator> make_id_list_merge_operator() {
    return std::make_shared<ConcatenateIdMergeOperator>();
}

}  // namespace korvane::impl
