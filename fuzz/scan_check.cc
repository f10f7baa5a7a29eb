#include "scan_check.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "archive_builder.h"
#include "archive_format.h"
#include "archive_source.h"
#include "little_endian.h"
#include "text_escape.h"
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

using build::Archive;
using build::EntryLayout;
using build::SubfileLayout;

// ---------------------------------------------------------------------------
// Decoding the recipe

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

enum class Fault { kNone, kFailFrom, kCutAtRead, kOverwriteAtRead };

struct Case {
  Archive archive;
  Fault fault = Fault::kNone;
  uint32_t faultRead = 0;
  uint32_t faultPosition = 0;
  size_t memoryLimit = WadScanner::kDefaultTextMemoryLimit;
};

inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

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

Case decode(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Case c;
  const uint8_t flags = in.u8();
  const int entryCount = 1 + (flags & 1);
  c.fault = Fault((flags >> 1) & 3);
  if (c.fault != Fault::kNone) {
    c.faultRead = in.u16();
    c.faultPosition = in.u32();
  }
  if (flags & 8) c.memoryLimit = size_t(in.u16()) * 8;

  std::vector<build::EntrySpec> plans;
  std::vector<bool> used(257, false);
  for (int e = 0; e < entryCount; ++e) {
    build::EntrySpec plan;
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
      build::SubfileSpec sub;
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
  c.archive = build::buildArchive(plans);
  std::vector<bool> extended;
  for (const build::EntrySpec& plan : plans) extended.push_back(plan.extendedLayout);
  for (int i = 0; i < 64 && !in.empty(); ++i) applyPatch(in, c.archive, extended);
  return c;
}

// A file that another program cuts short or rewrites while it is read: the
// change happens just before the Nth read.
class ChangingSource final : public ArchiveSource {
 public:
  ChangingSource(std::vector<uint8_t> bytes, Fault fault, uint32_t atRead, uint32_t position)
      : bytes_(std::move(bytes)), fault_(fault), atRead_(atRead), position_(position) {}

  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    if (++reads_ == atRead_) change();
    SourceRead r;
    if (pos < 0 || uint64_t(pos) >= bytes_.size()) return r;
    r.count = std::min(n, bytes_.size() - size_t(pos));
    std::memcpy(dst, bytes_.data() + pos, r.count);
    return r;
  }

 private:
  void change() const {
    const size_t at = position_ % (bytes_.size() + 1);
    if (fault_ == Fault::kCutAtRead) {
      bytes_.resize(at);
    } else if (at + 4 < bytes_.size()) {
      // Everything from `at` on moves down one word: pointers still look like pointers.
      std::copy(bytes_.begin() + ptrdiff_t(at) + 4, bytes_.end(), bytes_.begin() + ptrdiff_t(at));
    }
  }

  mutable std::vector<uint8_t> bytes_;
  Fault fault_;
  uint32_t atRead_;
  uint32_t position_;
  mutable uint32_t reads_ = 0;
};

// ---------------------------------------------------------------------------
// A plain reading of the format, straight from its rules, with no cache and no
// shortcuts: what the scan must find.

std::optional<int32_t> wordAt(const std::vector<uint8_t>& b, int64_t pos) {
  if (pos < 0 || pos > int64_t(b.size()) - 4) return std::nullopt;
  return decodeInt32(b.data() + pos);
}

// The text at pos: up to kMaxTextBytes, up to the first 0 byte or the end of the file.
std::vector<uint8_t> textAt(const std::vector<uint8_t>& b, int64_t pos) {
  if (pos < 0 || pos >= int64_t(b.size())) return {};
  const size_t n = std::min(kMaxTextBytes, b.size() - size_t(pos));
  const uint8_t* start = b.data() + pos;
  const uint8_t* end = std::find(start, start + n, uint8_t(0));
  return std::vector<uint8_t>(start, end);
}

struct RefText {
  int32_t pointerOffset, firstPointer, textOffset;
  std::vector<uint8_t> text;
};

