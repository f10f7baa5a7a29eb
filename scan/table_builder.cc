#include "table_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "little_endian.h"
#include "run_both.h"

namespace wad {

SearchEnd buildTable(ArchiveFile& file, const HeldBytes& held, int32_t offset, RecordSink& sink,
                     TableArena& arena, ScanProgress& progress, SharedTextTable& table) {
  using Record = subsublist_;
  RecordVector& found = sink.records();
  auto at = [&](int32_t relative) -> int64_t { return wrappingAdd(offset, relative); };
  uint64_t total = 0;
  int64_t first = INT64_MAX, end = INT64_MIN;
  bool allHeld = held.size > 0;
  for (const Record& r : found) {
    total += r.textLength;
    first = std::min<int64_t>(first, r.textOffset);
    end = std::max<int64_t>(end, int64_t(r.textOffset) + r.textLength);
    allHeld = allHeld && held.holds(at(r.textOffset), r.textLength);
  }
  if (found.empty()) {
    table = std::make_shared<const TextTable>();
    return SearchEnd::kFinished;
  }
  // The texts overlap when they would need more bytes than the span they cover.
  const bool overlapping = total > uint64_t(end - first);
  const size_t stored = size_t(overlapping ? uint64_t(end - first) : total);
  if (!sink.fits(stored)) return SearchEnd::kOverBudget;
  const size_t recordBytes = found.size() * sizeof(Record);

  // A table of many records takes the scratch over rather than a copy of it:
  // fresh memory is costly to touch.
  const bool takeScratch = recordBytes >= TableArena::kBlockBytes;
  TableArena::Room room = arena.allocate(takeScratch ? stored : recordBytes + stored);
  Record* records;
  uint8_t* bytes;
  std::shared_ptr<const void> storage;
  if (takeScratch) {
    struct Storage {
      RecordVector records;
      std::shared_ptr<const void> bytes;
    };
    auto owner = std::make_shared<Storage>(Storage{std::move(found), std::move(room.block)});
    found = RecordVector();
    records = owner->records.data();
    bytes = static_cast<uint8_t*>(room.data);
    storage = std::move(owner);
  } else {
    records = static_cast<Record*>(room.data);
    std::memcpy(records, found.data(), recordBytes);
    bytes = static_cast<uint8_t*>(room.data) + recordBytes;
    storage = std::move(room.block);
  }
  const size_t count = recordBytes / sizeof(Record);
  // Texts all in memory are copied in two halves at once, when there are
  // enough of them to be worth a second thread (the copy then reads nothing).
  const bool twoThreads = allHeld && stored >= kTwoThreadCopyBytes;
  auto copyInHalves = [&](size_t n, auto&& copyPart, size_t half) {
    return runBoth(
        twoThreads && half > 0 && half < n, [&] { return copyPart(0, half); },
        [&] { return copyPart(half, n); });
  };
  // Copies n bytes at pos from the held bytes, or reads them; zeros for bytes
  // the file no longer has.
  auto copy = [&](int64_t pos, size_t n, uint8_t* dst) {
    size_t got;
    if (held.holds(pos, n)) {
      std::memcpy(dst, held.at(pos), n);
      got = n;
    } else {
      file.seek(pos);
      got = file.readUpTo(dst, n);
    }
    std::memset(dst + got, 0, n - got);
  };
  if (!overlapping) {
    // About a MiB of text bytes copied, at most 4 MiB, between two looks at the flag.
    constexpr size_t kRecordsPerCheckpoint = size_t(1) << 12;
    uint32_t start = 0;
    for (size_t i = 0; i < count; ++i) {
      records[i].textStart = start;
      start += records[i].textLength;
    }
    // Texts that were not held are read in file order, so that the cache
    // reads each block once however the texts lie.
    std::vector<uint32_t> order;
    if (held.size == 0) {
      order.resize(count);
      for (size_t i = 0; i < count; ++i) order[i] = uint32_t(i);
      std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return records[x].textOffset < records[y].textOffset;
      });
    }
    auto copyRecords = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        if ((i - from) % kRecordsPerCheckpoint == 0 && progress.cancelled()) return false;
        const Record& r = records[order.empty() ? i : order[i]];
        copy(at(r.textOffset), r.textLength, bytes + r.textStart);
      }
      return true;
    };
    if (!copyInHalves(count, copyRecords, count / 2)) return SearchEnd::kCancelled;
  } else {
    // Keep the bytes the texts span once. Every text was read at
    // offset + textOffset without wrapping, so the span is one run of the file,
    // copied a run at a time so that a cancel waits for one run only.
    auto copyRuns = [&](size_t from, size_t to) {
      for (size_t done = from; done < to; done += kRunBytes) {
        if (progress.cancelled()) return false;
        copy(int64_t(offset) + first + int64_t(done), std::min(kRunBytes, to - done), bytes + done);
      }
      return true;
    };
    if (!copyInHalves(stored, copyRuns, stored / 2 / kRunBytes * kRunBytes))
      return SearchEnd::kCancelled;
    for (size_t i = 0; i < count; ++i)
      records[i].textStart = uint32_t(records[i].textOffset - first);
  }
  table = std::make_shared<const TextTable>(std::span<const Record>(records, count),
                                            Bytes(bytes, stored), std::move(storage));
  return SearchEnd::kFinished;
}

}  // namespace wad
