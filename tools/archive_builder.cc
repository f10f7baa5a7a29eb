/*
 * Turns entry descriptions into archive bytes and records where each part landed, so that single
 * words can be overwritten afterwards. buildArchive reserves the directory, then for each entry
 * builds the subfiles with buildSubfile, lays them out behind a span table and fills in the
 * directory row. Offsets inside a subfile count from its own start, span offsets from the entry's
 * start, and directory offsets from the archive's. The Archive setters change only the bytes,
 * never the recorded layout.
 */
#include "archive_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "archive_format.h"
#include "little_endian.h"

namespace wad::build {
namespace {

// Every chunk the builder writes is as short as usual: a length word and one
// more word, and a record chunk of the smallest valid length holding one record.
constexpr int32_t kChunkLength = kShortChunkLength;
constexpr int32_t kRecordChunkLength = kMinRecordChunk;

void putWord(std::vector<uint8_t>& out, int32_t value) {
  // Growing may move the buffer, so data() is taken only after the resize.
  out.resize(out.size() + 4);
  encodeInt32(out.data() + out.size() - 4, value);
}

void padTo4(std::vector<uint8_t>& out) {
  while (out.size() % kWordBytes) out.push_back(0);
}

int leadingChunks(bool extendedLayout) {
  return extendedLayout ? kLeadingChunksExtended : kLeadingChunksPlain;
}

}  // namespace

int32_t chunksStart(bool extendedLayout) {
  return extendedLayout ? kPreambleExtended : kPreamblePlain;
}
int32_t recordChunkWord(bool extendedLayout) {
  // Counts kChunkLength bytes per leading chunk, which must agree with the two words buildSubfile
  // writes for each.
  return chunksStart(extendedLayout) + leadingChunks(extendedLayout) * kChunkLength;
}
int32_t regionStart(bool extendedLayout) { return shortestRegionStart(extendedLayout); }

std::vector<uint8_t> buildSubfile(bool extendedLayout, const SubfilePlan& plan,
                                  SubfileLayout* layout) {
  SubfileLayout local;
  SubfileLayout& l = layout ? *layout : local;
  // Clears a layout the caller reuses, because the offsets below are appended.
  l = SubfileLayout{};
  std::vector<uint8_t> out;
  if (!plan.rawContent.empty()) {
    // Raw content is taken as it is: regionStart stays 0 and the offset lists stay empty, though
    // minSize still applies.
    out = plan.rawContent;
  } else {
    out.assign(size_t(chunksStart(extendedLayout)), 0);
    for (int i = 0; i < leadingChunks(extendedLayout); ++i) {
      putWord(out, kChunkLength);
      putWord(out, 0);
    }
    putWord(out, kRecordChunkLength);
    putWord(out, 1);
    // The chunk's length includes its header, already written as the two words above, so only the
    // remainder is added.
    out.resize(out.size() + kRecordChunkLength - kRecordChunkHeaderBytes, 0);
    for (int i = 0; i < kTrailingChunks; ++i) {
      putWord(out, kChunkLength);
      putWord(out, 0);
    }
    l.regionStart = int32_t(out.size());
    const int32_t k = int32_t(plan.texts.size());
    // Pointer words, then second pointer words, then the texts, unless placed.
    const int32_t pointersAt = plan.pointersAt >= 0 ? plan.pointersAt : 0;
    // With 2 texts and nothing placed, the parts start at 0, 8 and 16. With pointersAt = 32 the
    // others follow at 40 and 48.
    const int32_t secondAt =
        plan.secondPointersAt >= 0 ? plan.secondPointersAt : pointersAt + 4 * k;
    const int32_t textsAt = plan.textsAt >= 0 ? plan.textsAt : secondAt + 4 * k;
    int32_t textAt = l.regionStart + textsAt;
    for (int32_t i = 0; i < k; ++i) {
      l.pointerWords.push_back(l.regionStart + pointersAt + 4 * i);
      l.secondPointerWords.push_back(l.regionStart + secondAt + 4 * i);
      l.textOffsets.push_back(textAt);
      // Each text takes its bytes and a terminator, rounded up to a word: 3 bytes take 4, 4 bytes
      // take 8.
      textAt += int32_t((plan.texts[size_t(i)].size() + 1 + 3) / 4 * 4);
    }
    out.insert(out.end(), plan.background.begin(), plan.background.end());
    padTo4(out);
    // Placed parts may lie in any order, so the end is the furthest of them all. The region gets
    // its full size before the loop, which writes through raw pointers that a later resize could
    // invalidate.
    const size_t regionEnd = std::max({out.size(), size_t(l.regionStart + pointersAt + 4 * k),
                                       size_t(l.regionStart + secondAt + 4 * k), size_t(textAt)});
    out.resize(regionEnd, 0);
    for (int32_t i = 0; i < k; ++i) {
      encodeInt32(out.data() + l.pointerWords[size_t(i)], l.secondPointerWords[size_t(i)]);
      encodeInt32(out.data() + l.secondPointerWords[size_t(i)], l.textOffsets[size_t(i)]);
      const std::string& t = plan.texts[size_t(i)];
      uint8_t* at = out.data() + l.textOffsets[size_t(i)];
      std::copy(t.begin(), t.end(), at);
      // Background bytes may lie here, so the terminator and the padding are zeroed explicitly.
      std::fill(at + t.size(), out.data() + (l.textOffsets[size_t(i)] + t.size() + 1 + 3) / 4 * 4,
                uint8_t(0));
    }
    out.insert(out.end(), plan.extraRegion.begin(), plan.extraRegion.end());
    padTo4(out);
    // The last chunk must end at least one word before the subfile does.
    if (out.size() == size_t(l.regionStart)) putWord(out, 0);
  }
  if (out.size() < plan.minSize) out.resize(plan.minSize, 0);
  l.size = int32_t(out.size());
  return out;
}

SubfilePlan jumpingSubfile(bool extendedLayout, const JumpingPlan& jumping) {
  uint64_t state = jumping.seed;
  auto next = [&state] {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  SubfilePlan s;
  s.texts = jumping.texts;
  // The size the subfile will have: its chunks, then the region.
  const size_t regionBytes = jumping.regionBytes / kWordBytes * kWordBytes;
  // Counted from the subfile's start, chunks included, so that pointers can lead outside the
  // region too.
  const uint64_t words = (uint64_t(regionStart(extendedLayout)) + regionBytes) / kWordBytes;
  s.background.assign(regionBytes, 0);
  const size_t filled = std::min(regionBytes, jumping.filledBytes);
  // Zero is taken as 1, which keeps the modulo below defined and makes every filled word a
  // pointer.
  const uint32_t every = std::max<uint32_t>(jumping.pointerEvery, 1);
  for (size_t at = 0; at + kWordBytes <= filled; at += kWordBytes) {
    const uint64_t r = next();
    // Pointers are multiples of 4 from 4 to 4 * words, so never 0. With `every` = 4, about a
    // quarter of the words are pointers; the others take the top 32 bits of r.
    const int32_t word =
        r % every == 0 ? int32_t(kWordBytes * (1 + (r >> 8) % words)) : int32_t(uint32_t(r >> 32));
    encodeInt32(s.background.data() + at, word);
  }
  return s;
}

Archive buildArchive(const std::vector<EntryPlan>& plans) {
  Archive a;
  buildArchive(plans, a);
  return a;
}

void buildArchive(const std::vector<EntryPlan>& plans, Archive& a) {
  a.entries.clear();
  a.bytes.assign(kDirectoryBytes, 0);
  // Rows count from 1, so index 0 stays unused.
  std::vector<bool> used(kDirectoryRows + 1, false);
  int nextRow = 1;
  for (const EntryPlan& plan : plans) {
    if (plan.subfiles.size() > kMaxSubfiles)
      throw std::invalid_argument("an entry holds at most 5 subfiles");
    int row = plan.row;
    if (row == 0) {
      while (nextRow <= kDirectoryRows && used[size_t(nextRow)]) ++nextRow;
      // Rows are given out in plan order: a plan with row 0 followed by one asking for row 1
      // fails, since the first already took it. When every row is taken, nextRow passes the end
      // and the check below throws.
      row = nextRow;
    }
    if (row < 1 || row > kDirectoryRows || used[size_t(row)])
      throw std::invalid_argument("bad row");
    used[size_t(row)] = true;

    while (a.bytes.size() % 16) a.bytes.push_back(0);
    EntryLayout e;
    e.row = row;
    e.offset = int64_t(a.bytes.size());

    // Spans 0..2 back to back, then per subfile an odd span (the subfile)
    // preceded by a small even span.
    int32_t w[kTableWords] = {};
    // Span p has its offset in w[2 * p] and its size in w[2 * p + 1], so w[6] is where span 3
    // starts.
    w[0] = kFirstSpanOffset;
    w[1] = kFirstSpanSize;
    w[2] = w[0] + w[1];
    w[3] = kSmallSpanSize;
    w[4] = w[2] + w[3];
    w[5] = kSmallSpanSize;
    w[6] = w[4] + w[5];
    std::vector<std::vector<uint8_t>> contents;
    int32_t cursor = w[6];
    for (size_t i = 0; i < plan.subfiles.size(); ++i) {
      const int p = kFirstSubfileSpan + kSubfileSpanStep * int(i);
      SubfileLayout l;
      contents.push_back(buildSubfile(plan.extendedLayout, plan.subfiles[i], &l));
      if (p > 3) {  // the even span before this subfile
        // For p = 5 this fills w[8] and w[9], which is span 4; the subfile itself goes into w[10]
        // and w[11].
        w[2 * p - 2] = cursor;
        w[2 * p - 1] = kSmallSpanSize;
        cursor += kSmallSpanSize;
      }
      // Subfiles start at multiples of 8 within the entry, so a cursor of 100 would become 104.
      cursor = (cursor + 7) / 8 * 8;
      w[2 * p] = cursor;
      w[2 * p + 1] = l.size;
      // buildSubfile leaves the offset at 0; here it becomes absolute, as setSubfileWord expects.
      l.offset = e.offset + cursor;
      cursor += (l.size + 7) / 8 * 8;
      e.subfiles.push_back(l);
    }
    // Span 8 shares span 2's offset in the plain layout; in the extended one a
    // span 8 that no subfile uses gets an offset that only marks the layout.
    int32_t& layoutWord = w[2 * kLayoutSpan];
    const int32_t referenceWord = w[2 * kLayoutReferenceSpan];
    // Done after the loop, which may itself have written span 8 as the even span before a subfile
    // or left it 0.
    if (!plan.extendedLayout) layoutWord = referenceWord;
    if (plan.extendedLayout && layoutWord == 0) layoutWord = referenceWord + 4;
    // Without subfiles the cursor is still w[6], and the entry ends one small span after it.
    e.size = std::max(cursor, w[6] + kSmallSpanSize);

    // Zeros fill the gaps between spans; the table and the subfiles are then copied over them.
    a.bytes.resize(size_t(e.offset + e.size), 0);
    for (int i = 0; i < kTableWords; ++i)
      encodeInt32(a.bytes.data() + e.offset + kWordBytes * i, w[i]);
    for (size_t i = 0; i < contents.size(); ++i) {
      std::copy(contents[i].begin(), contents[i].end(), a.bytes.begin() + e.subfiles[i].offset);
    }
    a.setDirectoryRow(row, int32_t(e.offset), e.size);
    a.entries.push_back(std::move(e));
  }
}

void Archive::setWord(int64_t position, int32_t value) {
  // A negative position used to resize the archive to about 2^64 bytes.
  if (position < 0) throw std::out_of_range("a word before the start of the archive");
  if (size_t(position) + 4 > bytes.size()) bytes.resize(size_t(position) + 4, 0);
  encodeInt32(bytes.data() + position, value);
}

int32_t Archive::word(int64_t position) const {
  if (position < 0 || size_t(position) + 4 > bytes.size())
    throw std::out_of_range("a word outside the archive");
  return decodeInt32(bytes.data() + position);
}

void Archive::setDirectoryRow(int row, int32_t offset, int32_t size) {
  // Row 1 is at byte 0. Row 0 gives a negative position, which setWord refuses.
  const int64_t at = int64_t(kDirectoryRowBytes) * (row - 1);
  setWord(at, offset);
  setWord(at + kWordBytes, size);
}

void Archive::setTableWord(size_t entry, int index, int32_t value) {
  // `entry` is the index in plan order, not the directory row. The offset is the one recorded at
  // build time, so it still finds the table after the directory row has been damaged.
  setWord(entries.at(entry).offset + kWordBytes * index, value);
}

int32_t Archive::tableWord(size_t entry, int index) const {
  return word(entries.at(entry).offset + kWordBytes * index);
}

void Archive::setSubfileWord(size_t entry, size_t subfile, int32_t relative, int32_t value) {
  setWord(entries.at(entry).subfiles.at(subfile).offset + relative, value);
}

bool Archive::writeTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace wad::build