struct RefSubfile {
  bool hasTable = false;
  int64_t regionStart = -1;
  std::vector<RefText> texts;
};

struct RefEntry {
  int row = 0;
  bool extended = false;
  std::vector<Subfile> subfiles;
  std::vector<RefSubfile> searched;  // the subfiles the search reached, in order
};

struct Reference {
  ScanOutcome outcome = ScanOutcome::kComplete;
  std::vector<RefEntry> accepted;
  int listed = 0;
};

inline bool isPointer(int32_t v, int32_t size) { return v >= 1 && v % 4 == 0 && v <= size; }

enum class RefSearch { kTable, kNoTable, kReadFailed };

RefSearch referenceSearch(const std::vector<uint8_t>& b, const Subfile& s, bool extended,
                          RefSubfile& out) {
  const int32_t F = s.offset, Z = s.size;
  const int64_t end = add32(F, Z);
  int64_t pos = add32(F, extended ? kPreambleExtended : kPreamblePlain);
  auto chunk = [&](bool& valid) {
    const std::optional<int32_t> L = wordAt(b, pos);
    if (!L) return false;
    const int64_t A = pos + 4;
    valid = *L >= kMinChunkLength && A + *L <= end;
    pos = A + (int64_t(*L) - 4);
    return true;
  };
  bool valid = false;
  for (int i = 0; i < (extended ? kLeadingChunksExtended : kLeadingChunksPlain); ++i) {
    if (!chunk(valid)) return RefSearch::kReadFailed;
    if (!valid) return RefSearch::kNoTable;
  }
  const std::optional<int32_t> L = wordAt(b, pos), N = wordAt(b, pos + 4);
  if (!L || !N) return RefSearch::kReadFailed;
  if (!(*L >= kMinRecordChunk && *N >= 1 && int64_t(*N) * kRecordBytes <= *L))
    return RefSearch::kNoTable;
  pos += kRecordChunkHeaderBytes + (int64_t(*L) - kRecordChunkHeaderBytes);
  for (int i = 0; i < kTrailingChunks; ++i) {
    if (!chunk(valid)) return RefSearch::kReadFailed;
    if (!valid) return RefSearch::kNoTable;
  }
  if (pos % 4 != 0) return RefSearch::kNoTable;
  out.regionStart = pos;
  while (pos < end) {
    const std::optional<int32_t> P = wordAt(b, pos);
    if (!P) return RefSearch::kReadFailed;
    pos += 4;
    if (!isPointer(*P, Z)) continue;
    const std::optional<int32_t> Q = wordAt(b, add32(F, *P));
    if (!Q) return RefSearch::kReadFailed;
    if (!isPointer(*Q, Z)) continue;
    const int64_t t = add32(F, *Q);
    if (t < 0 || t + int64_t(kTextProbeBytes) > int64_t(b.size()) || b[size_t(t)] == 0 ||
        b[size_t(t) + 1] == 0)
      continue;
    out.texts.push_back({int32_t(uint32_t(uint64_t(pos - 4 - F))), *P, *Q, textAt(b, t)});
  }
  out.hasTable = true;
  return RefSearch::kTable;
}

