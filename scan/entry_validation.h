// The archive's directory and the test that decides which of its entries hold
// subfiles. See doc/format.md for the layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "archive_format.h"
#include "scan_reasons.h"
#include "scan_results.h"

namespace wad {

// A directory row is worth reading only if its offset is positive and its size
// exceeds 512 KiB; smaller entries cannot hold a subfile table.
bool isCandidateRow(int32_t entryOffset, int32_t entrySize);
// Why a row that is no candidate is skipped. REQUIRES: !isCandidateRow(...).
RowReason whyNotCandidate(int32_t entryOffset, int32_t entrySize);

struct ValidatedEntry {
  bool extendedLayout = false;
  int subfileCount = 0;
  std::array<Subfile, kMaxSubfiles> subfiles{};
};

// Tests the subfile table of the entry at entryOffset of entrySize bytes.
// Returns the subfiles it records, or nothing when the entry is rejected; then
// `why`, when given, names the first check that failed.
std::optional<ValidatedEntry> validateSubfileTable(int32_t entryOffset, int32_t entrySize,
                                                   const uint8_t (&table)[kSubfileTableBytes],
                                                   RowReason* why = nullptr);

}  // namespace wad
