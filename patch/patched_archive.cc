#include "patched_archive.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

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
  struct Write {
    int64_t at = 0;
    std::string bytes;
  };
  std::vector<Copy> copies;    // by `to`, not overlapping
  std::vector<Write> writes;   // by `at`; where two overlap, the later one wins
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

std::string wordBytes(int32_t value) {
  std::string out(kWordBytes, '\0');
  encodeInt32(reinterpret_cast<uint8_t*>(out.data()), value);
  return out;
}

Layout layoutOf(Bytes archive, const ScanResults& results, const Plan& plan) {
  Layout layout;
  int64_t kept = int64_t(archive.size());
  for (const EntryMove& m : plan.moves)
    if (m.newOffset == m.oldOffset) kept = m.oldOffset;  // it ended the archive
  layout.copies.push_back({0, 0, kept});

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
    const uint8_t* table = archive.data() + m.oldOffset;
    int subfile = 0;
    for (int p = 0; p < kTableSpans; ++p) {
      const int32_t offset = decodeInt32(table + 2 * p * kWordBytes);
      const int32_t size = decodeInt32(table + (2 * p + 1) * kWordBytes);
      if (shift(offset) != 0)
        layout.writes.push_back(
            {m.newOffset + 2 * p * kWordBytes, wordBytes(int32_t(offset + shift(offset)))});
      if (p >= kFirstSubfileSpan && p <= kLastSubfileSpan && (p - kFirstSubfileSpan) % 2 == 0) {
        ++subfile;
        const auto grown = grownBy.find(subfile);
        if (grown != grownBy.end() && subfile <= results.subfileCount(m.entry))
          layout.writes.push_back(
              {m.newOffset + (2 * p + 1) * kWordBytes, wordBytes(size + grown->second)});
      }
    }
    for (int n = 1; n <= results.subfileCount(m.entry); ++n) {
      const int64_t relative = int64_t(results.subfile(m.entry, n).offset) - m.oldOffset;
      layout.subfileStarts[{m.entry, n}] = m.newOffset + relative + shift(relative);
    }
    const int64_t row = int64_t(m.entry - 1) * int64_t(kDirectoryRowBytes);
    layout.writes.push_back({row, wordBytes(int32_t(m.newOffset)) + wordBytes(m.newSize)});
  }

  for (const PlannedText& t : plan.texts) {
    if (t.unchanged) continue;
    const auto moved = layout.subfileStarts.find({t.entry, t.subfile});
    const int64_t start = moved != layout.subfileStarts.end()
                              ? moved->second
                              : int64_t(results.subfile(t.entry, t.subfile).offset);
    std::string bytes = t.bytes;
    bytes.resize(t.placement == Placement::kInPlace ? t.room : t.bytes.size() + 1, '\0');
    layout.writes.push_back({start + t.newOffset, std::move(bytes)});
    if (t.newOffset != t.oldOffset)
      layout.writes.push_back({start + t.secondPointer, wordBytes(t.newOffset)});
  }
  std::stable_sort(layout.writes.begin(), layout.writes.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });
  std::stable_sort(layout.copies.begin(), layout.copies.end(),
                   [](const auto& a, const auto& b) { return a.to < b.to; });
  for (const Layout::Write& w : layout.writes)
    layout.longestWrite = std::max(layout.longestWrite, w.bytes.size());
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

// The pieces the bytes outside the planned changes are compared in.
constexpr size_t kComparedPiece = size_t(1) << 20;

}  // namespace

PatchedArchive::PatchedArchive(Bytes archive, const ScanResults& results, const Plan& plan,
                               const ArchiveSource* file)
    : archive_(archive),
      file_(file),
      layout_(std::make_unique<Layout>(layoutOf(archive, results, plan))) {}

PatchedArchive::~PatchedArchive() = default;

int64_t PatchedArchive::size() const { return layout_->size; }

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
    const int64_t to = std::min({end, w->at + int64_t(w->bytes.size()), layout_->size});
    if (from < to)
      std::memcpy(dst + (from - pos), w->bytes.data() + (from - w->at), size_t(to - from));
  }
  return true;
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

CheckOutcome checkPatched(Bytes archive, const ScanResults& results, const Plan& plan,
                          Bytes patched) {
  const PatchedArchive expected(archive, results, plan);
  return checkPatched(expected, results, plan, BytesSource(patched), int64_t(patched.size()));
}

CheckOutcome checkPatched(const PatchedArchive& expected, const ScanResults& results,
                          const Plan& plan, const ArchiveSource& patched, int64_t patchedSize) {
  CheckOutcome outcome;
  auto& errors = outcome.errors;
  const Layout& layout = expected.layout();
  if (patchedSize != plan.newSize) {
    errors.push_back("the new archive is " + std::to_string(patchedSize) +
                     " bytes, not the planned " + std::to_string(plan.newSize));
    return outcome;
  }
  // Every byte outside the planned changes is the old byte it was copied from.
  std::vector<uint8_t> piece(kComparedPiece), old(kComparedPiece);
  for (const Layout::Copy& c : layout.copies) {
    int64_t at = c.to;
    const int64_t end = c.to + c.length;
    auto w = layout.writesFrom(at);
    bool differs = false;
    while (at < end && !differs) {
      while (w != layout.writes.end() && w->at + int64_t(w->bytes.size()) <= at) ++w;
      if (w != layout.writes.end() && w->at <= at) {
        at = w->at + int64_t(w->bytes.size());
        continue;
      }
      int64_t stop = end;
      if (w != layout.writes.end()) stop = std::min(stop, w->at);
      stop = std::min(stop, at + int64_t(piece.size()));
      const size_t n = size_t(stop - at);
      const SourceRead read = patched.readAt(at, n, piece.data());
      if (!expected.readOld(c.from + (at - c.to), n, old.data())) {
        errors.push_back("the archive read cannot be read again");
        return outcome;
      }
      // memcmp compares many bytes at a time; the place of a difference is
      // looked for only when there is one.
      if (read.count == n && std::memcmp(piece.data(), old.data(), n) == 0) {
        at = stop;
        continue;
      }
      const auto [now, _] = std::mismatch(piece.data(), piece.data() + read.count, old.data());
      if (read.count != n || now != piece.data() + n) {
        errors.push_back("byte " + std::to_string(at + (now - piece.data())) +
                         " changed, though no change was planned there");
        differs = true;
      }
      at = stop;
    }
  }

  ScanResults after;
  WadScanner scanner;
  const ScanReport report = scanner.scan(std::make_unique<BorrowedSource>(patched), after);
  if (report.outcome != ScanOutcome::kComplete) {
    errors.push_back("the new archive does not scan to its end: " + report.message);
    return outcome;
  }
  // The planned bytes of each translated record.
  std::map<std::tuple<int, int, size_t>, const PlannedText*> planned;
  for (const PlannedText& t : plan.texts)
    for (size_t i : t.records) planned[{t.entry, t.subfile, i}] = &t;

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
        const auto p = planned.find({entry, n, i});
        const Bytes expected =
            p == planned.end() ? before->text(i)
                               : Bytes(reinterpret_cast<const uint8_t*>(p->second->bytes.data()),
                                       p->second->bytes.size());
        const int32_t offset = p == planned.end() ? r.textOffset : p->second->newOffset;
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
