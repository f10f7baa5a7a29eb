// Helpers shared by the scanning library's tests: subfiles written byte by byte
// from the layout rules, archives holding them, and in-memory scans.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "archive_format.h"
#include "little_endian.h"
#include "memory_source.h"
#include "scan_results.h"
#include "text_table.h"
#include "wad_scanner.h"

namespace wad::testing {

// Where the word region of a subfile starts when its chunks have their smallest
// usual lengths.
constexpr int32_t kExtendedRegion = shortestRegionStart(true);  // 260
constexpr int32_t kPlainRegion = shortestRegionStart(false);    // 224

// The shape of the chunks in front of a subfile's word region.
struct ChunkShape {
  int32_t preambleBytes = -1;  // -1: the preamble of the entry's layout
  int leadingChunks = -1;      // -1: as many as the entry's layout has
  int32_t recordLength = kMinRecordChunk;
  int32_t recordCount = 1;
  std::vector<int32_t> trailingLengths = {kShortChunkLength, kShortChunkLength};
};

// A subfile written by hand: preamble of zeros, then chunks whose length words
// are as given and whose bodies are zeros, then whatever the test puts in.
class SubfileBytes {
 public:
  explicit SubfileBytes(bool extendedLayout, const ChunkShape& shape = {}) {
    const int32_t preamble = shape.preambleBytes >= 0
                                 ? shape.preambleBytes
                                 : (extendedLayout ? kPreambleExtended : kPreamblePlain);
    const int leading = shape.leadingChunks >= 0
                            ? shape.leadingChunks
                            : (extendedLayout ? kLeadingChunksExtended : kLeadingChunksPlain);
    bytes_.assign(size_t(preamble), 0);
    for (int i = 0; i < leading; ++i) chunk(kShortChunkLength);
    appendWord(shape.recordLength);
    appendWord(shape.recordCount);
    // A record chunk too long to hold is left without its body; the scan can
    // never get past it anyway.
    if (shape.recordLength >= kRecordChunkHeaderBytes && shape.recordLength <= (1 << 20))
      bytes_.resize(bytes_.size() + size_t(shape.recordLength - kRecordChunkHeaderBytes), 0);
    for (int32_t length : shape.trailingLengths) chunk(length);
    regionStart_ = int32_t(bytes_.size());
  }

