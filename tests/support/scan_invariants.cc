/*
 * Checks what a scan left against the archive's bytes, prints it for comparison and bounds how
 * much the scan may read. The check goes from the outcome and its message to the counts and the
 * recorder, then to the two entry lists, then to the records of each text table. Its helpers
 * return an empty string when their rules hold and a sentence about the first broken one
 * otherwise, which is passed up at once. The order matters: counts are range-checked before they
 * index anything, and the entry flags are filled before the table rules read them.
 */
#include "scan_invariants.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "archive_bytes.h"
#include "archive_format.h"
#include "entry_validation.h"
#include "scan_reasons.h"
#include "text_search.h"
#include "text_table.h"

namespace wad::testing {
namespace {

// The attribute has the compiler check arguments against the format. It sits on a separate
// declaration because it cannot follow the declarator of a definition.
std::string say(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string say(const char* format, ...) {
  // A longer message is cut to 511 characters, not overflowed. REQUIRE calls this twice, so the
  // condition and its detail are each cut separately.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Returns from the calling check with the rule and what broke it.
#define REQUIRE(cond, ...)                                     \
  do {                                                         \
    if (!(cond)) return say("%s: ", #cond) + say(__VA_ARGS__); \
  } while (0)

// Evaluates the check once, into a local, because the result is both tested and returned.
#define RETURN_IF_BROKEN(check)         \
  do {                                  \
    std::string broken = (check);       \
    if (!broken.empty()) return broken; \
  } while (0)

// Lower-case digits are refused, so an escaped byte has one spelling only.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
// REQUIRES: isHex(c). Digits sort before letters in ASCII, so one comparison tells them apart: 'B'
// gives 11.
int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The escaped form is printable ASCII and reads back to exactly the text; the
// body follows the bodyOffset rule.
std::string brokenForms(Bytes text, const std::string& escaped, Bytes body) {
  std::vector<uint8_t> decoded;
  for (size_t i = 0; i < escaped.size(); ++i) {
    // Unsigned, so that a byte such as 0x81 is reported as 0x81 and not as a negative number.
    const unsigned char c = escaped[i];
    REQUIRE(c >= 0x20 && c <= 0x7E, "escaped byte 0x%02X is not printable", c);
    if (c != '$') {
      decoded.push_back(c);
      continue;
    }
    // The length is tested first, which keeps both digit reads inside the string: a trailing "$4"
    // fails here.
    REQUIRE(i + 2 < escaped.size() && isHex(escaped[i + 1]) && isHex(escaped[i + 2]),
            "a '$' without two upper-case hex digits in \"%s\"", escaped.c_str());
    const int v = hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]);
    // Only '$' itself and bytes outside 0x20 to 0x7E may be escaped: "$24" passes, "$41" is broken
    // because 'A' stands for itself.
    REQUIRE(v == '$' || v < 0x20 || v > 0x7E, "printable byte 0x%02X escaped", v);
    decoded.push_back(uint8_t(v));
    i += 2;
  }
  // This form of std::equal compares the lengths too, so a missing or extra byte at the end is
  // also caught.
  REQUIRE(std::equal(decoded.begin(), decoded.end(), text.begin(), text.end()),
          "escaped form \"%s\" does not read back to the text", escaped.c_str());
  Bytes expected;
  // The first byte is the distance from the text's start to its body. The body stays empty when
  // there is no first byte, when that byte reaches the limit, or when it leads to the end or past
  // it: a text of 3 bytes starting with 3 has no body.
  if (!text.empty() && text[0] < kBodyOffsetLimit && text.size() > text[0])
    expected = text.subspan(text[0]);
  REQUIRE(std::equal(body.begin(), body.end(), expected.begin(), expected.end()),
          "body of %zu bytes, %zu expected (bodyOffset %d)", body.size(), expected.size(),
          text.empty() ? -1 : text[0]);
  return {};
}

// Checks the forms and pointer ranges of every record, then follows its pointers through the file
// unless the file was rewritten. Offsets count from the subfile's start: with the subfile at 1000,
// pointerOffset 8, firstPointer 40 and textOffset 60, the word at 1008 must be 40, the word at
// 1040 must be 60, and the text starts at 1060.
std::string brokenRecords(const TextTable& table, const Subfile& s,
                          const std::vector<uint8_t>& bytes, FileChange change) {
  for (size_t i = 0; i < table.size(); ++i) {
    const subsublist_& r = table.record(i);
    const Bytes text = table.text(i);
    REQUIRE(text.size() <= kMaxTextBytes, "text of %zu bytes", text.size());
    RETURN_IF_BROKEN(brokenForms(text, table.escaped(i), table.body(i)));
    REQUIRE(isPointer(r.firstPointer, s.size) && isPointer(r.textOffset, s.size),
            "record %zu: pointers %d, %d do not fit a subfile of %d bytes", i, r.firstPointer,
            r.textOffset, s.size);
    if (change == FileChange::kRewritten) continue;  // the bytes changed under the scan

    // The chain of pointers is in the archive's bytes, and the text is there.
    const std::optional<int32_t> P = wordAt(bytes, add32(s.offset, r.pointerOffset));
    // P is tested before it is read, so a word that cannot be had from the bytes is a broken rule
    // and not undefined behaviour.
    REQUIRE(P && *P == r.firstPointer, "record %zu: word at pointerOffset %d is not %d", i,
            r.pointerOffset, r.firstPointer);
    const std::optional<int32_t> Q = wordAt(bytes, add32(s.offset, r.firstPointer));
    REQUIRE(Q && *Q == r.textOffset, "record %zu: word at firstPointer %d is not %d", i,
            r.firstPointer, r.textOffset);
    const std::vector<uint8_t> expected = textAt(bytes, add32(s.offset, r.textOffset));
    if (change == FileChange::kNone) {
      REQUIRE(text.size() >= 2, "record %zu: a text of %zu bytes", i, text.size());
      REQUIRE(std::equal(text.begin(), text.end(), expected.begin(), expected.end()),
              "record %zu: text of %zu bytes differs from the %zu at textOffset %d", i, text.size(),
              expected.size(), r.textOffset);
    } else {
      // Reads that fail or a file that shrinks give fewer bytes, never others.
      REQUIRE(text.size() <= expected.size(), "record %zu: text longer than the file's", i);
      // The length check above keeps expected[j] in range. A zero passes here whatever byte the
      // file has at that place.
      for (size_t j = 0; j < text.size(); ++j)
        REQUIRE(text[j] == expected[j] || text[j] == 0, "record %zu: byte %zu changed", i, j);
    }
  }
  return {};
}

// Ties each outcome to its message. Fixed messages are compared whole; those that go on with an
// offset or an entry are compared by their opening words.
std::string brokenOutcome(const ScanReport& report) {
  const std::string& m = report.message;
  switch (report.outcome) {
    case ScanOutcome::kComplete:
      REQUIRE(m.empty(), "complete with message \"%s\"", m.c_str());
      return {};
    case ScanOutcome::kHeaderReadFailed:
      REQUIRE(m == kHeaderReadFailedMessage, "\"%s\"", m.c_str());
      return {};
    case ScanOutcome::kValidationReadFailed:
      REQUIRE(m == kValidationReadFailedMessage, "\"%s\"", m.c_str());
      return {};
    case ScanOutcome::kSearchReadFailed:
      REQUIRE(startsWith(m, "Stream read error at offset "), "\"%s\"", m.c_str());
      return {};
    case ScanOutcome::kTextMemoryLimit:
      REQUIRE(startsWith(m, "Too many texts: entry "), "\"%s\"", m.c_str());
      return {};
    case ScanOutcome::kCancelled:
      REQUIRE(m == kCancelledMessage, "\"%s\"", m.c_str());
      return {};
    // Callers promise an open source, so this outcome is itself a broken rule and falls through to
    // the report below.
    case ScanOutcome::kOpenFailed:
      break;
  }
  return say("outcome %d from an open source", int(report.outcome));
}

}  // namespace

std::string brokenScanInvariant(const ScanResults& res, const ScanReport& report,
                                const ScanRecorder* recorder, const std::vector<uint8_t>& bytes,
                                FileChange change) {
  RETURN_IF_BROKEN(brokenOutcome(report));
  const ScanOutcome o = report.outcome;
  const int accepted = res.acceptedCount(), listed = res.listedCount();
  // The loops below index by these counts, so nothing may use them before this holds.
  REQUIRE(accepted >= 0 && accepted <= kDirectoryRows && listed >= 0 && listed <= accepted,
          "%d listed of %d accepted", listed, accepted);
  if (o == ScanOutcome::kComplete)
    REQUIRE(listed == accepted, "complete, %d of %d listed", listed, accepted);
  if (o == ScanOutcome::kValidationReadFailed) REQUIRE(listed == 0, "%d listed", listed);
  // With listed at most accepted, this also means that nothing was listed.
  if (o == ScanOutcome::kHeaderReadFailed) REQUIRE(accepted == 0, "%d accepted", accepted);
  if (recorder) {
    REQUIRE(recorder->orderProblem.empty(), "%s", recorder->orderProblem.c_str());
    REQUIRE(recorder->opened == 1, "file opened %d times", recorder->opened);
    // Equal sizes make it valid to index recorder->listed by row further down.
    REQUIRE(recorder->listed.size() == size_t(listed), "%zu notified, %d listed",
            recorder->listed.size(), listed);
  }

  // One element more than there are rows, so that entry numbers, which start at 1, index directly.
  std::vector<bool> isAccepted(kDirectoryRows + 1, false), isListed(kDirectoryRows + 1, false);
  for (int i = 0; i < accepted; ++i) {
    const int e = res.acceptedEntryAt(i);
    REQUIRE(e >= 1 && e <= kDirectoryRows, "accepted entry %d", e);
    // Strictly less, so a repeated entry is refused as well as a falling one.
    REQUIRE(i == 0 || res.acceptedEntryAt(i - 1) < e, "accepted list not ascending at %d", i);
    isAccepted[size_t(e)] = true;
    // The listed entries are the front of the accepted ones: with 3, 5, 9 accepted and two listed,
    // the rows must be 3 and 5.
    if (i < listed) {
      REQUIRE(res.listedEntryAt(i) == e, "row %d lists %d, accepted %d", i, res.listedEntryAt(i),
              e);
      if (recorder)
        REQUIRE(recorder->listed[size_t(i)] == e, "row %d notified %d, accepted %d", i,
                recorder->listed[size_t(i)], e);
      isListed[size_t(e)] = true;
    }
  }
  REQUIRE(res.listedEntryAt(listed) == 0 && res.listedEntryAt(-1) == 0, "rows past the list");

  for (int e = 1; e <= kDirectoryRows; ++e) {
    const int count = res.subfileCount(e);
    REQUIRE(count >= 0 && count <= kMaxSubfiles, "entry %d: %d subfiles", e, count);
    if (!isAccepted[size_t(e)]) REQUIRE(count == 0, "entry %d not accepted, %d subfiles", e, count);
    // Subfile numbers 0 and kMaxSubfiles + 1 are out of range: no table there.
    for (int n = 0; n <= kMaxSubfiles + 1; ++n) {
      const bool has = res.hasTextTable(e, n);
      REQUIRE(!has || (isListed[size_t(e)] && n <= count), "entry %d subfile %d: a stray table", e,
              n);
      if (!has) {
        // The pointer is followed even though there is no table, so textTable must give an empty
        // table here and not null.
        REQUIRE(res.textTable(e, n)->empty(), "entry %d subfile %d: texts, no table", e, n);
        continue;
      }
      const std::string broken =
          brokenRecords(*res.textTable(e, n), res.subfile(e, n), bytes, change);
      if (!broken.empty()) return say("entry %d subfile %d: ", e, n) + broken;
    }
  }
  return {};
}

// Escaped texts hold no raw line break, so each text keeps to one line and a difference between
// two scans shows up where it lies.
std::string describeScan(const ScanResults& r, const ScanReport& report) {
  std::ostringstream out;
  out << "outcome " << int(report.outcome) << " \"" << report.message << "\"\n";
  for (int row = 1; row <= kDirectoryRows; ++row) {
    const RowReason why = r.rowReason(row);
    if (why.check != RowCheck::kNotReached) out << "row " << row << ": " << describe(why) << "\n";
  }
  for (int i = 0; i < r.listedCount(); ++i) {
    const int e = r.listedEntryAt(i);
    for (int n = 1; n <= r.subfileCount(e); ++n) {
      out << "entry " << e << " subfile " << n << ": ";
      if (!r.hasTextTable(e, n)) {
        out << describe(r.noTableReason(e, n)) << "\n";
        continue;
      }
      const TextTable& table = *r.textTable(e, n);
      out << table.size() << " texts\n";
      for (size_t t = 0; t < table.size(); ++t) {
        const subsublist_& s = table.record(t);
        out << "  " << s.pointerOffset << " " << s.firstPointer << " " << s.textOffset << " "
            << table.escaped(t) << "\n";
      }
    }
  }
  return out.str();
}

uint64_t scanReadBound(const ScanResults& res, const std::vector<uint8_t>& bytes,
                       size_t textMemoryLimit, bool mapped) {
  constexpr uint64_t b = ArchiveFile::kBlockSize;
  uint64_t candidates = 0;
  for (int row = 1; row <= kDirectoryRows; ++row) {
    const int64_t at = int64_t(kDirectoryRowBytes) * (row - 1);
    const std::optional<int32_t> offset = wordAt(bytes, at), size = wordAt(bytes, at + kWordBytes);
    // Adds 0 or 1. A row whose words the file is too short to hold is no candidate.
    candidates += offset && size && isCandidateRow(*offset, *size);
  }
  // Ten candidate rows, for example, allow 1 + 20 + 2 = 23 blocks before any subfile is searched.
  uint64_t bound = b * (1 + 2 * candidates + 2);
  for (int i = 0; i < res.listedCount(); ++i) {
    const int e = res.listedEntryAt(i);
    for (int n = 1; n <= res.subfileCount(e); ++n) {
      const Subfile s = res.subfile(e, n);
      // A negative offset counts as 0; subtracting it as it stands would make more bytes remain
      // than the file has.
      const int64_t inFile = int64_t(bytes.size()) - std::max<int64_t>(s.offset, 0);
      bound += TextSearch::readBound(s.size, inFile, textMemoryLimit, mapped);
    }
  }
  return bound;
}

}  // namespace wad::testing
