/*
 * Stores what a scan finds in one slot per directory row, beside a list of accepted entry numbers
 * whose first listedCount_ members count as listed. An entry is accepted first, which wipes its
 * slot, and its tables and reasons must be stored after that. Entry and subfile numbers start at
 * 1, while positions in the lists start at 0. Out-of-range numbers are ignored by the setters and
 * answered with an empty value, 0 or null by the getters.
 */
#include "scan_results.h"

#include <algorithm>

namespace wad {
namespace {
const SharedTextTable& emptyTable() {
  static const SharedTextTable table = std::make_shared<const TextTable>();
  return table;
}
}  // namespace

ScanResults::ScanResults() : entries_(kDirectoryRows) {}

void ScanResults::reset() {
  accepted_.clear();
  listedCount_ = 0;
  for (EntryRecord& e : entries_) e = EntryRecord{};
  rowReasons_.fill(RowReason{});
}

EntryRecord* ScanResults::mutableEntry(int entryNumber) {
  if (entryNumber < 1 || entryNumber > kDirectoryRows) return nullptr;
  return &entries_[size_t(entryNumber - 1)];
}

const EntryRecord* ScanResults::entry(int entryNumber) const {
  if (entryNumber < 1 || entryNumber > kDirectoryRows) return nullptr;
  return &entries_[size_t(entryNumber - 1)];
}

// Checks against kMaxSubfiles, not the entry's own subfileCount: a slot past that count is still
// readable and holds its default contents.
const EntryRecord* ScanResults::slotOwner(int entryNumber, int subfile) const {
  const EntryRecord* e = entry(entryNumber);
  if (!e || subfile < 1 || subfile > kMaxSubfiles) return nullptr;
  return e;
}

// Subfiles past kMaxSubfiles are dropped and the count is capped to match. Entries must be
// accepted in ascending order, each once, because rowReason() does a binary search over accepted_.
void ScanResults::acceptEntry(int entryNumber, bool extendedLayout,
                              std::span<const Subfile> subfiles) {
  EntryRecord* e = mutableEntry(entryNumber);
  if (!e) return;
  *e = EntryRecord{};
  e->extendedLayout = extendedLayout;
  for (size_t i = 0; i < subfiles.size() && i < kMaxSubfiles; ++i) e->subfiles[i] = subfiles[i];
  e->subfileCount = int32_t(subfiles.size() < kMaxSubfiles ? subfiles.size() : kMaxSubfiles);
  accepted_.push_back(entryNumber);
}

// Moves the next accepted entry into the listed part: with 2 and 5 accepted, successive calls
// return 2, 5 and then 0, which is no entry number.
int ScanResults::beginListingNext() {
  if (listedCount_ >= acceptedCount()) return 0;
  return accepted_[size_t(listedCount_++)];
}

// Leaves a null pointer, which hasTextTable() reads as no table; storing a null table has the
// opposite effect.
void ScanResults::clearTextTable(int entryNumber, int subfile) {
  EntryRecord* e = mutableEntry(entryNumber);
  if (!e || subfile < 1 || subfile > kMaxSubfiles) return;
  e->textTables[size_t(subfile - 1)].reset();
}

void ScanResults::storeTextTable(int entryNumber, int subfile, SharedTextTable table) {
  EntryRecord* e = mutableEntry(entryNumber);
  if (!e || subfile < 1 || subfile > kMaxSubfiles) return;
  // A stored table is there even when it came as null: an empty one stands in.
  e->textTables[size_t(subfile - 1)] = table ? std::move(table) : emptyTable();
}

void ScanResults::setRowReason(int entryNumber, const RowReason& reason) {
  if (entryNumber < 1 || entryNumber > kDirectoryRows) return;
  rowReasons_[size_t(entryNumber - 1)] = reason;
}

void ScanResults::setNoTableReason(int entryNumber, int subfile, const SubfileReason& reason) {
  EntryRecord* e = mutableEntry(entryNumber);
  if (!e || subfile < 1 || subfile > kMaxSubfiles) return;
  e->noTableReasons[size_t(subfile - 1)] = reason;
}

RowReason ScanResults::rowReason(int entryNumber) const {
  if (entryNumber < 1 || entryNumber > kDirectoryRows) return {};
  const RowReason& reason = rowReasons_[size_t(entryNumber - 1)];
  // A row recorded as kListed is reported so only once beginListingNext() has passed it. With 2, 5
  // and 9 accepted and one listed, row 5 still answers kNotReached, the default.
  if (reason.check != RowCheck::kListed) return reason;
  const auto listedEnd = accepted_.begin() + listedCount_;
  return std::binary_search(accepted_.begin(), listedEnd, entryNumber) ? reason : RowReason{};
}

// A stored table outranks whatever reason the slot holds, so a stale reason does no harm.
SubfileReason ScanResults::noTableReason(int entryNumber, int subfile) const {
  if (hasTextTable(entryNumber, subfile)) return {SubfileCheck::kTextTable};
  const EntryRecord* e = slotOwner(entryNumber, subfile);
  return e ? e->noTableReasons[size_t(subfile - 1)] : SubfileReason{};
}

int ScanResults::listedEntryAt(int row) const {
  return row >= 0 && row < listedCount_ ? accepted_[size_t(row)] : 0;
}

int ScanResults::acceptedEntryAt(int index) const {
  return index >= 0 && index < acceptedCount() ? accepted_[size_t(index)] : 0;
}

int ScanResults::subfileCount(int entryNumber) const {
  const EntryRecord* e = entry(entryNumber);
  return e ? e->subfileCount : 0;
}

bool ScanResults::extendedLayout(int entryNumber) const {
  const EntryRecord* e = entry(entryNumber);
  return e && e->extendedLayout;
}

Subfile ScanResults::subfile(int entryNumber, int subfile) const {
  const EntryRecord* e = slotOwner(entryNumber, subfile);
  return e ? e->subfiles[size_t(subfile - 1)] : Subfile{};
}

bool ScanResults::hasTextTable(int entryNumber, int subfile) const {
  const EntryRecord* e = slotOwner(entryNumber, subfile);
  return e && e->textTables[size_t(subfile - 1)] != nullptr;
}

// Never null, but an empty result may mean no table or a table without texts; hasTextTable() tells
// them apart.
SharedTextTable ScanResults::textTable(int entryNumber, int subfile) const {
  const EntryRecord* e = slotOwner(entryNumber, subfile);
  if (!e || !e->textTables[size_t(subfile - 1)]) return emptyTable();
  return e->textTables[size_t(subfile - 1)];
}

}  // namespace wad