  // From the subfile's start: where the chunks end.
  int32_t regionStart() const { return regionStart_; }
  int32_t size() const { return int32_t(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Writes at a position counted from the subfile's start, growing it as needed.
  SubfileBytes& word(int32_t at, int32_t value) {
    grow(at + 4);
    encodeInt32(bytes_.data() + at, value);
    return *this;
  }
  SubfileBytes& put(int32_t at, std::string_view raw) {
    grow(at + int32_t(raw.size()));
    for (size_t i = 0; i < raw.size(); ++i) bytes_[size_t(at) + i] = uint8_t(raw[i]);
    return *this;
  }
  SubfileBytes& resize(int32_t size) {
    bytes_.resize(size_t(size), 0);
    return *this;
  }

 private:
  void appendWord(int32_t value) {
    bytes_.resize(bytes_.size() + 4);
    encodeInt32(bytes_.data() + bytes_.size() - 4, value);
  }
  void chunk(int32_t length) {
    appendWord(length);
    if (length > 4) bytes_.resize(bytes_.size() + size_t(length - 4), 0);
  }
  void grow(int32_t end) {
    if (bytes_.size() < size_t(end)) bytes_.resize(size_t(end), 0);
  }

  std::vector<uint8_t> bytes_;
  int32_t regionStart_ = 0;
};

// An archive whose only entry (directory row 1) holds the given subfiles as they are.
inline build::Archive archiveOf(bool extendedLayout, const std::vector<SubfileBytes>& subfiles) {
  build::EntryPlan entry;
  entry.row = 1;
  entry.extendedLayout = extendedLayout;
  for (const SubfileBytes& s : subfiles) {
    build::SubfilePlan plan;
    plan.rawContent = s.bytes();
    entry.subfiles.push_back(std::move(plan));
  }
  return build::buildArchive({entry});
}

// A subfile with two texts, "Alpha" and "Omega", padded to 1000 bytes.
inline build::SubfilePlan twoTexts() {
  build::SubfilePlan s;
  s.texts = {
      "\x01"
      "Alpha",
      "\x01"
      "Omega"};
  s.minSize = 1000;
  return s;
}

// Absolute position of a subfile's first byte.
inline int64_t subfileStart(const build::Archive& a, size_t entry, size_t subfile) {
  return a.entries.at(entry).subfiles.at(subfile).offset;
}

// Scans bytes held in memory with a fresh scanner.
inline ScanReport scanBytes(std::vector<uint8_t> bytes, ScanResults& results,
                            ScanObserver* observer = nullptr) {
  WadScanner scanner;
  return scanner.scan(std::make_unique<MemorySource>(std::move(bytes)), results, observer);
}

// The ways a subfile's words can be searched, each forced on a small archive.
enum class SearchWay {
  kHeld,         // its bytes read into memory first (the default for small subfiles)
  kMapped,       // in the file's mapping
  kWindows,      // in windows of 256 KiB, two held at a time
  kThroughFile,  // every word, pointer and text read through the file's cache
};
inline const char* nameOf(SearchWay way) {
  switch (way) {
    case SearchWay::kHeld:
      return "Held";
    case SearchWay::kMapped:
      return "Mapped";
    case SearchWay::kWindows:
      return "Windows";
    case SearchWay::kThroughFile:
      return "ThroughFile";
  }
  return "?";
}
inline void PrintTo(SearchWay way, std::ostream* os) { *os << nameOf(way); }
constexpr SearchWay kEverySearchWay[] = {SearchWay::kHeld, SearchWay::kMapped, SearchWay::kWindows,
                                         SearchWay::kThroughFile};

// Scans bytes held in memory with a fresh scanner that searches every subfile
// `way`; a hold limit for windows larger than the smallest (windowBytes).
inline ScanReport scanBytesBy(SearchWay way, std::vector<uint8_t> bytes, ScanResults& results,
                              size_t windowsHoldLimit = 1) {
  WadScanner scanner;
  auto source = std::make_unique<MemorySource>(std::move(bytes));
  switch (way) {
    case SearchWay::kHeld:
      break;
    case SearchWay::kMapped:
      source->offerMapping();
      scanner.setMapFrom(0);
      break;
    case SearchWay::kWindows:
      scanner.setHoldLimit(windowsHoldLimit);
      break;
    case SearchWay::kThroughFile:
      scanner.setHoldLimit(TextSearch::kHoldNothing);
      break;
  }
  return scanner.scan(std::move(source), results);
}

// One text of a table as a byte string.
inline std::string textAt(const TextTable& table, size_t i) {
  const Bytes b = table.text(i);
  return std::string(b.begin(), b.end());
}

// The body form of one text of a table as a byte string.
inline std::string bodyAt(const TextTable& table, size_t i) {
  const Bytes b = table.body(i);
  return std::string(b.begin(), b.end());
}

// What the tests compare a found text with.
struct ExpectedText {
  int32_t pointerOffset;
  int32_t firstPointer;
  int32_t textOffset;
  std::string escaped;
  std::string body;
};

inline void PrintTo(const ExpectedText& t, std::ostream* os) {
  *os << "{" << t.pointerOffset << ", " << t.firstPointer << ", " << t.textOffset << ", \""
      << t.escaped << "\", " << ::testing::PrintToString(t.body) << "}";
}

// The records of a table in the form the tests compare.
inline std::vector<ExpectedText> recordsOf(const TextTable& table) {
  std::vector<ExpectedText> out;
  for (size_t i = 0; i < table.size(); ++i) {
    const subsublist_& s = table.record(i);
    out.push_back(
        {s.pointerOffset, s.firstPointer, s.textOffset, table.escaped(i), bodyAt(table, i)});
  }
  return out;
}

inline bool operator==(const ExpectedText& a, const ExpectedText& b) {
  return a.pointerOffset == b.pointerOffset && a.firstPointer == b.firstPointer &&
         a.textOffset == b.textOffset && a.escaped == b.escaped && a.body == b.body;
}

}  // namespace wad::testing
