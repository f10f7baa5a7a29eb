// Archives built to make a scan take memory: millions of records, and texts
// that would need more than the text-memory limit. Peak memory is read from
// the kernel (VmHWM), so it counts every allocator the scan may use.
#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "little_endian.h"
#include "memory_source.h"
#include "wad_scanner.h"

#if defined(__SANITIZE_ADDRESS__)
#define WADTEXTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WADTEXTS_ASAN 1
#endif
#endif

namespace wad {
namespace {

int64_t statusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
  return -1;
}

// Measures how far resident memory rises above its level at construction.
// Unavailable under AddressSanitizer, whose quarantine and shadow memory would
// count too, and where /proc/self/clear_refs cannot be written.
class PeakMemory {
 public:
  PeakMemory() {
#ifndef WADTEXTS_ASAN
    // Memory freed earlier but still held by malloc would be reused unseen.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // resets VmHWM to the current resident size
    clear.flush();
    available_ = bool(clear);
#endif
    start_ = statusBytes("VmRSS:");
  }
  bool available() const { return available_ && start_ > 0; }
  int64_t rise() const { return statusBytes("VmHWM:") - start_; }

 private:
  bool available_ = false;
  int64_t start_ = 0;
};

// One extended-layout subfile whose text region is `words` copies of `word`.
std::vector<uint8_t> regionOf(int32_t word, size_t words) {
  std::vector<uint8_t> region(words * 4);
  for (size_t i = 0; i < words; ++i) encodeInt32(region.data() + 4 * i, word);
  return region;
}

TEST(ScanMemory, MillionsOfRecordsStayCompact) {
  // Every region word is 0x00100104: a pointer to a region word, which holds
  // the same value, which leads to the text 04 01 10. Two million records.
  constexpr int32_t kWord = 0x00100104;
  constexpr size_t kWords = size_t(2) << 20;
  build::SubfilePlan plan;
  plan.extraRegion = regionOf(kWord, kWords);
  std::vector<uint8_t> bytes = build::buildArchive({{1, true, {plan}}}).bytes;
  plan.extraRegion.clear();
  plan.extraRegion.shrink_to_fit();

  PeakMemory peak;
  WadScanner scanner;
  ScanResults results;
  const ScanReport report =
      scanner.scan(std::make_unique<testing::MemorySource>(std::move(bytes)), results);
  ASSERT_EQ(report.outcome, ScanOutcome::kComplete) << report.message;
  const SharedTextTable table = results.textTable(1, 1);
  ASSERT_EQ(table->size(), kWords);
  const int32_t region = build::regionStart(true);
  EXPECT_EQ(table->record(0).pointerOffset, region);
  EXPECT_EQ(table->record(kWords - 1).pointerOffset, region + int32_t(4 * (kWords - 1)));
  EXPECT_EQ(table->record(kWords - 1).textOffset, kWord);
  EXPECT_EQ(table->escaped(kWords - 1), "$04$01$10");

  // A record and its place in one shared copy of the text: no strings per record.
  const size_t records = kWords * sizeof(subsublist_);
  EXPECT_LE(table->memoryBytes(), records + 4096);
  if (peak.available()) {
    // The archive itself (8 MiB) is already resident; the scan's scratch and
    // the finished table may both be alive for a moment.
    EXPECT_LE(peak.rise(), int64_t(2 * records + (16 << 20))) << "records: " << records;
  }
}

TEST(ScanMemory, TextsOverTheLimitStopTheScanBeforeTheirBytesAreTaken) {
  // 32768 different texts of 1000 bytes: 32 MB of texts against a 4 MiB limit.
  build::SubfilePlan plan;
  for (int i = 0; i < 32768; ++i) {
    std::string text(1000, char('A' + i % 26));
    text[0] = '\x05';
    text[1] = char(0x80 | (i & 0x7F));
    plan.texts.push_back(std::move(text));
  }
  std::vector<uint8_t> bytes = build::buildArchive({{1, true, {plan}}}).bytes;
  plan.texts.clear();
  plan.texts.shrink_to_fit();

  constexpr size_t kLimit = size_t(4) << 20;
  PeakMemory peak;
  WadScanner scanner;
  scanner.setTextMemoryLimit(kLimit);
  ScanResults results;
  const ScanReport report =
      scanner.scan(std::make_unique<testing::MemorySource>(std::move(bytes)), results);
  EXPECT_EQ(report.outcome, ScanOutcome::kTextMemoryLimit);
  EXPECT_EQ(report.message,
            "Too many texts: entry 1, subfile 1 would take the texts over 4 MiB; the scan stops "
            "here");
  EXPECT_EQ(results.listedCount(), 1);
  EXPECT_FALSE(results.hasTextTable(1, 1));
  if (peak.available()) {
    EXPECT_LE(peak.rise(), int64_t(2 * kLimit + (8 << 20)));
  }
}

}  // namespace
}  // namespace wad
