// Writes the archives the benchmarks scan. They are made on demand and never
// kept in the repository.
//
//   make_bench_archive realistic MIB OUTPUT [SEED]
//     About MIB MiB of archive shaped like a real one: entries of 2 MiB each
//     (256 of them at 512 MiB; smaller archives use fewer entries and fill the
//     other directory rows with rows too small to be read), most accepted, both
//     layouts, one to five subfiles each. Each text region is mixed data, half
//     random bytes and half zeros, with a pointer table, a table of second
//     pointers and a string area placed inside it, leading to about 440 texts per
//     MiB (about 200,000 found at 512 MiB) of 10 to 200 bytes in code page 1251.
//   make_bench_archive hostile MIB OUTPUT
//     About MIB MiB holding one entry with one subfile whose every region word
//     leads, through the two pointers, to its own text of 1024 non-zero bytes.
//   make_bench_archive noisy MIB OUTPUT
//     About MIB MiB holding one entry with one subfile: a table of 20,000 texts
//     at the start of its region, then random bytes to the end (as compressed or
//     packed data looks). About one random word in 4 x 2^32 / size passes the
//     pointer test and sends the search to a random place in the subfile.
//   make_bench_archive scattered MIB OUTPUT
//     About MIB MiB holding one entry with one subfile whose every region word
//     points to a random word of the subfile: each leads to another region
//     word, and through it to a short text at a random place.
//
// Prints the number of texts placed; a scan finds at least that many (random
// words may lead to a few more). For the one-subfile archives (hostile, noisy,
// scattered) it also prints the exact number a scan finds, counted from the
// bytes by the format's rules.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "archive_format.h"
#include "little_endian.h"

namespace {

using wad::build::Archive;
using wad::build::EntryPlan;
using wad::build::SubfilePlan;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kEntryBytes = 2 * kMiB;
// What an entry from the builder holds before its first subfile: the 2048-byte
// table area, a first span of just over 512 KiB and two small spans.
constexpr int64_t kEntryHead =
    wad::kFirstSpanOffset + wad::build::kFirstSpanSize + 2 * wad::build::kSmallSpanSize;
// About 200,000 texts at 512 MiB in the entries and subfiles a scan accepts.
constexpr double kTextsPerMiB = 225000.0 / 512.0;

// UTF-8 (Latin and Russian letters only) to code page 1251.
std::string cp1251(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = utf8[i];
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    const unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    if (cp >= 0x410 && cp <= 0x44F)
      out += char(0xC0 + (cp - 0x410));
    else if (cp == 0x401)
      out += char(0xA8);
    else if (cp == 0x451)
      out += char(0xB8);
    else
      out += '?';
  }
  return out;
}

class TextMaker {
 public:
  explicit TextMaker(std::mt19937_64& rng) : rng_(rng) {
    const char* words[] = {"Привет",   "путник", "меч",    "щит",       "золото", "Ёлка",
                           "дорога",   "замок",  "король", "дракон",    "зелье",  "сила",
                           "ловкость", "Новая",  "игра",   "Загрузить", "Выход",  "Настройки",
                           "sword",    "shield", "gold",   "the",       "of",     "Quest",
                           "level",    "ещё",    "и",      "в",         "на",     "не"};
    for (const char* w : words) words_.push_back(cp1251(w));
  }

  // A text of 10 to 200 bytes with no 0 byte: a header whose first byte is the
  // body's offset, then words, spaces, prices, line breaks and control bytes.
  std::string make() {
    const size_t length = 10 + rng_() % 191;
    std::string t;
    if (rng_() % 8 == 0) {
      t += char('A' + rng_() % 26);  // first byte 48 or more: no body
    } else {
      const int header = 1 + int(rng_() % 6);
      t += char(header);
      for (int i = 1; i < header; ++i) t += char(1 + rng_() % 31);
    }
    while (t.size() < length) {
      switch (rng_() % 10) {
        case 0:
          t += std::to_string(rng_() % 1000) + "$";
          break;
        case 1:
          t += '\n';
          break;
        case 2:
          t += char(1 + rng_() % 31);
          break;
        default:
          t += words_[rng_() % words_.size()];
      }
      t += ' ';
    }
    t.resize(length);
    return t;
  }

