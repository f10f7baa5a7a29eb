/*
 * Gathers one record's offsets with its escaped and body forms, made per call.
 */
#include "text_table.h"

namespace wad {

subsublist_ TextTable::at(size_t i) const {
  const Record& r = records_[i];
  const Bytes b = body(i);
  return {r.pointerOffset, r.firstPointer, r.textOffset, escaped(i), std::string(b.begin(), b.end())};
}

}  // namespace wad
