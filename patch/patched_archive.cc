#include "patched_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "bytes_source.h"
#include "little_endian.h"
#include "wad_scanner.h"

namespace wad::patch {

// The new archive as old bytes copied and new bytes written over them; what
// neither covers is 0 (the room a subfile grew by).
struct PatchedArchive::Layout {
  struct Copy {
    int64_t to = 0, from = 0, length = 0;
  };
  // Bytes written at `at`: `size` bytes from `data` (or from `word` when
  // `data` is null), then zeros up to `length`. A text's bytes stay the
  // plan's: a write of a million texts copies none of them.
  struct Write {
    int64_t at = 0;
    const char* data = nullptr;
    uint32_t size = 0, length = 0;
    uint8_t word[8] = {};  // a pointer or a directory row
    const uint8_t* bytes() const { return data ? reinterpret_cast<const uint8_t*>(data) : word; }
    int64_t end() const { return at + int64_t(length); }
  };
  std::vector<Copy> copies;   // by `to`, not overlapping
  std::vector<Write> writes;  // by `at`; where two overlap, the later one wins
  size_t longestWrite = 0;
  int64_t size = 0;
  std::map<std::pair<int, int>, int64_t> subfileStarts;  // of subfiles that moved

  // The first write that can reach `pos` or past it.
  std::vector<Write>::const_iterator writesFrom(int64_t pos) const {
    return std::lower_bound(writes.begin(), writes.end(), pos - int64_t(longestWrite),
                            [](const Write& w, int64_t at) { return w.at < at; });
  }
};

namespace {

using Layout = PatchedArchive::Layout;

// A write of one word, or of two (a directory row).
Layout::Write wordsAt(int64_t at, int32_t first) {
  Layout::Write w{at, nullptr, kWordBytes, kWordBytes};
  encodeInt32(w.word, first);
  return w;
}
Layout::Write wordsAt(int64_t at, int32_t first, int32_t second) {
  Layout::Write w = wordsAt(at, first);
  encodeInt32(w.word + kWordBytes, second);
  w.size = w.length = 2 * kWordBytes;
  return w;
}

Layout layoutOf(Bytes archive, const ArchiveSource* file, const ScanResults& results,
                const Plan& plan) {
  Layout layout;
  int64_t kept = int64_t(archive.size());
  for (const EntryMove& m : plan.moves)
    if (m.newOffset == m.oldOffset) kept = m.oldOffset;  // it ended the archive
  layout.copies.push_back({0, 0, kept});
  // Two writes a text at most (its bytes, its second pointer), and an entry's
  // subfile table and directory row.
  layout.writes.reserve(2 * plan.texts.size() + plan.moves.size() * (kTableWords + 1));

  for (const EntryMove& m : plan.moves) {
    // Where each grown subfile ends in the entry, and by how much it grows.
    std::map<int64_t, int64_t> inserts;
    std::map<int, int32_t> grownBy;
    for (const SubfileGrowth& g : plan.growth) {
      if (g.entry != m.entry) continue;
      const Subfile s = results.subfile(g.entry, g.subfile);
      inserts[int64_t(s.offset) - m.oldOffset + s.size] += g.bytes;
      grownBy[g.subfile] = g.bytes;
    }
    auto shift = [&](int64_t relative) {
      int64_t by = 0;
      for (const auto& [at, bytes] : inserts)
        if (at <= relative) by += bytes;
      return by;
    };
    int64_t from = 0;
    for (const auto& [at, bytes] : inserts) {
      layout.copies.push_back({m.newOffset + from + shift(from), m.oldOffset + from, at - from});
      from = at;
    }
    layout.copies.push_back(
        {m.newOffset + from + shift(from), m.oldOffset + from, m.oldSize - from});
    // The subfile table: spans after a grown subfile start later, a grown
    // subfile's span is larger.
    // Read from the file when there is one: a mapping's pages, touched at
    // each entry, would stay in memory.
    std::array<uint8_t, kSubfileTableBytes> copy;
    const uint8_t* table = archive.data() + m.oldOffset;
    if (file && file->readAt(m.oldOffset, copy.size(), copy.data()).count == copy.size())
      table = copy.data();
    int subfile = 0;
    for (int p = 0; p < kTableSpans; ++p) {
      const int32_t offset = decodeInt32(table + 2 * p * kWordBytes);
      const int32_t size = decodeInt32(table + (2 * p + 1) * kWordBytes);
      if (shift(offset) != 0)
        layout.writes.push_back(
            wordsAt(m.newOffset + 2 * p * kWordBytes, int32_t(offset + shift(offset))));
      if (p >= kFirstSubfileSpan && p <= kLastSubfileSpan && (p - kFirstSubfileSpan) % 2 == 0) {
        ++subfile;
        const auto grown = grownBy.find(subfile);
        if (grown != grownBy.end() && subfile <= results.subfileCount(m.entry))
          layout.writes.push_back(
              wordsAt(m.newOffset + (2 * p + 1) * kWordBytes, size + grown->second));
      }
    }
    for (int n = 1; n <= results.subfileCount(m.entry); ++n) {
      const int64_t relative = int64_t(results.subfile(m.entry, n).offset) - m.oldOffset;
      layout.subfileStarts[{m.entry, n}] = m.newOffset + relative + shift(relative);
    }
    const int64_t row = int64_t(m.entry - 1) * int64_t(kDirectoryRowBytes);
    layout.writes.push_back(wordsAt(row, int32_t(m.newOffset), m.newSize));
  }

  for (const PlannedText& t : plan.texts) {
    if (t.unchanged) continue;
    const auto moved = layout.subfileStarts.find({t.entry, t.subfile});
    const int64_t start = moved != layout.subfileStarts.end()
                              ? moved->second
                              : int64_t(results.subfile(t.entry, t.subfile).offset);
    const size_t length = t.placement == Placement::kInPlace ? t.room : t.bytes.size() + 1;
    layout.writes.push_back({start + t.newOffset, t.bytes.data(),
                             uint32_t(std::min(t.bytes.size(), length)), uint32_t(length)});
    if (t.newOffset != t.oldOffset)
      layout.writes.push_back(wordsAt(start + t.secondPointer, t.newOffset));
  }
  std::stable_sort(layout.writes.begin(), layout.writes.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });
  std::stable_sort(layout.copies.begin(), layout.copies.end(),
                   [](const auto& a, const auto& b) { return a.to < b.to; });
  for (const Layout::Write& w : layout.writes)
    layout.longestWrite = std::max(layout.longestWrite, size_t(w.length));
  layout.size = plan.newSize;
  return layout;
}

std::string place(int entry, int n, int32_t pointer) {
  return "entry " + std::to_string(entry) + ", subfile " + std::to_string(n) + ", pointer " +
         std::to_string(pointer);
}

std::string shown(Bytes text) { return "\"" + escapedForm(text) + "\""; }

class PatchedSource final : public ArchiveSource {
 public:
  explicit PatchedSource(const PatchedArchive& archive) : archive_(archive) {}
  SourceRead readAt(int64_t pos, size_t n, uint8_t* dst) const override {
    if (pos < 0 || pos >= archive_.size()) return {};
    const size_t count = size_t(std::min<int64_t>(int64_t(n), archive_.size() - pos));
    if (!archive_.read(pos, count, dst)) return {0, "the archive cannot be read"};
    return {count, {}};
  }

