// The texts found in one subfile, in the order found. A table is built once and
// then never changes, so a window can keep showing one while a new scan runs.
//
// Each text keeps only its raw bytes; the escaped and body forms are made on
// demand. The bytes live either in one arena (texts back to back) or, when the
// texts overlap so much that the arena would be larger, in one copy of the
// subfile bytes that they span; records point into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "text_escape.h"

namespace wad {

// One text found in a subfile: the pointer chain that led to it and where its
// raw bytes lie in its table. Its escaped and body forms are not stored but made
// from those bytes when asked for (TextTable::escaped, TextTable::body).
struct subsublist_ {
  int32_t pointerOffset;  // from the subfile's start, the word that led here
  int32_t firstPointer;   // that word's value: where the second pointer is
  int32_t textOffset;     // the second pointer's value: where the text starts
  uint32_t textStart;     // into the table's bytes
  uint16_t textLength;    // 0..1024
};

class TextTable {
 public:
  TextTable() = default;
  // Records and bytes kept in memory that `storage` owns (a block shared by
  // several tables). REQUIRES: every record's text lies within bytes, and both
  // stay valid while storage lives.
  TextTable(std::span<const subsublist_> records, Bytes bytes, std::shared_ptr<const void> storage)
      : records_(records), bytes_(bytes), storage_(std::move(storage)) {}
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // REQUIRES: i < size() for all accessors below.
  const subsublist_& record(size_t i) const { return records_[i]; }
  Bytes text(size_t i) const {
    return Bytes(bytes_.data() + records_[i].textStart, records_[i].textLength);
  }
  std::string escaped(size_t i) const { return escapedForm(text(i)); }
  Bytes body(size_t i) const { return bodyForm(text(i)); }

  // Bytes held for the texts, records included.
  size_t memoryBytes() const { return records_.size() * sizeof(subsublist_) + bytes_.size(); }

 private:
  std::span<const subsublist_> records_;
  Bytes bytes_;
  std::shared_ptr<const void> storage_;
};

using SharedTextTable = std::shared_ptr<const TextTable>;

}  // namespace wad
