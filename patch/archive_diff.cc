/*
 * Compares two scanned archives and prints what differs. differenceOf() walks the entry numbers,
 * takes offsets and sizes from the raw directory bytes, and has compareSubfile() merge the texts
 * of each subfile by pointer offset. differenceLines() then turns that result into JSON lines or
 * plain text, entries first and texts after them, without needing the scans again.
 */
#include "archive_diff.h"

#include <algorithm>
#include <array>

#include "archive_format.h"
#include "json_writer.h"
#include "little_endian.h"
#include "people_escape.h"

namespace wad::patch {
namespace {

// The offset and size of a directory row. Entries count from 1, so entry 1 is read at byte 0. A
// row that does not fit in `directory` gives {0, 0}, the same as a row of zeros.
std::pair<int64_t, int32_t> row(Bytes directory, int entry) {
  const size_t at = size_t(entry - 1) * kDirectoryRowBytes;
  if (at + kDirectoryRowBytes > directory.size()) return {0, 0};
  return {decodeInt32(directory.data() + at), decodeInt32(directory.data() + at + kWordBytes)};
}

// A copy, so a difference keeps its texts without the tables they came from.
std::string bytesOf(Bytes b) { return std::string(b.begin(), b.end()); }

// A merge that relies on both tables being in ascending pointerOffset order. With offsets 8, 12 in
// `a` and 8, 16 in `b`, the texts at 8 are compared, 12 went and 16 appeared.
void compareSubfile(int entry, int n, const TextTable& a, const TextTable& b,
                    std::vector<TextDifference>& out) {
  using Kind = TextDifference::Kind;
  size_t i = 0, k = 0;
  while (i < a.size() || k < b.size()) {
    // INT32_MAX marks a side that has run out. The size tests below still decide, so even a record
    // at that very offset never leads to a read past the other table's end.
    const int32_t pa = i < a.size() ? a.record(i).pointerOffset : INT32_MAX;
    const int32_t pb = k < b.size() ? b.record(k).pointerOffset : INT32_MAX;
    if (i < a.size() && (k == b.size() || pa < pb)) {
      out.push_back({Kind::kWent, entry, n, pa, bytesOf(a.text(i++)), {}});
    } else if (k < b.size() && (i == a.size() || pb < pa)) {
      out.push_back({Kind::kAppeared, entry, n, pb, {}, bytesOf(b.text(k++))});
    } else {
      const Bytes ta = a.text(i++), tb = b.text(k++);
      if (!std::equal(ta.begin(), ta.end(), tb.begin(), tb.end()))
        out.push_back({Kind::kChanged, entry, n, pa, bytesOf(ta), bytesOf(tb)});
    }
  }
}

Bytes view(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace

ArchiveDifference differenceOf(const ScanResults& a, Bytes directoryA, const ScanResults& b,
                               Bytes directoryB) {
  ArchiveDifference d;
  // Indexed by entry number, so slot 0 stays unused. An entry listed by several rows just sets its
  // flag again.
  std::array<bool, kDirectoryRows + 1> listedA{}, listedB{};
  for (int r = 0; r < a.listedCount(); ++r) listedA[size_t(a.listedEntryAt(r))] = true;
  for (int r = 0; r < b.listedCount(); ++r) listedB[size_t(b.listedEntryAt(r))] = true;
  for (int entry = 1; entry <= kDirectoryRows; ++entry) {
    const bool inA = listedA[size_t(entry)], inB = listedB[size_t(entry)];
    if (!inA && !inB) continue;
    const auto [oldOffset, oldSize] = row(directoryA, entry);
    const auto [newOffset, newSize] = row(directoryB, entry);
    using Kind = EntryDifference::Kind;
    // The row is read on both sides even where the entry is not listed, so the values shown for
    // that side are whatever its directory holds.
    if (inA != inB) {
      d.entries.push_back(
          {inA ? Kind::kWent : Kind::kAppeared, entry, oldOffset, newOffset, oldSize, newSize});
    } else if (oldOffset != newOffset || oldSize != newSize) {
      d.entries.push_back({Kind::kMoved, entry, oldOffset, newOffset, oldSize, newSize});
    }
    // The larger count, so that subfiles found on one side only are reported too. This relies on
    // textTable() giving an empty table, not null, past the other side's count.
    const int subfiles = std::max(a.subfileCount(entry), b.subfileCount(entry));
    for (int n = 1; n <= subfiles; ++n) {
      const SharedTextTable ta = a.textTable(entry, n), tb = b.textTable(entry, n);
      compareSubfile(entry, n, *ta, *tb, d.texts);
    }
  }
  return d;
}

std::string differenceLines(const ArchiveDifference& difference, const text::CodePage& page,
                            bool json) {
  std::string out;
  // Both helpers write a leading comma, so an object must already hold its "type" key before they
  // are called.
  auto number = [&out](const char* key, int64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
  };
  auto string = [&out](const char* key, std::string_view value) {
    out += ",\"";
    out += key;
    out += "\":\"";
    exporting::appendJsonText(value, out);
    out += '"';
  };
  for (const EntryDifference& e : difference.entries) {
    const char* kind = e.kind == EntryDifference::Kind::kMoved      ? "moved"
                       : e.kind == EntryDifference::Kind::kAppeared ? "appeared"
                                                                    : "went";
    if (json) {
      out += "{\"type\":\"entry_";
      out += kind;
      out += '"';
      number("entry", e.entry);
      number("old_offset", e.oldOffset);
      number("new_offset", e.newOffset);
      number("old_size", e.oldSize);
      number("new_size", e.newSize);
      out += "}\n";
    } else {
      out += "entry " + std::to_string(e.entry) + " " + kind + ": offset " +
             std::to_string(e.oldOffset) + " -> " + std::to_string(e.newOffset) + ", size " +
             std::to_string(e.oldSize) + " -> " + std::to_string(e.newSize) + "\n";
    }
  }
  // Reused for all texts; the functions that fill them append, hence the clear() before each use.
  std::string escaped, decoded;
  for (const TextDifference& t : difference.texts) {
    const char* kind = t.kind == TextDifference::Kind::kChanged    ? "changed"
                       : t.kind == TextDifference::Kind::kAppeared ? "appeared"
                                                                   : "went";
    if (json) {
      out += "{\"type\":\"text_";
      out += kind;
      out += '"';
      number("entry", t.entry);
      number("subfile", t.subfile);
      number("pointerOffset", t.pointerOffset);
    } else {
      out += "entry " + std::to_string(t.entry) + ", subfile " + std::to_string(t.subfile) +
             ", pointer " + std::to_string(t.pointerOffset) + ": " + kind + "\n";
    }
    for (const auto& [side, bytes] : {std::pair{"old", &t.before}, std::pair{"new", &t.after}}) {
      // Decided by kind rather than by an empty string, so a text that was changed to nothing
      // still gets its "new" side.
      const bool has = side == std::string_view("old") ? t.kind != TextDifference::Kind::kAppeared
                                                       : t.kind != TextDifference::Kind::kWent;
      if (!has) continue;
      escaped.clear();
      decoded.clear();
      appendEscapedForm(view(*bytes), escaped);
      text::appendDecodedForm(view(*bytes), page, decoded);
      if (json) {
        string((std::string(side) + "_escaped").c_str(), escaped);
        string((std::string(side) + "_decoded").c_str(), decoded);
      } else {
        // Seven spaces, the width of "  was: ", put the decoded form right under the escaped one.
        out += std::string("  ") + (side == std::string_view("old") ? "was: " : "now: ") + escaped +
               "\n       " + decoded + "\n";
      }
    }
    if (json) out += "}\n";
  }
  return out;
}

}  // namespace wad::patch
