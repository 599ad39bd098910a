#pragma once

// The merge operator of a model database's id lists (by-type lists and
// inverse lists). An id is added to a list as a merge operand; a full merge
// appends the operands, in the order RocksDB hands them over, to the
// existing value. It appends bytes and knows nothing of ids, so the 8-byte
// by-type lists and the 4-byte inverse lists share it; duplicates and order
// stay exactly as the operands came. Partial merges of operands are
// refused, so operands stay as they are until a full merge.
//
// The operator is stateless: RocksDB may call it from any of its threads at
// once. Its name, "ConcatenateIdMergeOperator", is recorded in the
// database's options.

#include <memory>

#include <rocksdb/merge_operator.h>

namespace korvane::impl {

std::shared_ptr<rocksdb::MergeOperator> make_id_list_merge_operator();

}  // namespace korvane::impl