Reference referenceScan(const std::vector<uint8_t>& b) {
  Reference r;
  if (b.size() < kDirectoryBytes) {
    r.outcome = ScanOutcome::kHeaderReadFailed;
    return r;
  }
  for (int row = 1; row <= kDirectoryRows; ++row) {
    const int64_t rowAt = int64_t(kDirectoryRowBytes) * (row - 1);
    const int32_t O = *wordAt(b, rowAt), S = *wordAt(b, rowAt + kWordBytes);
    if (!(O > 0 && S > kSizeFloor)) continue;
    if (int64_t(O) + int64_t(kSubfileTableBytes) > int64_t(b.size())) {
      r.outcome = ScanOutcome::kValidationReadFailed;
      return r;
    }
    int32_t w[kTableWords];
    for (int i = 0; i < kTableWords; ++i) w[i] = *wordAt(b, int64_t(O) + kWordBytes * i);
    if (w[0] != kFirstSpanOffset || !(w[1] > kSizeFloor)) continue;
    if (add32(w[0], w[1]) != w[2] || add32(w[2], w[3]) != w[4] || add32(w[4], w[5]) != w[6] ||
        w[6] == 0)
      continue;
    RefEntry e;
    e.row = row;
    e.extended = w[2 * kLayoutSpan] != w[2 * kLayoutReferenceSpan];
    bool rejected = false;
    for (int p = kFirstSubfileSpan; p <= kLastSubfileSpan; p += kSubfileSpanStep) {
      if (add32(w[2 * p], w[2 * p + 1]) > S) {
        rejected = true;
        break;
      }
      if (w[2 * p - 2] == 0 || w[2 * p - 1] == 0 || w[2 * p] == 0 || w[2 * p + 1] == 0) break;
      e.subfiles.push_back({add32(O, w[2 * p]), w[2 * p + 1]});
    }
    if (!rejected) r.accepted.push_back(std::move(e));
  }
  for (RefEntry& e : r.accepted) {
    ++r.listed;
    for (const Subfile& s : e.subfiles) {
      if (referenceSearch(b, s, e.extended, e.searched.emplace_back()) == RefSearch::kReadFailed) {
        e.searched.back().hasTable = false;
        r.outcome = ScanOutcome::kSearchReadFailed;
        return r;
      }
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// The checks

struct Recorder : ScanObserver {
  int opened = 0;
  std::vector<int> listed;
  void fileOpened() override {
    FUZZ_CHECK(listed.empty(), "file opened after an entry was listed");
    ++opened;
  }
  void entryListed(int entryNumber) override {
    FUZZ_CHECK(opened == 1, "entry %d listed before the file was opened", entryNumber);
    listed.push_back(entryNumber);
  }
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The escaped form is printable ASCII and reads back to exactly the text; the
// body follows the bodyOffset rule.
void checkForms(Bytes text, const std::string& escaped, Bytes body) {
  std::vector<uint8_t> decoded;
  for (size_t i = 0; i < escaped.size(); ++i) {
    const unsigned char c = escaped[i];
    FUZZ_CHECK(c >= 0x20 && c <= 0x7E, "escaped byte 0x%02X is not printable", c);
    if (c != '$') {
      decoded.push_back(c);
      continue;
    }
    FUZZ_CHECK(i + 2 < escaped.size() && isHex(escaped[i + 1]) && isHex(escaped[i + 2]),
               "a '$' without two upper-case hex digits in \"%s\"", escaped.c_str());
    const int v = hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]);
    FUZZ_CHECK(v == '$' || v < 0x20 || v > 0x7E, "printable byte 0x%02X escaped", v);
    decoded.push_back(uint8_t(v));
    i += 2;
  }
  FUZZ_CHECK(std::equal(decoded.begin(), decoded.end(), text.begin(), text.end()),
             "escaped form \"%s\" does not read back to the text", escaped.c_str());
  Bytes expected;
  if (!text.empty() && text[0] < kBodyOffsetLimit && text.size() > text[0])
    expected = text.subspan(text[0]);
  FUZZ_CHECK(std::equal(body.begin(), body.end(), expected.begin(), expected.end()),
             "body of %zu bytes, %zu expected (bodyOffset %d)", body.size(), expected.size(),
             text.empty() ? -1 : text[0]);
}

void checkRecords(const TextTable& table, const Subfile& s, const std::vector<uint8_t>& bytes,
                  Fault fault) {
  for (size_t i = 0; i < table.size(); ++i) {
    const subsublist_& r = table.record(i);
    const Bytes text = table.text(i);
    FUZZ_CHECK(text.size() <= kMaxTextBytes, "text of %zu bytes", text.size());
    checkForms(text, table.escaped(i), table.body(i));
    FUZZ_CHECK(isPointer(r.firstPointer, s.size) && isPointer(r.textOffset, s.size),
               "record %zu: pointers %d, %d do not fit a subfile of %d bytes", i, r.firstPointer,
               r.textOffset, s.size);
    if (fault == Fault::kOverwriteAtRead) continue;  // the bytes changed under the scan

    // The chain of pointers is in the archive's bytes, and the text is there.
    const std::optional<int32_t> P = wordAt(bytes, add32(s.offset, r.pointerOffset));
    FUZZ_CHECK(P && *P == r.firstPointer, "record %zu: word at pointerOffset %d is not %d", i,
               r.pointerOffset, r.firstPointer);
    const std::optional<int32_t> Q = wordAt(bytes, add32(s.offset, r.firstPointer));
    FUZZ_CHECK(Q && *Q == r.textOffset, "record %zu: word at firstPointer %d is not %d", i,
               r.firstPointer, r.textOffset);
    const std::vector<uint8_t> expected = textAt(bytes, add32(s.offset, r.textOffset));
    if (fault == Fault::kNone) {
      FUZZ_CHECK(text.size() >= 2, "record %zu: a text of %zu bytes", i, text.size());
      FUZZ_CHECK(std::equal(text.begin(), text.end(), expected.begin(), expected.end()),
                 "record %zu: text of %zu bytes differs from the %zu at textOffset %d", i,
                 text.size(), expected.size(), r.textOffset);
    } else {
      // Reads that fail or a file that shrinks give fewer bytes, never others.
      FUZZ_CHECK(text.size() <= expected.size(), "record %zu: text longer than the file's", i);
      for (size_t j = 0; j < text.size(); ++j)
        FUZZ_CHECK(text[j] == expected[j] || text[j] == 0, "record %zu: byte %zu changed", i, j);
    }
  }
}

void checkInvariants(const ScanResults& res, const ScanReport& report, const Recorder& recorder,
                     const std::vector<uint8_t>& bytes, Fault fault) {
  const ScanOutcome o = report.outcome;
  switch (o) {
    case ScanOutcome::kComplete:
      FUZZ_CHECK(report.message.empty(), "complete with message \"%s\"", report.message.c_str());
      break;
    case ScanOutcome::kHeaderReadFailed:
      FUZZ_CHECK(report.message == kHeaderReadFailedMessage, "\"%s\"", report.message.c_str());
      break;
    case ScanOutcome::kValidationReadFailed:
      FUZZ_CHECK(report.message == kValidationReadFailedMessage, "\"%s\"", report.message.c_str());
      break;
    case ScanOutcome::kSearchReadFailed:
      FUZZ_CHECK(!report.message.empty(), "search failure without a message");
      break;
    case ScanOutcome::kTextMemoryLimit:
      FUZZ_CHECK(report.message.rfind("Too many texts: entry ", 0) == 0, "\"%s\"",
                 report.message.c_str());
      break;
    default:
      FUZZ_CHECK(false, "outcome %d from an open source", int(o));
  }
  FUZZ_CHECK(recorder.opened == 1, "file opened %d times", recorder.opened);

  const int accepted = res.acceptedCount(), listed = res.listedCount();
  FUZZ_CHECK(accepted >= 0 && accepted <= kDirectoryRows && listed >= 0 && listed <= accepted,
             "%d listed of %d accepted", listed, accepted);
  if (o == ScanOutcome::kComplete)
    FUZZ_CHECK(listed == accepted, "complete, %d of %d", listed, accepted);
  if (o == ScanOutcome::kValidationReadFailed) FUZZ_CHECK(listed == 0, "%d listed", listed);
  if (o == ScanOutcome::kHeaderReadFailed) FUZZ_CHECK(accepted == 0, "%d accepted", accepted);
  FUZZ_CHECK(recorder.listed.size() == size_t(listed), "%zu notified, %d listed",
             recorder.listed.size(), listed);

  std::vector<bool> isAccepted(kDirectoryRows + 1, false), isListed(kDirectoryRows + 1, false);
  for (int i = 0; i < accepted; ++i) {
    const int e = res.acceptedEntryAt(i);
    FUZZ_CHECK(e >= 1 && e <= kDirectoryRows, "accepted entry %d", e);
    FUZZ_CHECK(i == 0 || res.acceptedEntryAt(i - 1) < e, "accepted list not ascending at %d", i);
    isAccepted[size_t(e)] = true;
    if (i < listed) {
      FUZZ_CHECK(res.listedEntryAt(i) == e && recorder.listed[size_t(i)] == e,
                 "row %d lists %d, notified %d, accepted %d", i, res.listedEntryAt(i),
                 recorder.listed[size_t(i)], e);
      isListed[size_t(e)] = true;
    }
  }
  FUZZ_CHECK(res.listedEntryAt(listed) == 0 && res.listedEntryAt(-1) == 0, "rows past the list");

  for (int e = 1; e <= kDirectoryRows; ++e) {
    const int count = res.subfileCount(e);
    FUZZ_CHECK(count >= 0 && count <= kMaxSubfiles, "entry %d: %d subfiles", e, count);
    if (!isAccepted[size_t(e)])
      FUZZ_CHECK(count == 0, "entry %d not accepted, %d subfiles", e, count);
    // Subfile numbers 0 and kMaxSubfiles + 1 are out of range: no table there.
    for (int n = 0; n <= kMaxSubfiles + 1; ++n) {
      const bool has = res.hasTextTable(e, n);
      FUZZ_CHECK(!has || (isListed[size_t(e)] && n <= count), "entry %d subfile %d: a stray table",
                 e, n);
      if (!has) {
        FUZZ_CHECK(res.textTable(e, n)->empty(), "entry %d subfile %d: texts, no table", e, n);
        continue;
      }
      checkRecords(*res.textTable(e, n), res.subfile(e, n), bytes, fault);
    }
  }
}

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
  Case c = decode(data, size);
  const std::vector<uint8_t>& bytes = c.archive.bytes;

  std::unique_ptr<ArchiveSource> source;
  if (c.fault == Fault::kCutAtRead || c.fault == Fault::kOverwriteAtRead) {
    source =
        std::make_unique<ChangingSource>(bytes, c.fault, 1 + c.faultRead % 32, c.faultPosition);
  } else {
    auto memory = std::make_unique<MemorySource>(bytes);
    if (c.fault == Fault::kFailFrom) memory->failReadsFrom(c.faultPosition % (bytes.size() + 1));
    source = std::move(memory);
  }

  // One scanner and one results object for every input, as in the window: a
  // scan must not see anything of the one before.
  static WadScanner scanner;
  static ScanResults results;
  Recorder recorder;
  scanner.setTextMemoryLimit(c.memoryLimit);
  const ScanReport report = scanner.scan(std::move(source), results, &recorder);

  checkInvariants(results, report, recorder, bytes, c.fault);
  if (c.fault == Fault::kNone) {
    const bool stoppedByLimit = report.outcome == ScanOutcome::kTextMemoryLimit;
    FUZZ_CHECK(!stoppedByLimit || c.memoryLimit < WadScanner::kDefaultTextMemoryLimit,
               "over the default limit: %s", report.message.c_str());
    checkAgainstReference(results, report, referenceScan(bytes), stoppedByLimit);
  }

  size_t tables = 0, texts = 0;
  for (int i = 0; i < results.listedCount(); ++i) {
    const int e = results.listedEntryAt(i);
    for (int n = 1; n <= results.subfileCount(e); ++n) {
      tables += results.hasTextTable(e, n);
      texts += results.textTable(e, n)->size();
    }
  }
  return "outcome " + std::to_string(int(report.outcome)) + ", " +
         std::to_string(results.acceptedCount()) + " accepted, " +
         std::to_string(results.listedCount()) + " listed, " + std::to_string(tables) +
         " tables, " + std::to_string(texts) + " texts; " + report.message;
}

}  // namespace wad::fuzz
