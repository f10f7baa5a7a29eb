#include "archive_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "little_endian.h"

namespace wad::build {
namespace {

constexpr int32_t kSpan0Size = 524296;  // the first span must exceed 512 KiB
constexpr int32_t kSmallSpan = 8;
constexpr int32_t kTableStart = 2048;  // span 0 starts here, from the entry
constexpr int32_t kChunkLength = 8;    // a leading chunk: length word + 4 bytes
constexpr int32_t kRecordChunkLength = 100;

void putWord(std::vector<uint8_t>& out, int32_t value) {
  out.resize(out.size() + 4);
  encodeInt32(out.data() + out.size() - 4, value);
}

void padTo4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

int32_t chunksStart(bool extendedLayout) { return extendedLayout ? 48 : 44; }
int32_t recordChunkWord(bool extendedLayout) {
  return chunksStart(extendedLayout) + (extendedLayout ? 12 : 8) * kChunkLength;
}
int32_t regionStart(bool extendedLayout) {
  return recordChunkWord(extendedLayout) + kRecordChunkLength + 2 * kChunkLength;
}

std::vector<uint8_t> buildSubfile(bool extendedLayout, const SubfileSpec& plan,
                                  SubfileLayout* layout) {
  SubfileLayout local;
  SubfileLayout& l = layout ? *layout : local;
  l = SubfileLayout{};
  std::vector<uint8_t> out;
  if (!plan.rawContent.empty()) {
    out = plan.rawContent;
  } else {
    out.assign(size_t(chunksStart(extendedLayout)), 0);
    for (int i = 0; i < (extendedLayout ? 12 : 8); ++i) {
      putWord(out, kChunkLength);
      putWord(out, 0);
    }
    putWord(out, kRecordChunkLength);
    putWord(out, 1);
    out.resize(out.size() + kRecordChunkLength - 8, 0);
    for (int i = 0; i < 2; ++i) {
      putWord(out, kChunkLength);
      putWord(out, 0);
    }
    l.regionStart = int32_t(out.size());
    const int32_t k = int32_t(plan.texts.size());
    // Pointer words, then second pointer words, then the texts, unless placed.
    const int32_t pointersAt = plan.pointersAt >= 0 ? plan.pointersAt : 0;
    const int32_t secondAt =
        plan.secondPointersAt >= 0 ? plan.secondPointersAt : pointersAt + 4 * k;
    const int32_t textsAt = plan.textsAt >= 0 ? plan.textsAt : secondAt + 4 * k;
    int32_t textAt = l.regionStart + textsAt;
    for (int32_t i = 0; i < k; ++i) {
      l.pointerWords.push_back(l.regionStart + pointersAt + 4 * i);
      l.secondPointerWords.push_back(l.regionStart + secondAt + 4 * i);
      l.textOffsets.push_back(textAt);
      textAt += int32_t((plan.texts[size_t(i)].size() + 1 + 3) / 4 * 4);
    }
    out.insert(out.end(), plan.background.begin(), plan.background.end());
    padTo4(out);
    const size_t regionEnd = std::max({out.size(), size_t(l.regionStart + pointersAt + 4 * k),
                                       size_t(l.regionStart + secondAt + 4 * k), size_t(textAt)});
    out.resize(regionEnd, 0);
    for (int32_t i = 0; i < k; ++i) {
      encodeInt32(out.data() + l.pointerWords[size_t(i)], l.secondPointerWords[size_t(i)]);
      encodeInt32(out.data() + l.secondPointerWords[size_t(i)], l.textOffsets[size_t(i)]);
      const std::string& t = plan.texts[size_t(i)];
      uint8_t* at = out.data() + l.textOffsets[size_t(i)];
      std::copy(t.begin(), t.end(), at);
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

Archive buildArchive(const std::vector<EntrySpec>& plans) {
  Archive a;
  a.bytes.assign(2048, 0);
  std::vector<bool> used(257, false);
  int nextRow = 1;
  for (const EntrySpec& plan : plans) {
    if (plan.subfiles.size() > 5) throw std::invalid_argument("an entry holds at most 5 subfiles");
    int row = plan.row;
    if (row == 0) {
      while (nextRow <= 256 && used[size_t(nextRow)]) ++nextRow;
      row = nextRow;
    }
    if (row < 1 || row > 256 || used[size_t(row)]) throw std::invalid_argument("bad row");
    used[size_t(row)] = true;

    while (a.bytes.size() % 16) a.bytes.push_back(0);
    EntryLayout e;
    e.row = row;
    e.offset = int64_t(a.bytes.size());

    // Spans 0..2 back to back, then per subfile an odd span (the subfile)
    // preceded by a small even span.
    int32_t w[24] = {};
    w[0] = kTableStart;
    w[1] = kSpan0Size;
    w[2] = w[0] + w[1];
    w[3] = kSmallSpan;
    w[4] = w[2] + w[3];
    w[5] = kSmallSpan;
    w[6] = w[4] + w[5];
    std::vector<std::vector<uint8_t>> contents;
    int32_t cursor = w[6];
    for (size_t i = 0; i < plan.subfiles.size(); ++i) {
      const int p = 3 + 2 * int(i);
      SubfileLayout l;
      contents.push_back(buildSubfile(plan.extendedLayout, plan.subfiles[i], &l));
      if (p > 3) {  // the even span before this subfile
        w[2 * p - 2] = cursor;
        w[2 * p - 1] = kSmallSpan;
        cursor += kSmallSpan;
      }
      cursor = (cursor + 7) / 8 * 8;
      w[2 * p] = cursor;
      w[2 * p + 1] = l.size;
      l.offset = e.offset + cursor;
      cursor += (l.size + 7) / 8 * 8;
      e.subfiles.push_back(l);
    }
    if (!plan.extendedLayout) w[16] = w[4];                   // span 8 shares span 2's offset
    if (plan.extendedLayout && w[16] == 0) w[16] = w[4] + 4;  // marks the layout only
    e.size = std::max(cursor, w[6] + kSmallSpan);

    a.bytes.resize(size_t(e.offset + e.size), 0);
    for (int i = 0; i < 24; ++i) encodeInt32(a.bytes.data() + e.offset + 4 * i, w[i]);
    for (size_t i = 0; i < contents.size(); ++i) {
      std::copy(contents[i].begin(), contents[i].end(), a.bytes.begin() + e.subfiles[i].offset);
    }
    a.setDirectoryRow(row, int32_t(e.offset), e.size);
    a.entries.push_back(std::move(e));
  }
  return a;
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
  setWord(8 * (row - 1), offset);
  setWord(8 * (row - 1) + 4, size);
}

void Archive::setTableWord(size_t entry, int index, int32_t value) {
  setWord(entries.at(entry).offset + 4 * index, value);
}

int32_t Archive::tableWord(size_t entry, int index) const {
  return word(entries.at(entry).offset + 4 * index);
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