 private:
  const PatchedArchive& archive_;
};

// The pieces the bytes outside the planned changes are read in to be
// compared: small enough that both stay in the processor's cache between the
// read and the comparison.
constexpr int64_t kComparedPiece = int64_t(256) << 10;

}  // namespace

PatchedArchive::PatchedArchive(Bytes archive, const ScanResults& results, const Plan& plan,
                               const ArchiveSource* file)
    : archive_(archive),
      file_(file),
      layout_(std::make_unique<Layout>(layoutOf(archive, file, results, plan))) {}

PatchedArchive::~PatchedArchive() = default;

int64_t PatchedArchive::size() const { return layout_->size; }

int PatchedArchive::oldDescriptor() const { return file_ ? file_->descriptor() : -1; }

bool PatchedArchive::readOld(int64_t pos, size_t n, uint8_t* dst) const {
  if (!file_) {
    std::memcpy(dst, archive_.data() + pos, n);
    return true;
  }
  return file_->readAt(pos, n, dst).count == n;
}

bool PatchedArchive::read(int64_t pos, size_t n, uint8_t* dst) const {
  const int64_t end = pos + int64_t(n);
  std::memset(dst, 0, n);
  const std::vector<Layout::Copy>& copies = layout_->copies;
  auto c = std::upper_bound(copies.begin(), copies.end(), pos,
                            [](int64_t at, const Layout::Copy& k) { return at < k.to; });
  if (c != copies.begin()) --c;
  for (; c != copies.end() && c->to < end; ++c) {
    const int64_t from = std::max(pos, c->to), to = std::min(end, c->to + c->length);
    if (from < to && !readOld(c->from + (from - c->to), size_t(to - from), dst + (from - pos)))
      return false;
  }
  // In the layout's order, so that of two writes over one byte the later wins.
  for (auto w = layout_->writesFrom(pos); w != layout_->writes.end() && w->at < end; ++w) {
    // A text that runs past the archive's end is written as far as it goes.
    const int64_t from = std::max(pos, w->at);
    const int64_t to = std::min({end, w->end(), layout_->size});
    if (from >= to) continue;
    // The text's bytes, then the zeros that fill its room.
    const int64_t data = std::clamp(w->at + int64_t(w->size), from, to);
    std::memcpy(dst + (from - pos), w->bytes() + (from - w->at), size_t(data - from));
    std::memset(dst + (data - pos), 0, size_t(to - data));
  }
  return true;
}

