#include "patched_archive.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "bytes_source.h"
#include "little_endian.h"
#include "wad_scanner.h"

namespace wad::patch {
namespace {

// The new archive as old bytes copied and new bytes written over them; what
// neither covers is 0 (the room a subfile grew by).
struct Layout {
  struct Copy {
    int64_t to = 0, from = 0, length = 0;
  };
  struct Write {
    int64_t at = 0;
    std::string bytes;
  };
  std::vector<Copy> copies;
  std::vector<Write> writes;
  std::map<std::pair<int, int>, int64_t> subfileStarts;  // of subfiles that moved
};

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
  return layout;
}

std::string place(int entry, int n, int32_t pointer) {
  return "entry " + std::to_string(entry) + ", subfile " + std::to_string(n) + ", pointer " +
         std::to_string(pointer);
}

std::string shown(Bytes text) { return "\"" + escapedForm(text) + "\""; }

}  // namespace

std::vector<uint8_t> patchedArchive(Bytes archive, const ScanResults& results, const Plan& plan) {
  const Layout layout = layoutOf(archive, results, plan);
  std::vector<uint8_t> out(size_t(plan.newSize), 0);
  for (const Layout::Copy& c : layout.copies)
    std::memcpy(out.data() + c.to, archive.data() + c.from, size_t(c.length));
  for (const Layout::Write& w : layout.writes) {
    // A text that runs past the archive's end is written as far as it goes.
    if (w.at < 0 || w.at >= plan.newSize) continue;
    const size_t n = std::min(w.bytes.size(), size_t(plan.newSize - w.at));
    std::memcpy(out.data() + w.at, w.bytes.data(), n);
  }
  return out;
}

CheckOutcome checkPatched(Bytes archive, const ScanResults& results, const Plan& plan,
                          Bytes patched) {
  CheckOutcome outcome;
  auto& errors = outcome.errors;
  const Layout layout = layoutOf(archive, results, plan);
  if (int64_t(patched.size()) != plan.newSize) {
    errors.push_back("the new archive is " + std::to_string(patched.size()) +
                     " bytes, not the planned " + std::to_string(plan.newSize));
    return outcome;
  }
  // Every byte outside the planned changes is the old byte it was copied from.
  for (const Layout::Copy& c : layout.copies) {
    int64_t at = c.to;
    const int64_t end = c.to + c.length;
    auto w = layout.writes.begin();
    while (at < end) {
      while (w != layout.writes.end() && w->at + int64_t(w->bytes.size()) <= at) ++w;
      int64_t stop = end;
      if (w != layout.writes.end() && w->at <= at) {
        at = w->at + int64_t(w->bytes.size());
        continue;
      }
      if (w != layout.writes.end()) stop = std::min(stop, w->at);
      const uint8_t* now = patched.data() + at;
      const uint8_t* was = archive.data() + c.from + (at - c.to);
      const auto [differs, _] = std::mismatch(now, now + (stop - at), was);
      if (differs != now + (stop - at)) {
        errors.push_back("byte " + std::to_string(at + (differs - now)) +
                         " changed, though no change was planned there");
        break;
      }
      at = stop;
    }
  }

  ScanResults after;
  WadScanner scanner;
  const ScanReport report = scanner.scan(std::make_unique<BytesSource>(patched), after);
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
