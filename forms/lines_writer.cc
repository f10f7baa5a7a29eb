#include "lines_writer.h"

#include "numbers.h"
#include "people_escape.h"
#include "text_notes.h"
#include "text_renderer.h"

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
  const TextRenderer decoded(page, text::appendDecodedCharacter);
  auto onSubfile = [&](int entry, int n, const ShownTexts& texts) {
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
    out += table->size() == 1 ? " text" : " texts";
    if (selection.keepsText) {
      out += ", ";
      appendInt(out, int64_t(texts.size()));
      out += " found";
    }
    out += '\n';
    // One text a line, its fields separated by one tab (no text form holds a
    // tab): entry_subfile, index, the word that led to the text, the second
    // pointer and the text's offset (all three from the subfile's start), the
    // text's absolute position in the file, the text.
    std::string head;
    appendInt(head, entry);
    head += '_';
    appendInt(head, n);
    head += '\t';
    for (size_t k = 0; k < texts.size(); ++k) {
      const size_t i = texts[k];
      const subsublist_& r = table->record(i);
      out += head;
      appendInt(out, int64_t(i));
      out += '\t';
      appendInt(out, r.pointerOffset);
      out += '\t';
      appendInt(out, r.firstPointer);
      out += '\t';
      appendInt(out, r.textOffset);
      out += '\t';
      appendInt(out, textPosition(sf, r));
      out += '\t';
      switch (form) {
        case TextForm::kEscaped:
          appendEscapedForm(table->text(i), out);
          break;
        case TextForm::kBody:
          text::appendForPeople(table->body(i), page, out);
          break;
        case TextForm::kDecoded:
          decoded.append(table->text(i), out);
          break;
      }
      out += '\n';
      output.endText();
    }
  };
  forEachShown(results, selection, onEntry, onSubfile);
}

}  // namespace wad::exporting