// Each piece is read once, however many writes cut it: a read per stretch
// between two texts would cost a call to the system per text.
bool sameOutsideWrites(const PatchedArchive& expected, const ArchiveSource& patched,
                       std::vector<std::string>& errors, const std::atomic<int64_t>* written) {
  const Layout& layout = expected.layout();
  // Waits until the writer has passed `stop`; false once it ended early.
  const auto passed = [written](int64_t stop) {
    if (!written) return true;
    for (int64_t now = written->load(); now < stop; now = written->load()) {
      if (now < 0) return false;
      written->wait(now);
    }
    return true;
  };
  std::vector<uint8_t> now(kComparedPiece), was(kComparedPiece);
  for (const Layout::Copy& c : layout.copies) {
    const int64_t end = c.to + c.length;
    auto w = layout.writesFrom(c.to);
    bool differs = false;
    for (int64_t at = c.to; at < end && !differs; at += kComparedPiece) {
      const int64_t stop = std::min(end, at + kComparedPiece);
      const size_t n = size_t(stop - at);
      if (!passed(stop)) return true;  // the write's own failure is told
      const size_t read = patched.readAt(at, n, now.data()).count;
      if (!expected.readOld(c.from + (at - c.to), n, was.data())) {
        errors.push_back("the archive read cannot be read again");
        return false;
      }
      // The stretches between writes; memcmp compares many bytes at a time,
      // and the place of a difference is looked for only when there is one.
      auto same = [&](int64_t from, int64_t to) {
        const size_t i = size_t(from - at), j = size_t(to - at);
        const size_t k = std::min(j, std::max(i, read));  // read as far as here
        const uint8_t *a = now.data(), *b = was.data();
        if (k == j && std::memcmp(a + i, b + i, j - i) == 0) return true;
        const size_t first = size_t(std::mismatch(a + i, a + k, b + i).first - a);
        errors.push_back("byte " + std::to_string(at + int64_t(first)) +
                         " changed, though no change was planned there");
        return false;
      };
      int64_t pos = at;
      while (w != layout.writes.end() && w->end() <= pos) ++w;
      for (auto v = w; v != layout.writes.end() && v->at < stop && !differs; ++v) {
        if (v->at > pos) differs = !same(pos, v->at);
        pos = std::max(pos, v->end());
      }
      if (!differs && pos < stop) differs = !same(pos, stop);
    }
  }
  return true;
}

namespace {

// Runs of old bytes shorter than this are made here with the pieces around
// them: a system copy is worth its call only when it saves a long copy.
constexpr int64_t kSystemCopyRun = int64_t(256) << 10;
// The pieces the new archive is made and written in.
constexpr int64_t kWrittenPiece = int64_t(1) << 20;
// The largest system copy asked at once, so that `stop` is heard.
constexpr int64_t kSystemCopyStep = int64_t(64) << 20;

// Written bytes are sent on to the disk in steps of this size.
constexpr int64_t kSentOn = int64_t(64) << 20;

// A run of the new archive: copied by the system from old bytes at `from`,
// or (from < 0) made here.
struct Run {
  int64_t at = 0, length = 0, from = -1;
};

// The new archive cut into runs: each long stretch of a copy that no write
// touches is a system copy, the rest is made here. Linear in the layout.
std::vector<Run> runsOf(const Layout& layout) {
  std::vector<Run> runs;
  int64_t made = 0;  // the new archive up to here is in `runs`
  auto copied = [&](int64_t at, int64_t end, int64_t from) {
    if (end - at < kSystemCopyRun) return;
    if (made < at) runs.push_back({made, at - made, -1});
    runs.push_back({at, end - at, from});
    made = end;
  };
  for (const Layout::Copy& c : layout.copies) {
    const int64_t end = c.to + c.length;
    int64_t covered = c.to;  // bytes before it are written over, or not this copy's
    for (auto w = layout.writesFrom(c.to); w != layout.writes.end() && w->at < end; ++w) {
      if (w->at > covered) copied(covered, w->at, c.from + (covered - c.to));
      covered = std::max(covered, w->end());
    }
    if (covered < end) copied(covered, end, c.from + (covered - c.to));
  }
  if (made < layout.size) runs.push_back({made, layout.size - made, -1});
  return runs;
}

bool writeAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= size_t(put);
  }
  return true;
}

