#include "lines_writer.h"

#include <algorithm>

#include "numbers.h"
#include "people_escape.h"

namespace wad::exporting {

void writeLines(const ScanResults& results, const Selection& selection, TextForm form,
                const text::CodePage& page, Output& output) {
  std::string& out = output.buffer();
  auto onEntry = [&](int entry) {
    const int subfiles = results.subfileCount(entry);
    out += "entry ";
    appendInt(out, entry);
    out += results.extendedLayout(entry) ? "  extended layout  " : "  plain layout  ";
    if (subfiles == 0)
      out += "no subfiles";
    else {
      appendInt(out, subfiles);
      out += subfiles == 1 ? " subfile" : " subfiles";
    }
    out += '\n';
  };
  auto onSubfile = [&](int entry, int n) {
    const Subfile sf = results.subfile(entry, n);
    const SharedTextTable table = results.textTable(entry, n);
    out += "  ";
    appendInt(out, entry);
    out += '_';
    appendInt(out, n);
    out += "  offset ";
    appendInt(out, sf.offset);
    out += "  size ";
    appendInt(out, sf.size);
    if (!results.hasTextTable(entry, n)) {
      out += "  no text table\n";
      return;
    }
    out += "  ";
    appendInt(out, int64_t(table->size()));
    out += table->size() == 1 ? " text\n" : " texts\n";
    // Columns: index, then the word that led to the text, the second pointer
    // and the text's offset, all from the subfile's start.
    size_t wIndex = widthOf(int64_t(table->size()) - 1), wPtr = 1, wFirst = 1, wText = 1;
    for (size_t i = 0; i < table->size(); ++i) {
      const subsublist_& r = table->record(i);
      wPtr = std::max(wPtr, widthOf(r.pointerOffset));
      wFirst = std::max(wFirst, widthOf(r.firstPointer));
      wText = std::max(wText, widthOf(r.textOffset));
    }
    for (size_t i = 0; i < table->size(); ++i) {
      const subsublist_& r = table->record(i);
      out += "    ";
      appendPadded(out, int64_t(i), wIndex);
      out += "  @";
      appendPadded(out, r.pointerOffset, wPtr);
      out += " -> ";
      appendPadded(out, r.firstPointer, wFirst);
      out += " -> ";
      appendPadded(out, r.textOffset, wText);
      out += "  ";
      if (form == TextForm::kBody)
        text::appendForPeople(table->body(i), page, out);
      else
        appendEscapedForm(table->text(i), out);
      out += '\n';
      output.endText();
    }
  };
  forEachShown(results, selection, onEntry, onSubfile);
}

}  // namespace wad::exporting