 private:
  std::mt19937_64& rng_;
  std::vector<std::string> words_;
};

// Runs of random bytes and runs of zeros, about half of each.
std::vector<uint8_t> mixedData(std::mt19937_64& rng, size_t size) {
  std::vector<uint8_t> out(size, 0);
  bool random = rng() % 2;
  for (size_t at = 0; at < size;) {
    const size_t run = std::min(size - at, size_t(64 + rng() % (16 * 1024)));
    if (random) {
      for (size_t i = 0; i < run; i += 8) {
        const uint64_t r = rng();
        for (size_t j = 0; j < 8 && i + j < run; ++j) out[at + i + j] = uint8_t(r >> (8 * j));
      }
    }
    at += run;
    random = !random;
  }
  return out;
}

int writeRealistic(int64_t mib, const std::string& path, uint64_t seed) {
  std::mt19937_64 rng(seed);
  TextMaker texts(rng);
  const int entries = int(std::clamp<int64_t>(mib * kMiB / kEntryBytes, 1, wad::kDirectoryRows));
  const int64_t subfileBytes = kEntryBytes - kEntryHead - wad::kMaxSubfiles * 16;
  const double textsPerByte = kTextsPerMiB / double(subfileBytes) * double(kEntryBytes) / kMiB;

  std::vector<EntryPlan> plans;
  size_t placed = 0;
  for (int e = 0; e < entries; ++e) {
    EntryPlan entry;
    entry.extendedLayout = rng() % 2;
    const int count = 1 + int(rng() % wad::kMaxSubfiles);
    // Cut the entry's subfile bytes at count - 1 random points.
    std::vector<int64_t> cuts{0, subfileBytes};
    for (int i = 1; i < count; ++i) cuts.push_back(int64_t(rng() % uint64_t(subfileBytes)));
    std::sort(cuts.begin(), cuts.end());
    for (int i = 0; i < count; ++i) {
      const int64_t size = std::max<int64_t>(cuts[size_t(i) + 1] - cuts[size_t(i)], 16 * 1024);
      const int64_t region = (size - wad::build::regionStart(entry.extendedLayout)) / 8 * 8;
      SubfilePlan s;
      s.background = mixedData(rng, size_t(region));
      const size_t k = size_t(double(region) * textsPerByte * (0.5 + double(rng() % 1000) / 1000));
      size_t textBytes = 0;
      for (size_t j = 0; j < k; ++j) {
        s.texts.push_back(texts.make());
        textBytes += (s.texts.back().size() + 4) / 4 * 4;
      }
      // The pointer table, the second pointers and the strings at random places
      // in the region's first, second and last thirds.
      const int64_t third = region / 3;
      auto placeIn = [&](int64_t from, int64_t room, int64_t need) {
        return int32_t((from + int64_t(rng() % uint64_t(std::max<int64_t>(room - need, 1)))) / 4 *
                       4);
      };
      s.pointersAt = placeIn(0, third, int64_t(4 * k));
      s.secondPointersAt = placeIn(third, third, int64_t(4 * k));
      s.textsAt = placeIn(2 * third, region - 2 * third, int64_t(textBytes));
      placed += k;
      entry.subfiles.push_back(std::move(s));
    }
    plans.push_back(std::move(entry));
  }

  Archive archive = wad::build::buildArchive(plans);
  for (size_t e = 0; e < archive.entries.size(); ++e) {
    // The first span is never read by a scan; give it data like the rest.
    const std::vector<uint8_t> span = mixedData(rng, wad::build::kFirstSpanSize);
    std::copy(span.begin(), span.end(),
              archive.bytes.begin() + archive.entries[e].offset + wad::kFirstSpanOffset);
    if (rng() % 16 == 0) {
      archive.setTableWord(e, 0, 2 * wad::kFirstSpanOffset);  // rejected: span 0 starts elsewhere
      for (const auto& s : archive.entries[e].subfiles) placed -= s.textOffsets.size();
      continue;
    }
    for (size_t s = 0; s < archive.entries[e].subfiles.size(); ++s) {
      if (rng() % 20 == 0) {
        // First chunk length 0: no text table.
        archive.setSubfileWord(e, s, wad::build::firstChunkWord(plans[e].extendedLayout), 0);
        placed -= archive.entries[e].subfiles[s].textOffsets.size();
      }
    }
  }
  // The other rows name entries too small to be read.
  for (int row = entries + 1; row <= wad::kDirectoryRows; ++row)
    archive.setDirectoryRow(row, 2048, 4096);

  if (!archive.writeTo(path)) {
    std::perror(path.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes, %d entries, %zu texts placed\n", path.c_str(), archive.bytes.size(),
              entries, placed);
  return 0;
}

// One subfile of about the whole archive. Every word of its text region holds
// an offset from a set S of word offsets whose four bytes are all non-zero (so
// at least 0x01010104), each at least 1028 bytes before the subfile's end. The
// word at any offset in S holds an offset in S too, so a region word P leads to
// a word Q in S and Q to 1024 bytes of words from S: a text of 1024 non-zero
// bytes. Region word i holds S[i mod |S|], which keeps the three places a word
// leads to moving forward together, as a real table would.
// Writes an archive of one entry whose one subfile (extended layout) is
// `subfile`, and the directory's other rows too small to be read.
int writeOneSubfile(std::vector<uint8_t> subfile, const std::string& path, size_t placed) {
  SubfilePlan s;
  s.rawContent = std::move(subfile);
  Archive archive = wad::build::buildArchive({EntryPlan{1, true, {std::move(s)}}});
  for (int row = 2; row <= wad::kDirectoryRows; ++row) archive.setDirectoryRow(row, 2048, 4096);
  // Bytes after the subfile, so that a word at its very end can be read.
  archive.bytes.resize(archive.bytes.size() + 16, 0);
  if (!archive.writeTo(path)) {
    std::perror(path.c_str());
    return 1;
  }
  // The texts a scan finds, by the format's rules: every region word that
  // points to a word that points to two non-zero bytes.
  const wad::build::SubfileLayout& l = archive.entries[0].subfiles[0];
  const uint8_t* b = archive.bytes.data() + l.offset;
  const auto size = uint32_t(l.size);
  const size_t end = archive.bytes.size() - size_t(l.offset);  // the subfile's bytes in the file
  auto pointer = [&](int32_t v) { return v >= 1 && v % 4 == 0 && uint32_t(v) <= size; };
  size_t found = 0;
  for (size_t w = size_t(l.regionStart); w < size; w += 4) {
    const int32_t p = wad::decodeInt32(b + w);
    if (!pointer(p) || size_t(p) + 4 > end) continue;
    const int32_t q = wad::decodeInt32(b + p);
    if (pointer(q) && size_t(q) + 2 <= end && b[q] != 0 && b[q + 1] != 0) ++found;
  }
  std::printf("%s: %zu bytes, 1 entry, %zu texts placed, %zu texts to find\n", path.c_str(),
              archive.bytes.size(), placed, found);
  return 0;
}

// The chunks at the start of an extended subfile; returns where its region starts.
int32_t writeChunks(std::vector<uint8_t>& bytes) {
  int32_t at = wad::build::chunksStart(true);
  for (int i = 0; i < wad::kLeadingChunksExtended; ++i, at += wad::kShortChunkLength)
    wad::encodeInt32(bytes.data() + at, wad::kShortChunkLength);
  wad::encodeInt32(bytes.data() + at, wad::kMinRecordChunk);
  wad::encodeInt32(bytes.data() + at + 4, 1);
  at += wad::kMinRecordChunk;
  for (int i = 0; i < wad::kTrailingChunks; ++i, at += wad::kShortChunkLength)
    wad::encodeInt32(bytes.data() + at, wad::kShortChunkLength);
  return at;
}

int32_t oneSubfileSize(int64_t mib) {
  return int32_t(std::min<int64_t>(mib * kMiB - kEntryHead - int64_t(wad::kDirectoryBytes) - 64,
                                   INT32_MAX - 64) /
                 4 * 4);
}

int writeNoisy(int64_t mib, const std::string& path) {
  std::mt19937_64 rng(11);
  const int32_t size = oneSubfileSize(mib);
  std::vector<uint8_t> bytes(size_t(size), 0);
  const int32_t region = writeChunks(bytes);
  for (size_t i = size_t(region); i + 8 <= bytes.size(); i += 8) {
    const uint64_t r = rng();
    std::memcpy(bytes.data() + i, &r, 8);
  }
  // The table: pointer words, then second pointers, then the texts.
  TextMaker maker(rng);
  constexpr size_t kTexts = 20000;
  int32_t second = region + 4 * int32_t(kTexts), text = second + 4 * int32_t(kTexts);
  for (size_t i = 0; i < kTexts; ++i) {
    const std::string t = maker.make();
    wad::encodeInt32(bytes.data() + region + 4 * i, second + 4 * int32_t(i));
    wad::encodeInt32(bytes.data() + second + 4 * i, text);
    std::memcpy(bytes.data() + text, t.data(), t.size());
    std::memset(bytes.data() + text + t.size(), 0, 4 - t.size() % 4);
    text += int32_t(t.size() + 4 - t.size() % 4);
  }
  return writeOneSubfile(std::move(bytes), path, kTexts);
}

int writeScattered(int64_t mib, const std::string& path) {
  std::mt19937_64 rng(13);
  const int32_t size = oneSubfileSize(mib);
  std::vector<uint8_t> bytes(size_t(size), 0);
  const int32_t region = writeChunks(bytes);
  const uint64_t words = uint64_t(size) / 4;  // a pointer is 4 x (1..words)
  for (int32_t w = region; w + 4 <= size; w += 4)
    wad::encodeInt32(bytes.data() + w, int32_t(4 * (1 + rng() % words)));
  return writeOneSubfile(std::move(bytes), path, 0);
}

int writeHostile(int64_t mib, const std::string& path) {
  const int32_t size = oneSubfileSize(mib);
  std::vector<uint8_t> bytes(size_t(size), 0);
  const int32_t region = writeChunks(bytes);
  std::vector<int32_t> targets;
  for (uint32_t o = 0x01010104; o + wad::kMaxTextBytes + 4 <= uint32_t(size); o += 4) {
    if ((o & 0xFF) && (o & 0xFF00) && (o & 0xFF0000) && (o & 0xFF000000))
      targets.push_back(int32_t(o));
  }
  if (targets.empty()) {
    std::fprintf(stderr, "a hostile archive needs at least 17 MiB\n");
    return 2;
  }
  size_t i = 0;
  for (int32_t w = region; w + 4 <= size; w += 4, ++i)
    wad::encodeInt32(bytes.data() + w, targets[i % targets.size()]);
  return writeOneSubfile(std::move(bytes), path, i);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if ((kind != "realistic" && kind != "hostile" && kind != "noisy" && kind != "scattered") ||
      argc < 4 || argc > 5) {
    std::fprintf(stderr,
                 "usage: make_bench_archive realistic MIB OUTPUT [SEED]\n"
                 "       make_bench_archive hostile|noisy|scattered MIB OUTPUT\n");
    return 2;
  }
  const int64_t mib = std::atoll(argv[2]);
  if (mib < 1 || mib > 1500) {
    std::fprintf(stderr, "MIB must be 1 to 1500\n");
    return 2;
  }
  if (kind == "realistic")
    return writeRealistic(mib, argv[3], argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  if (kind == "noisy") return writeNoisy(mib, argv[3]);
  if (kind == "scattered") return writeScattered(mib, argv[3]);
  return writeHostile(mib, argv[3]);
}
