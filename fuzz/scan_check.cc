#include "scan_check.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "archive_bytes.h"
#include "archive_format.h"
#include "memory_source.h"
#include "recipe.h"
#include "reference_scan.h"
#include "scan_invariants.h"
#include "scan_recorder.h"
#include "wad_scanner.h"

#define FUZZ_CHECK(cond, ...)                                   \
  do {                                                          \
    if (!(cond)) {                                              \
      std::fprintf(stderr, "scan check failed: %s\n  ", #cond); \
      std::fprintf(stderr, __VA_ARGS__);                        \
      std::fputc('\n', stderr);                                 \
      __builtin_trap();                                         \
    }                                                           \
  } while (0)

namespace wad::fuzz {
namespace {

using testing::add32;

// The scan found what the plain reading finds. When a memory limit stopped
// the scan, what it stored before stopping must still match.
void checkAgainstReference(const ScanResults& res, const ScanReport& report, const Reference& ref,
                           bool stoppedByLimit) {
  FUZZ_CHECK(size_t(res.acceptedCount()) == ref.accepted.size(), "%d accepted, %zu expected",
             res.acceptedCount(), ref.accepted.size());
  if (!stoppedByLimit) {
    FUZZ_CHECK(report.outcome == ref.outcome, "outcome %d, %d expected", int(report.outcome),
               int(ref.outcome));
    FUZZ_CHECK(res.listedCount() == ref.listed, "%d listed, %d expected", res.listedCount(),
               ref.listed);
  } else {
    FUZZ_CHECK(res.listedCount() <= ref.listed, "%d listed, at most %d expected", res.listedCount(),
               ref.listed);
  }
  bool stopped = false;  // a subfile was left without its table by the limit
  for (size_t i = 0; i < ref.accepted.size(); ++i) {
    const RefEntry& want = ref.accepted[i];
    const int e = want.row;
    FUZZ_CHECK(res.acceptedEntryAt(int(i)) == e, "accepted #%zu is %d, %d expected", i,
               res.acceptedEntryAt(int(i)), e);
    FUZZ_CHECK(res.extendedLayout(e) == want.extended, "entry %d: layout", e);
    FUZZ_CHECK(size_t(res.subfileCount(e)) == want.subfiles.size(), "entry %d: %d subfiles, %zu", e,
               res.subfileCount(e), want.subfiles.size());
    for (size_t n = 0; n < want.subfiles.size(); ++n) {
      const Subfile got = res.subfile(e, int(n) + 1);
      FUZZ_CHECK(got.offset == want.subfiles[n].offset && got.size == want.subfiles[n].size,
                 "entry %d subfile %zu: (%d, %d), (%d, %d) expected", e, n + 1, got.offset,
                 got.size, want.subfiles[n].offset, want.subfiles[n].size);
      const bool has = res.hasTextTable(e, int(n) + 1);
      const RefSubfile* w = n < want.searched.size() ? &want.searched[n] : nullptr;
      const bool wantHas = w && w->hasTable && int(i) < res.listedCount();
      if (stoppedByLimit && !has && wantHas) stopped = true;
      if (stopped) {
        FUZZ_CHECK(!has, "entry %d subfile %zu: a table after the scan stopped", e, n + 1);
        continue;
      }
      FUZZ_CHECK(has == wantHas, "entry %d subfile %zu: hasTextTable %d, %d expected", e, n + 1,
                 has, wantHas);
      if (!has) continue;
      const TextTable& table = *res.textTable(e, int(n) + 1);
      FUZZ_CHECK(table.size() == w->texts.size(), "entry %d subfile %zu: %zu texts, %zu expected",
                 e, n + 1, table.size(), w->texts.size());
      const int64_t regionWords = (int64_t(add32(got.offset, got.size)) - w->regionStart) / 4;
      FUZZ_CHECK(int64_t(table.size()) <= regionWords + 1, "%zu texts from %lld region words",
                 table.size(), static_cast<long long>(regionWords));
      for (size_t t = 0; t < table.size(); ++t) {
        const subsublist_& r = table.record(t);
        const RefText& x = w->texts[t];
        const Bytes text = table.text(t);
        FUZZ_CHECK(r.pointerOffset == x.pointerOffset && r.firstPointer == x.firstPointer &&
                       r.textOffset == x.textOffset &&
                       std::equal(text.begin(), text.end(), x.text.begin(), x.text.end()),
                   "entry %d subfile %zu text %zu: (%d, %d, %d, %zu bytes), (%d, %d, %d, %zu) "
                   "expected",
                   e, n + 1, t, r.pointerOffset, r.firstPointer, r.textOffset, text.size(),
                   x.pointerOffset, x.firstPointer, x.textOffset, x.text.size());
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> archiveOf(const uint8_t* data, size_t size) {
  return decode(data, size).archive.bytes;
}

std::string checkScanInput(const uint8_t* data, size_t size) {
  // One case whose archive bytes keep their memory from input to input: a
  // megabyte of fresh pages per input costs more than its scans.
  static Case c;
  decode(data, size, c);
  const std::vector<uint8_t>& bytes = c.archive.bytes;

  // One scanner and one results object for every input, as in the window: a
  // scan must not see anything of the one before.
  static WadScanner scanner;
  static ScanResults results;
  scanner.setTextMemoryLimit(c.memoryLimit);
  scanner.setMapFrom(0);  // the archives are small: map every subfile
  const testing::FileChange change = c.fault == Fault::kNone ? testing::FileChange::kNone
                                     : c.fault == Fault::kOverwriteAtRead
                                         ? testing::FileChange::kRewritten
                                         : testing::FileChange::kCutOrFailed;

  // Each input is scanned through reads only, and then through a mapping.
  auto scan = [&](bool mapped) {
    testing::ScanRecorder recorder;
    testing::ReadTally reads;
    const ScanReport report = scanner.scan(
        std::make_unique<testing::CountingSource>(sourceOf(c, mapped), reads), results, &recorder);
    const std::string broken =
        testing::brokenScanInvariant(results, report, &recorder, bytes, change);
    FUZZ_CHECK(broken.empty(), "%s (%s)", broken.c_str(), mapped ? "mapped" : "reads");
    // Reads follow the archive's size, wherever its pointers lead.
    const uint64_t readBound =
        testing::scanReadBound(results, bytes, c.memoryLimit, reads.mappings > 0);
    FUZZ_CHECK(reads.bytesTaken() <= readBound,
               "%llu bytes taken (%llu mapped), at most %llu expected (%zu-byte archive)",
               static_cast<unsigned long long>(reads.bytesTaken()),
               static_cast<unsigned long long>(reads.bytesMapped),
               static_cast<unsigned long long>(readBound), bytes.size());
    if (c.fault == Fault::kNone) {
      const bool stoppedByLimit = report.outcome == ScanOutcome::kTextMemoryLimit;
      FUZZ_CHECK(!stoppedByLimit || c.memoryLimit < WadScanner::kDefaultTextMemoryLimit,
                 "over the default limit: %s", report.message.c_str());
      checkAgainstReference(results, report, referenceScan(bytes), stoppedByLimit);
    }
    return std::make_pair(report, testing::describeScan(results, report));
  };
  const std::string throughReads = scan(false).second;
  const auto [report, throughMapping] = scan(true);
  // A file that changes at the Nth read changes at another point of a mapped
  // scan, which reads less; otherwise both must find the same.
  if (c.fault == Fault::kNone || c.fault == Fault::kFailFrom) {
    FUZZ_CHECK(throughMapping == throughReads, "through a mapping:\n%s\nthrough reads:\n%s",
               throughMapping.c_str(), throughReads.c_str());
  }

  size_t tables = 0, texts = 0;
  for (int i = 0; i < results.listedCount(); ++i) {
    const int e = results.listedEntryAt(i);
    for (int n = 1; n <= results.subfileCount(e); ++n) {
      tables += results.hasTextTable(e, n);
      texts += results.textTable(e, n)->size();
    }
  }
  std::string summary = "outcome " + std::to_string(int(report.outcome)) + ", " +
                        std::to_string(results.acceptedCount()) + " accepted, " +
                        std::to_string(results.listedCount()) + " listed, " +
                        std::to_string(tables) + " tables, " + std::to_string(texts) + " texts; " +
                        report.message;
  // libFuzzer runs an input again, looking for leaks, whenever it allocated
  // more blocks than it freed. The scanner keeps its last source to the next
  // scan and the results keep their tables: a scan of no bytes lets both go,
  // so that each input frees what it took.
  scanner.scan(std::make_unique<testing::MemorySource>(std::vector<uint8_t>{}), results);
  return summary;
}

}  // namespace wad::fuzz