// Copies `n` bytes at `from` of `in` to `out`'s offset by the system. When
// the system cannot (another file system, a kind of file it does not copy
// between), part may have gone: `copied` says how much. A read that ends
// early means the archive's file ends before the bytes scanned.
enum class SystemCopy { kDone, kCannot, kReadFailed };
SystemCopy systemCopy(int in, int64_t from, int out, int64_t n, int64_t& copied) {
  copied = 0;
  while (copied < n) {
    off64_t at = from + copied;
    const ssize_t got = ::copy_file_range(in, &at, out, nullptr, size_t(n - copied), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemCopy::kCannot;
    if (got == 0) return SystemCopy::kReadFailed;
    copied += got;
  }
  return SystemCopy::kDone;
}

}  // namespace

Written writeArchive(const PatchedArchive& archive, int fd, bool ownFile,
                     const std::function<bool()>& stop,
                     const std::function<void(int64_t)>& written) {
  const auto tell = [&written](int64_t at) {
    if (written) written(at);
  };
  const int in = archive.oldDescriptor();
  bool systemCopies = ownFile && in >= 0;
  std::vector<uint8_t> piece;
  int64_t sent = 0;  // bytes before this are on their way to the disk
  for (Run run : runsOf(archive.layout())) {
    while (run.length > 0) {
      if (stop && stop()) return Written::kStopped;
      // Sent on to the disk as it is written, so that the sync before the
      // file takes its name has less left to wait for.
      if (ownFile && run.at - sent >= kSentOn) {
        (void)::sync_file_range(fd, sent, run.at - sent, SYNC_FILE_RANGE_WRITE);
        sent = run.at;
      }
      if (run.from >= 0 && systemCopies) {
        const int64_t n = std::min(run.length, kSystemCopyStep);
        int64_t copied = 0;
        const SystemCopy how = systemCopy(in, run.from, fd, n, copied);
        if (how == SystemCopy::kReadFailed) return Written::kReadFailed;
        run.at += copied, run.from += copied, run.length -= copied;
        tell(run.at);
        // Between file systems, or a kind of file the system does not copy
        // between: the rest is made here.
        if (how == SystemCopy::kCannot) systemCopies = false;
        continue;
      }
      const size_t n = size_t(std::min(run.length, kWrittenPiece));
      if (piece.size() < n) piece.resize(n);
      if (!archive.read(run.at, n, piece.data())) return Written::kReadFailed;
      if (!writeAll(fd, piece.data(), n)) return Written::kWriteFailed;
      run.at += int64_t(n), run.length -= int64_t(n);
      if (run.from >= 0) run.from += int64_t(n);
      tell(run.at);
    }
  }
  return Written::kWhole;
}

std::unique_ptr<ArchiveSource> sourceOf(const PatchedArchive& archive) {
  return std::make_unique<PatchedSource>(archive);
}

std::vector<uint8_t> patchedArchive(Bytes archive, const ScanResults& results, const Plan& plan) {
  const PatchedArchive patched(archive, results, plan);
  std::vector<uint8_t> out(size_t(patched.size()));
  (void)patched.read(0, out.size(), out.data());  // from memory: it cannot fail
  return out;
}

namespace {

// False, telling so in `errors`, when the new archive is not the size planned.
bool ofPlannedSize(const Plan& plan, int64_t size, std::vector<std::string>& errors) {
  if (size == plan.newSize) return true;
  errors.push_back("the new archive is " + std::to_string(size) + " bytes, not the planned " +
                   std::to_string(plan.newSize));
  return false;
}

}  // namespace

CheckOutcome checkPatched(Bytes archive, const ScanResults& results, const Plan& plan,
                          Bytes patched) {
  const PatchedArchive expected(archive, results, plan);
  return checkPatched(expected, results, plan, BytesSource(patched), int64_t(patched.size()));
}

