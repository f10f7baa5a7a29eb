#include "csv_writer.h"

#include "numbers.h"
#include "text_notes.h"

namespace wad::exporting {
namespace {

// One character inside a quoted CSV field: a quote doubled.
void appendCsvCharacter(char32_t c, Bytes source, std::string& out) {
  if (c == '"')
    out += "\"\"";
  else
    appendSourceCharacter(c, source, out);
}

// UTF-8 text inside a quoted CSV field.
void appendCsvText(std::string_view text, std::string& out) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    out.append(text, run, i + 1 - run);
    out += '"';
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
}

}  // namespace

CsvWriter::CsvWriter(std::span<const std::string> archives, const text::CodePage& page, Output& out)
    : out_(out),
      source_(page, appendCsvCharacter),
      escapedCsv_(quotedEscapedForms(appendCsvText)),
      archiveInContext_(archives.size() > 1) {
  out_.buffer() +=
      "\"location\",\"source\",\"target\",\"id\",\"fuzzy\",\"context\",\"translator_comments\","
      "\"developer_comments\"\r\n";
}

void CsvWriter::write(const ScanResults& results, std::string_view archive,
                      const Selection& selection) {
  std::string name;
  appendCsvText(printableName(archive), name);
  const std::string prefix = archiveInContext_ ? name + ':' : std::string();
  std::string escaped, notes;
  std::string& out = out_.buffer();
  forEachShownText(results, selection, [&](const ShownText& t) {
    escaped.clear();
    appendEscapedForm(t.text, escaped);
    out += '"';
    out += name;
    out += ':';
    appendInt(out, textPosition(t.place, t.record));
    out += "\",\"";
    if (sourceFormOf(t.text) == SourceForm::kBody)
      source_.appendForTranslators(bodyForm(t.text), out);
    else
      escapedCsv_.append(t.text, out);
    out += "\",\"\",\"\",\"False\",\"";
    appendContext(out, prefix, t.entry, t.subfile, t.index);
    out += "\",\"\",\"";
    notes.clear();
    appendNotes(notes, "", t.entry, t.subfile, t.record, t.text, escaped);
    appendCsvText(notes, out);
    out += "\"\r\n";
    out_.endText();
  });
}

}  // namespace wad::exporting
