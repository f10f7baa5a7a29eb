#include "summary_writer.h"

#include "numbers.h"

namespace wad::exporting {

void writeSummary(const ScanResults& results, const Selection& selection, Output& output) {
  std::string& out = output.buffer();
  int64_t entries = 0, subfiles = 0, tables = 0, texts = 0;
  for (int row = 0; row < results.listedCount(); ++row) {
    const int entry = results.listedEntryAt(row);
    if (!showEntry(results, selection, entry)) continue;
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
      if (results.hasTextTable(entry, n)) {
        const size_t size = results.textTable(entry, n)->size();
        ++tables;
        texts += int64_t(size);
        appendInt(out, int64_t(size));
      } else {
        out += '-';
      }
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
  out += texts == 1 ? " text\n" : " texts\n";
}

}  // namespace wad::exporting
