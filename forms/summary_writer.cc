#include "summary_writer.h"

#include <array>
#include <optional>

#include "numbers.h"

namespace wad::exporting {

namespace {

// What the total line adds up.
struct SummaryTotals {
  int64_t entries = 0, subfiles = 0, tables = 0, texts = 0, found = 0;
};

// One entry's line: each chosen subfile's count of the texts shown (`shown`,
// by subfile number - 1), '-' when it has no text table.
void writeEntryLine(const ScanResults& results, const Selection& selection, int entry,
                    const std::array<int64_t, kMaxSubfiles>& shown, SummaryTotals& totals,
                    std::string& out) {
  ++totals.entries;
  out += "entry ";
  appendPadded(out, entry, 3);
  out += results.extendedLayout(entry) ? "  extended  " : "  plain     ";
  const int count = results.subfileCount(entry);
  if (count == 0) out += "(no subfiles)";
  for (int n = 1; n <= count; ++n) {
    if (!wantSubfile(selection, n)) continue;
    ++totals.subfiles;
    if (n > 1 && !selection.subfile) out += ' ';
    if (results.hasTextTable(entry, n)) {
      ++totals.tables;
      totals.texts += int64_t(results.textTable(entry, n)->size());
      totals.found += shown[size_t(n - 1)];
      appendInt(out, shown[size_t(n - 1)]);
    } else if (results.noTableReason(entry, n).check == SubfileCheck::kNotSearched) {
      out += "not searched";  // a cancelled scan never reached it
    } else {
      out += '-';
    }
  }
  out += '\n';
}

void writeTotalLine(const SummaryTotals& totals, bool finding, std::string& out) {
  out += "total: ";
  appendInt(out, totals.entries);
  out += totals.entries == 1 ? " entry, " : " entries, ";
  appendInt(out, totals.subfiles);
  out += totals.subfiles == 1 ? " subfile, " : " subfiles, ";
  appendInt(out, totals.tables);
  out += totals.tables == 1 ? " text table, " : " text tables, ";
  appendInt(out, totals.texts);
  out += totals.texts == 1 ? " text" : " texts";
  if (finding) {
    out += ", ";
    appendInt(out, totals.found);
    out += " found";
  }
  out += '\n';
}

}  // namespace

void writeSummary(const ScanResults& results, const Selection& selection, Output& output) {
  std::string& out = output.buffer();
  SummaryTotals totals;
  // The walk visits an entry before its subfiles, and with a find only the
  // subfiles with a text found; the line lists every chosen subfile, so it is
  // written once the walk has moved on.
  std::optional<int> entry;
  std::array<int64_t, kMaxSubfiles> shown{};
  auto endEntry = [&] {
    if (entry) writeEntryLine(results, selection, *entry, shown, totals, out);
  };
  forEachShown(
      results, selection,
      [&](int next) {
        endEntry();
        entry = next;
        shown.fill(0);
      },
      [&](int, int n, const ShownTexts& texts) { shown[size_t(n - 1)] = int64_t(texts.size()); });
  endEntry();
  writeTotalLine(totals, bool(selection.keepsText), out);
}

}  // namespace wad::exporting
