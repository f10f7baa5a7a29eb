#include "summary_writer.h"

#include "numbers.h"

namespace wad::exporting {

void writeSummary(const ScanResults& results, const Selection& selection, Output& output) {
  std::string& out = output.buffer();
  int64_t entries = 0, subfiles = 0, tables = 0, texts = 0;
  bool lineOpen = false;  // an entry's line waits for its subfiles' counts
  auto onEntry = [&](int entry) {
    if (lineOpen) out += '\n';
    lineOpen = true;
    ++entries;
    out += "entry ";
    appendPadded(out, entry, 3);
    out += results.extendedLayout(entry) ? "  extended  " : "  plain     ";
    if (results.subfileCount(entry) == 0) out += "(no subfiles)";
  };
  auto onSubfile = [&](int entry, int n, const ShownTexts& shown) {
    ++subfiles;
    if (n > 1 && !selection.subfile) out += ' ';
    if (results.hasTextTable(entry, n)) {
      ++tables;
      texts += int64_t(shown.size());
      appendInt(out, int64_t(shown.size()));
    } else {
      out += '-';
    }
  };
  forEachShown(results, selection, onEntry, onSubfile);
  if (lineOpen) out += '\n';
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
