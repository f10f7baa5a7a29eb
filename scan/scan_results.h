// Everything one scan learns about an archive: the accepted entries, the
// subfiles of each, and the texts found in each subfile. The scanner writes it;
// the window and the dumper only read it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "archive_format.h"
#include "scan_reasons.h"
#include "text_table.h"

namespace wad {

struct Subfile {
  int32_t offset = 0;  // absolute position of the first byte
  int32_t size = 0;
};

struct EntryRecord {
  bool extendedLayout = false;
  int32_t subfileCount = 0;
  // One slot per subfile an entry can have: subfile n at [n - 1], filled for
  // 1..subfileCount.
  std::array<Subfile, kMaxSubfiles> subfiles{};
  // Null until the search of that subfile has finished its word scan.
  std::array<SharedTextTable, kMaxSubfiles> textTables{};
  // Why a subfile has no text table (kNotSearched until its search ends).
  std::array<SubfileReason, kMaxSubfiles> noTableReasons{};
};

class ScanResults {
 public:
  ScanResults();

  void reset();
  // REQUIRES: 1 <= entryNumber <= kDirectoryRows, entries accepted in
  // ascending order, subfiles.size() <= kMaxSubfiles.
  void acceptEntry(int entryNumber, bool extendedLayout, std::span<const Subfile> subfiles);
  // Returns the entry number now listed. REQUIRES: listedCount() < acceptedCount().
  int beginListingNext();
  // REQUIRES: the entry is accepted and 1 <= subfile <= its subfile count.
  void clearTextTable(int entryNumber, int subfile);
  void storeTextTable(int entryNumber, int subfile, SharedTextTable table);
  // Why a row was not accepted (validation), or kListed for an accepted one.
  // REQUIRES: 1 <= entryNumber <= kDirectoryRows.
  void setRowReason(int entryNumber, const RowReason& reason);
  // REQUIRES: as for storeTextTable.
  void setNoTableReason(int entryNumber, int subfile, const SubfileReason& reason);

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
  // Why a row is not listed: kListed when it is, kNotReached for a row the scan
  // stopped before (an accepted row included).
  RowReason rowReason(int entryNumber) const;
  // Why a subfile has no text table: kTextTable when it has one.
  SubfileReason noTableReason(int entryNumber, int subfile) const;

 private:
  EntryRecord* mutableEntry(int entryNumber);
  const EntryRecord* slotOwner(int entryNumber, int subfile) const;

  std::vector<int> accepted_;
  int listedCount_ = 0;
  std::vector<EntryRecord> entries_;  // [0..255] for entry numbers 1..256
  std::array<RowReason, kDirectoryRows> rowReasons_{};
};

}  // namespace wad
