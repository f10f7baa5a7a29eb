// Where the word scan of a subfile puts the records it finds: it owns the
// memory budget that the subfile's finished table may take, and so says when
// there is no room for another record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "large_memory.h"
#include "text_table.h"

namespace wad {

using RecordVector = std::vector<subsublist_, LargeAllocator<subsublist_>>;

class RecordSink {
 public:
  // Fills `records` (emptied here) while a table of them stays within
  // `budgetBytes`.
  RecordSink(RecordVector& records, size_t budgetBytes)
      : records_(records),
        budgetBytes_(budgetBytes),
        maxRecords_(budgetBytes / sizeof(subsublist_)) {
    records_.clear();
  }

  // Room for as many records as a region of `regionWords` words can give, or
  // the budget allows: a reservation only, whose pages are touched as records
  // come, so that the records never grow by copying. Without the memory they
  // grow as needed.
  void reserve(uint64_t regionWords) {
    try {
      records_.reserve(size_t(std::min<uint64_t>(regionWords, maxRecords_)));
    } catch (const std::bad_alloc&) {
    }
  }

  // Keeps the text of `length` bytes at `textOffset` that the pointer word at
  // `pointerOffset` (whose value is `firstPointer`) leads to; all offsets from
  // the subfile's start. False, keeping nothing, when the budget has no room.
  [[nodiscard]] bool add(int32_t pointerOffset, int32_t firstPointer, int32_t textOffset,
                         size_t length) {
    if (records_.size() >= maxRecords_) return false;
    records_.push_back({pointerOffset, firstPointer, textOffset, 0, uint16_t(length)});
    return true;
  }

  // Whether the records and `textBytes` bytes of texts fit the budget together.
  bool fits(size_t textBytes) const {
    const size_t recordBytes = records_.size() * sizeof(subsublist_);
    return recordBytes <= budgetBytes_ && textBytes <= budgetBytes_ - recordBytes;
  }

  RecordVector& records() { return records_; }

 private:
  RecordVector& records_;
  size_t budgetBytes_;
  size_t maxRecords_;
};

}  // namespace wad
