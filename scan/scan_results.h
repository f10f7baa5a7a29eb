// Everything one scan learns about an archive: the accepted entries, the
// subfiles of each, and the texts found in each subfile. The scanner writes it;
// the window and the dumper only read it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "text_table.h"

namespace wad {

constexpr int kDirectoryRows = 256;
constexpr int kSubfileSlots = 12;
constexpr int kMaxSubfiles = 5;

struct Subfile {
  int32_t offset = 0;  // absolute position of the first byte
  int32_t size = 0;
};

struct EntryRecord {
  bool extendedLayout = false;
  int32_t subfileCount = 0;
  // Slots 1..12 are stored at [0..11]; only 1..subfileCount are ever filled.
  std::array<Subfile, kSubfileSlots> subfiles{};
  std::array<bool, kSubfileSlots> hasTextTable{};
  std::array<SharedTextTable, kSubfileSlots> textTables{};
};

class ScanResults {
 public:
  ScanResults();

  void reset();
  // REQUIRES: 1 <= entryNumber <= 256, entries accepted in ascending order,
  // subfiles.size() <= 5.
  void acceptEntry(int entryNumber, bool extendedLayout, std::span<const Subfile> subfiles);
  // Returns the entry number now listed. REQUIRES: listedCount() < acceptedCount().
  int beginListingNext();
  // REQUIRES: the entry is accepted and 1 <= subfile <= its subfile count.
  void clearTextTable(int entryNumber, int subfile);
  void storeTextTable(int entryNumber, int subfile, SharedTextTable table);

  // Queries answer "nothing" for any number out of range.
  int listedCount() const { return listedCount_; }
  int acceptedCount() const { return int(accepted_.size()); }
  // The accepted entry at row r (0-based), or 0 when row r is not listed.
  int listedEntryAt(int row) const;
  int acceptedEntryAt(int index) const;
  const EntryRecord* entry(int entryNumber) const;
  int subfileCount(int entryNumber) const;
  bool extendedLayout(int entryNumber) const;
  Subfile subfile(int entryNumber, int subfile) const;
  bool hasTextTable(int entryNumber, int subfile) const;
  // Never null: an empty table where there is none.
  SharedTextTable textTable(int entryNumber, int subfile) const;

 private:
  EntryRecord* mutableEntry(int entryNumber);
  const EntryRecord* slotOwner(int entryNumber, int subfile) const;

  std::vector<int> accepted_;
  int listedCount_ = 0;
  std::vector<EntryRecord> entries_;  // [0..255] for entry numbers 1..256
};

}  // namespace wad
