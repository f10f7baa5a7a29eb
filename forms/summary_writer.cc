#include "summary_writer.h"

#include <array>

#include "numbers.h"

namespace wad::exporting {

namespace {

// The texts of a subfile's table that the selection keeps.
int64_t keptTexts(const ScanResults& results, const Selection& selection, int entry, int n) {
  const SharedTextTable table = results.textTable(entry, n);
  if (!selection.keepsText) return int64_t(table->size());
  int64_t kept = 0;
  for (size_t i = 0; i < table->size(); ++i) kept += selection.keepsText(table->text(i)) ? 1 : 0;
  return kept;
}

}  // namespace

void writeSummary(const ScanResults& results, const Selection& selection, Output& output) {
  std::string& out = output.buffer();
  const bool finding = bool(selection.keepsText);
  int64_t entries = 0, subfiles = 0, tables = 0, texts = 0, found = 0;
  for (int row = 0; row < results.listedCount(); ++row) {
    const int entry = results.listedEntryAt(row);
    if (!showEntry(results, selection, entry)) continue;
    // With a find, each subfile's count is of the texts found, and an entry
    // with none is left out as in every other form.
    std::array<int64_t, kMaxSubfiles> kept{};
    int64_t keptInEntry = 0, tablesInEntry = 0, textsInEntry = 0;
    for (int n = 1; n <= results.subfileCount(entry); ++n) {
      if (!wantSubfile(selection, n) || !results.hasTextTable(entry, n)) continue;
      kept[size_t(n - 1)] = keptTexts(results, selection, entry, n);
      keptInEntry += kept[size_t(n - 1)];
      textsInEntry += int64_t(results.textTable(entry, n)->size());
      ++tablesInEntry;
    }
    if (finding && keptInEntry == 0) continue;
    found += keptInEntry;
    tables += tablesInEntry;
    texts += textsInEntry;
    ++entries;
    out += "entry ";
    appendPadded(out, entry, 3);
    out += results.extendedLayout(entry) ? "  extended  " : "  plain     ";
    const int count = results.subfileCount(entry);
    if (count == 0) out += "(no subfiles)";
    for (int n = 1; n <= count; ++n) {
      if (!wantSubfile(selection, n)) continue;
      ++subfiles;
      if (n > 1 && !selection.subfile) out += ' ';
      if (results.hasTextTable(entry, n))
        appendInt(out, kept[size_t(n - 1)]);
      else if (results.noTableReason(entry, n).check == SubfileCheck::kNotSearched)
        out += "not searched";  // a cancelled scan never reached it
      else
        out += '-';
    }
    out += '\n';
  }
  out += "total: ";
  appendInt(out, entries);
  out += entries == 1 ? " entry, " : " entries, ";
  appendInt(out, subfiles);
  out += subfiles == 1 ? " subfile, " : " subfiles, ";
  appendInt(out, tables);
  out += tables == 1 ? " text table, " : " text tables, ";
  appendInt(out, texts);
  out += texts == 1 ? " text" : " texts";
  if (finding) {
    out += ", ";
    appendInt(out, found);
    out += " found";
  }
  out += '\n';
}

}  // namespace wad::exporting
