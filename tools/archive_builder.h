// Builds archives for tests, the bundled sample, benchmarks and fuzzing.
//
// An archive is built valid from a description (entries, their subfiles, the
// texts of each subfile) and can then be damaged one word at a time, so a test
// shows exactly the byte that matters. The layout it writes is in doc/format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive_format.h"

namespace wad::build {

// The spans the builder puts in front of an entry's subfiles: span 0 just
// larger than the floor, spans 1 and 2 (and the even span before each subfile
// after the first) small.
constexpr int32_t kFirstSpanSize = kSizeFloor + 8;
constexpr int32_t kSmallSpanSize = 8;

// One subfile laid out as the scanner expects: preamble, chunks, record chunk,
// two chunks, then a text region holding, for each text, a pointer word leading
// to a second pointer word leading to the text.
struct SubfilePlan {
  std::vector<std::string> texts;    // raw bytes; each gets a 0 terminator
  std::vector<uint8_t> extraRegion;  // raw bytes after the texts (padded to 4)
  uint32_t minSize = 0;              // pad the subfile with zeros up to this size
  std::vector<uint8_t> rawContent;   // when set, the whole subfile instead of the above
  // When set, the text region starts as these bytes (padded to 4) and the
  // pointer words, the second pointer words and the texts are written over
  // them, each part at its offset from the region's start (a multiple of 4, or
  // -1 for right after the part before it). The region grows to hold them all.
  std::vector<uint8_t> background{};
  int32_t pointersAt = -1;
  int32_t secondPointersAt = -1;
  int32_t textsAt = -1;
};

struct EntryPlan {
  int row = 0;  // directory row 1..kDirectoryRows; 0 takes the next free row
  bool extendedLayout = true;
  std::vector<SubfilePlan> subfiles;  // 0..kMaxSubfiles
};

struct SubfileLayout {
  int64_t offset = 0;  // absolute
  int32_t size = 0;
  int32_t regionStart = 0;  // from the subfile's start
  // From the subfile's start, per text: the first pointer word, the second
  // pointer word, and the text.
  std::vector<int32_t> pointerWords, secondPointerWords, textOffsets;
};

struct EntryLayout {
  int row = 0;
  int64_t offset = 0;
  int32_t size = 0;
  std::vector<SubfileLayout> subfiles;
};

// Where the parts of a subfile start, from its first byte.
int32_t chunksStart(bool extendedLayout);
int32_t regionStart(bool extendedLayout);
// The first leading chunk's length word, the record chunk's two words.
inline int32_t firstChunkWord(bool extendedLayout) { return chunksStart(extendedLayout); }
int32_t recordChunkWord(bool extendedLayout);

class Archive {
 public:
  std::vector<uint8_t> bytes;
  std::vector<EntryLayout> entries;  // in the order described

  // Sets the word at an absolute position, growing the archive as needed.
  // Throws std::out_of_range for a negative position.
  void setWord(int64_t position, int32_t value);
  // Throws std::out_of_range unless the 4 bytes are in the archive.
  int32_t word(int64_t position) const;
  void setDirectoryRow(int row, int32_t offset, int32_t size);
  // Word i (0..kTableWords - 1) of entry e's subfile table.
  void setTableWord(size_t entry, int index, int32_t value);
  int32_t tableWord(size_t entry, int index) const;
  // A word of a subfile, counted from the subfile's start.
  void setSubfileWord(size_t entry, size_t subfile, int32_t relative, int32_t value);

  bool writeTo(const std::string& path) const;
};

// A subfile whose pointers jump all over it, made from a seed: texts placed at
// the start of its region as usual, then `regionBytes` of words of which one in
// `pointerEvery` (on average) points to a random word of the subfile and the
// others are random (as packed data looks); words from `filledBytes` on are 0.
struct JumpingPlan {
  size_t regionBytes = 0;
  uint64_t seed = 1;
  uint32_t pointerEvery = 1;
  size_t filledBytes = SIZE_MAX;
  std::vector<std::string> texts{};
};
SubfilePlan jumpingSubfile(bool extendedLayout, const JumpingPlan& jumping);

// The subfile bytes alone, with their layout relative to the subfile's start.
std::vector<uint8_t> buildSubfile(bool extendedLayout, const SubfilePlan& plan,
                                  SubfileLayout* layout = nullptr);

Archive buildArchive(const std::vector<EntryPlan>& entries);
// The same into `into`, whose bytes keep their memory: a caller building many
// archives one after another (the fuzz check) gets no fresh pages for each.
void buildArchive(const std::vector<EntryPlan>& entries, Archive& into);

}  // namespace wad::build
