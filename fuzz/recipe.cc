#include "recipe.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "archive_format.h"
#include "memory_source.h"

namespace wad::fuzz {
namespace {

using build::Archive;
using build::EntryLayout;
using build::SubfileLayout;
using testing::add32;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  uint8_t u8() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint16_t u16() {
    const uint16_t lo = u8();
    return uint16_t(lo | uint16_t(u8()) << 8);
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, size_);
    std::vector<uint8_t> out(data_, data_ + n);
    data_ += n;
    size_ -= n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A value for a patched word: raw, or one of the numbers the scan compares
// against, give or take a little.
int32_t pickValue(Reader& in, const Archive& a, const EntryLayout& entry,
                  const SubfileLayout* sub) {
  const uint8_t selector = in.u8();
  if (selector % 16 == 0) return int32_t(in.u32());
  const int32_t small = int8_t(in.u8());
  const size_t k = selector >> 4;
  auto nth = [&](const std::vector<int32_t>& v) { return v.empty() ? 0 : v[k % v.size()]; };
  switch (selector % 16) {
    case 1:
      return small;
    case 2:
      return add32(INT32_MAX, small);
    case 3:
      return add32(INT32_MIN, small);
    case 4:
      return add32(sub ? sub->size : 0, small);
    case 5:
      return add32(sub ? sub->regionStart : 0, small * 4);
    case 6:
      return add32(sub ? nth(sub->textOffsets) : 0, small);
    case 7:
      return add32(sub ? nth(sub->secondPointerWords) : 0, small);
    case 8:
      return add32(kSizeFloor, small);
    case 9:
      return add32(kFirstSpanOffset, small);
    case 10:
      return add32(int32_t(entry.offset), small);
    case 11:
      return add32(entry.size, small);
    case 12:
      return add32(int32_t(a.bytes.size()), small);
    case 13:
      return add32(add32(INT32_MAX, -int32_t(entry.offset)), small);
    case 14:
      return add32(sub ? int32_t(sub->offset) : 0, small);
    default:
      return add32(sub ? nth(sub->pointerWords) : 0, small);
  }
}

// REQUIRES: extended[e] is the layout entry e was built with.
void applyPatch(Reader& in, Archive& a, const std::vector<bool>& extended) {
  const uint8_t kind = in.u8();
  const size_t e = in.u8() % a.entries.size();
  const EntryLayout& entry = a.entries[e];
  const uint8_t subByte = in.u8();
  const SubfileLayout* sub =
      entry.subfiles.empty() ? nullptr : &entry.subfiles[subByte % entry.subfiles.size()];
  int64_t position = 0;
  switch (kind % 8) {
    case 0:  // a directory word
      position = kWordBytes * (in.u16() % (kDirectoryBytes / kWordBytes));
      break;
    case 1:  // a subfile-table word
      position = entry.offset + kWordBytes * (in.u8() % kTableWords);
      break;
    case 2:  // any word of a subfile, aligned or not
      if (!sub) return;
      position = sub->offset + in.u16() % (uint32_t(sub->size) + 8);
      break;
    case 3: {  // a chunk's length word, or the record chunk's count
      if (!sub) return;
      const bool ext = extended[e];
      const int leading = ext ? kLeadingChunksExtended : kLeadingChunksPlain;
      const int index = in.u8() % (leading + 2 + kTrailingChunks);
      const int32_t record = build::recordChunkWord(ext);
      int32_t relative = build::chunksStart(ext) + kShortChunkLength * index;
      if (index == leading) relative = record;
      if (index == leading + 1) relative = record + kWordBytes;
      if (index >= leading + 2)
        relative = record + kMinRecordChunk + kShortChunkLength * (index - leading - 2);
      position = sub->offset + relative;
      break;
    }
    case 4:  // a word of the text region
      if (!sub) return;
      position = sub->offset + sub->regionStart + 4 * in.u8();
      break;
    case 5: {  // one byte anywhere
      if (a.bytes.empty()) return;
      const size_t at = in.u32() % a.bytes.size();
      a.bytes[at] = in.u8();
      return;
    }
    case 6:  // cut the file short
      a.bytes.resize(in.u32() % (a.bytes.size() + 1));
      return;
    default:  // any word
      position = in.u32() % (a.bytes.size() + 8);
      break;
  }
  const int32_t value = pickValue(in, a, entry, sub);
  // Words past the end would undo a cut; keep the file as it is.
  if (position > int64_t(a.bytes.size())) return;
  a.setWord(position, value);
}

// One of the two large shapes that make a search jump all over its subfile:
// a text table followed by noise (random words, a sixteenth of them pointers
// into the subfile, as packed data can look), or a region whose every word
// points to a random word of the subfile.
build::SubfilePlan shapedSubfile(Reader& in, bool& extended) {
  const uint8_t shape = in.u8();
  build::JumpingPlan jumping;
  jumping.regionBytes = (1 + in.u8() % 8) * size_t(64 << 10);
  jumping.seed = in.u32();
  extended = shape & 2;
  const bool scattered = shape & 1;
  jumping.pointerEvery = scattered ? 1 : 16;
  if (!scattered) {
    for (int t = 0; t < 1 + (shape >> 2) % 8; ++t)
      jumping.texts.push_back(std::string("\x02noisy ") + char('a' + t));
  }
  return build::jumpingSubfile(extended, jumping);
}

}  // namespace

Case decode(const uint8_t* data, size_t size) {
  Case c;
  decode(data, size, c);
  return c;
}

void decode(const uint8_t* data, size_t size, Case& c) {
  // Everything but the memory of the bytes starts as in a new case.
  std::vector<uint8_t> memory = std::move(c.archive.bytes);
  c = Case{};
  c.archive.bytes = std::move(memory);
  Reader in(data, size);
  const uint8_t flags = in.u8();
  const int entryCount = 1 + (flags & 1);
  c.fault = Fault((flags >> 1) & 3);
  if (c.fault != Fault::kNone) {
    c.faultRead = in.u16();
    c.faultPosition = in.u32();
  }
  if (flags & 8) c.memoryLimit = size_t(in.u16()) * 8;

  std::vector<build::EntryPlan> plans;
  std::vector<bool> used(257, false);
  if (flags & kShapedEntryFlag) {
    // The shaped entry comes first in the file, in the last row, which no
    // other entry takes.
    build::EntryPlan plan;
    plan.row = kDirectoryRows;
    used[kDirectoryRows] = true;
    plan.subfiles.push_back(shapedSubfile(in, plan.extendedLayout));
    plans.push_back(std::move(plan));
  }
  for (int e = 0; e < entryCount; ++e) {
    build::EntryPlan plan;
    const uint8_t b = in.u8();
    plan.extendedLayout = b & 1;
    const int subfiles = (b >> 1) % 6;
    int row = in.u8();
    if (row == 0 || used[size_t(row)]) {
      row = 1;
      while (used[size_t(row)]) ++row;
    }
    used[size_t(row)] = true;
    plan.row = row;
    for (int s = 0; s < subfiles; ++s) {
      build::SubfilePlan sub;
      const uint8_t m = in.u8();
      if (m & 0x80) {
        sub.rawContent = in.bytes(in.u16() % 2048);
      } else {
        const int texts = m % 5;
        sub.minSize = uint32_t(in.u8()) * 64;
        for (int t = 0; t < texts; ++t) {
          const std::vector<uint8_t> text = in.bytes(in.u8() % 48);
          sub.texts.emplace_back(text.begin(), text.end());
        }
        sub.extraRegion = in.bytes(in.u8() % 64);
      }
      plan.subfiles.push_back(std::move(sub));
    }
    plans.push_back(std::move(plan));
  }
  build::buildArchive(plans, c.archive);
  std::vector<bool> extended;
  for (const build::EntryPlan& plan : plans) extended.push_back(plan.extendedLayout);
  for (int i = 0; i < 64 && !in.empty(); ++i) applyPatch(in, c.archive, extended);
}

std::unique_ptr<ArchiveSource> sourceOf(const Case& c, bool mapped) {
  const std::vector<uint8_t>& bytes = c.archive.bytes;
  auto source = std::make_unique<testing::MemorySource>(testing::BorrowedBytes{bytes});
  if (mapped) source->offerMapping();
  const size_t at = c.faultPosition % (bytes.size() + 1);
  switch (c.fault) {
    case Fault::kNone:
      break;
    case Fault::kFailFrom:
      source->failReadsFrom(int64_t(at));
      break;
    case Fault::kCutAtRead:
      source->changeBeforeRead(1 + c.faultRead % 32,
                               [at](std::vector<uint8_t>& b) { b.resize(at); });
      break;
    case Fault::kOverwriteAtRead:
      // Everything from `at` on moves down one word: pointers still look like pointers.
      source->changeBeforeRead(1 + c.faultRead % 32, [at](std::vector<uint8_t>& b) {
        if (at + 4 < b.size())
          std::copy(b.begin() + ptrdiff_t(at) + 4, b.end(), b.begin() + ptrdiff_t(at));
      });
      break;
  }
  return source;
}

}  // namespace wad::fuzz
