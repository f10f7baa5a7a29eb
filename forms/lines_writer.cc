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
  // One text a line, its fields separated by one tab (no text form holds a
  // tab): entry_subfile, index, the word that led to the text, the second
  // pointer and the text's offset (all three from the subfile's start), the
  // text's absolute position in the file, the text.
  std::string head;  // "entry_subfile\t", the same for all texts of a subfile
  auto onSubfile = [&](int entry, int n, const ShownTexts& texts) {
    const Subfile sf = results.subfile(entry, n);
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
    const size_t size = results.textTable(entry, n)->size();
    out += "  ";
    appendInt(out, int64_t(size));
    out += size == 1 ? " text" : " texts";
    if (selection.keepsText) {
      out += ", ";
      appendInt(out, int64_t(texts.size()));
      out += " found";
    }
    out += '\n';
    head.clear();
    appendInt(head, entry);
    head += '_';
    appendInt(head, n);
    head += '\t';
  };
  auto onText = [&](const ShownText& t) {
    out += head;
    appendEachFollowedBy(out,
                         {int64_t(t.index), int64_t(t.record.pointerOffset),
                          int64_t(t.record.firstPointer), int64_t(t.record.textOffset),
                          int64_t(textPosition(t.place, t.record))},
                         '\t');
    switch (form) {
      case TextForm::kEscaped:
        appendEscapedForm(t.text, out);
        break;
      case TextForm::kBody:
        text::appendForPeople(bodyForm(t.text), page, out);
        break;
      case TextForm::kDecoded:
        decoded.append(t.text, out);
        break;
    }
    out += '\n';
    output.endText();
  };
  forEachShownText(results, selection, onEntry, onSubfile, onText);
}

}  // namespace wad::exporting