CheckOutcome checkPatched(const PatchedArchive& expected, const ScanResults& results,
                          const Plan& plan, const ArchiveSource& patched, int64_t patchedSize) {
  CheckOutcome outcome;
  auto& errors = outcome.errors;
  if (!ofPlannedSize(plan, patchedSize, errors)) return outcome;
  // Every byte outside the planned changes is the old byte it was copied
  // from: compared on a thread of its own while the new archive is scanned.
  bool oldRead = true;
  std::jthread comparing([&] { oldRead = sameOutsideWrites(expected, patched, errors); });
  CheckOutcome texts = checkTexts(results, plan, patched, patchedSize);
  comparing.join();
  if (!oldRead) return outcome;
  errors.insert(errors.end(), texts.errors.begin(), texts.errors.end());
  outcome.warnings = std::move(texts.warnings);
  return outcome;
}

CheckOutcome checkTexts(const ScanResults& results, const Plan& plan, const ArchiveSource& patched,
                        int64_t patchedSize) {
  CheckOutcome outcome;
  auto& errors = outcome.errors;
  if (!ofPlannedSize(plan, patchedSize, errors)) return outcome;
  ScanResults after;
  WadScanner scanner;
  const ScanReport report = scanner.scan(std::make_unique<BorrowedSource>(patched), after);
  if (report.outcome != ScanOutcome::kComplete) {
    errors.push_back("the new archive does not scan to its end: " + report.message);
    return outcome;
  }
  // The planned bytes of each translated record, by entry, subfile and record.
  struct Planned {
    std::tuple<int, int, size_t> record;
    const PlannedText* text;
  };
  std::vector<Planned> planned;
  for (const PlannedText& t : plan.texts)
    for (size_t i : t.records) planned.push_back({{t.entry, t.subfile, i}, &t});
  const auto byRecord = [](const Planned& a, const Planned& b) { return a.record < b.record; };
  std::stable_sort(planned.begin(), planned.end(), byRecord);
  const auto plannedFor = [&](int entry, int n, size_t i) -> const PlannedText* {
    // Of a record given twice, the last text planned, as a map filled in order keeps it.
    const auto p =
        std::upper_bound(planned.begin(), planned.end(), Planned{{entry, n, i}, nullptr}, byRecord);
    return p != planned.begin() && std::prev(p)->record == std::make_tuple(entry, n, i)
               ? std::prev(p)->text
               : nullptr;
  };

  std::vector<bool> listedAfter(kDirectoryRows + 1, false);
  for (int row = 0; row < after.listedCount(); ++row)
    listedAfter[size_t(after.listedEntryAt(row))] = true;
  for (int row = 0; row < results.listedCount(); ++row) {
    const int entry = results.listedEntryAt(row);
    if (!listedAfter[size_t(entry)] || after.subfileCount(entry) != results.subfileCount(entry)) {
      errors.push_back("entry " + std::to_string(entry) + " no longer reads as before");
      continue;
    }
    for (int n = 1; n <= results.subfileCount(entry); ++n) {
      const SharedTextTable before = results.textTable(entry, n);
      const SharedTextTable now = after.textTable(entry, n);
      size_t k = 0;
      for (size_t i = 0; i < before->size(); ++i) {
        const subsublist_& r = before->record(i);
        for (; k < now->size() && now->record(k).pointerOffset < r.pointerOffset; ++k) {
          outcome.warnings.push_back(place(entry, n, now->record(k).pointerOffset) +
                                     ": a new text " + shown(now->text(k)));
        }
        if (k == now->size() || now->record(k).pointerOffset != r.pointerOffset) {
          errors.push_back(place(entry, n, r.pointerOffset) + ": the text " +
                           shown(before->text(i)) + " is gone");
          continue;
        }
        const PlannedText* p = plannedFor(entry, n, i);
        const Bytes expected =
            !p ? before->text(i)
               : Bytes(reinterpret_cast<const uint8_t*>(p->bytes.data()), p->bytes.size());
        const int32_t offset = !p ? r.textOffset : p->newOffset;
        const Bytes read = now->text(k);
        if (now->record(k).textOffset != offset ||
            !std::equal(read.begin(), read.end(), expected.begin(), expected.end())) {
          errors.push_back(place(entry, n, r.pointerOffset) + ": reads " + shown(read) + " at " +
                           std::to_string(now->record(k).textOffset) + ", not " + shown(expected) +
                           " at " + std::to_string(offset));
        }
        ++k;
      }
      for (; k < now->size(); ++k) {
        outcome.warnings.push_back(place(entry, n, now->record(k).pointerOffset) + ": a new text " +
                                   shown(now->text(k)));
      }
    }
  }
  return outcome;
}

}  // namespace wad::patch
