/*
 * Writes the texts of scanned archives as a PO template into the Output's buffer. The constructor
 * writes the header entry, write() adds one message for each text the selection keeps, and
 * endArchive() adds a closing comment if the scan did not complete, so they are called in that
 * order. Characters are escaped for PO while a text is rendered, and appendPoString then only lays
 * the finished pieces out in lines.
 */
#include "po_writer.h"

#include "byte_placeholder.h"
#include "numbers.h"
#include "text_notes.h"
#include "version.h"

namespace wad::exporting {
namespace {

// One character inside a PO string. A line break also ends the file's line
// and opens the next piece of the string.
void appendPoCharacter(char32_t c, Bytes source, std::string& out) {
  if (isWrittenAsBytes(c)) return text::appendBytePlaceholders(source, out);
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      // Writes a backslash and an n, closes the piece, ends the line and opens the next piece. The
      // real line break among these characters is what appendPoString looks for.
      out += "\\n\"\n\"";
      return;
    default:
      text::appendUtf8(c, out);
  }
}

// Printable ASCII (an escaped form, a name) inside a PO string.
void appendPoAscii(std::string_view text, std::string& out) {
  // Works byte by byte, which leaves UTF-8 whole: no byte of a multi-byte character equals a quote
  // or a backslash.
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

// `keyword "string"`, where `pieces` is the string's contents as
// appendPoCharacter writes them: on several lines, the first one empty, when
// the string holds a line break.
void appendPoString(std::string& out, std::string_view keyword, std::string_view pieces) {
  out += keyword;
  if (pieces.find('\n') == std::string_view::npos) {
    out += " \"";
    out += pieces;
    out += "\"\n";
    return;
  }
  out += " \"\"\n\"";
  // A string that ends with a line break has opened an empty last piece.
  if (pieces.ends_with("\n\"")) {
    // Cuts the last line break and the quote that opened the empty piece. The text Hi and a line
    // break thus ends with the line "Hi\n" and no "" below it.
    out += pieces.substr(0, pieces.size() - 2);
    out += '\n';
  } else {
    out += pieces;
    out += "\"\n";
  }
}

}  // namespace

PoWriter::PoWriter(std::span<const std::string> archives, const text::CodePage& page, Output& out,
                   std::string_view archiveSha256)
    : out_(out),
      body_(page, appendPoCharacter),
      escapedPo_(quotedEscapedForms(appendPoAscii)),
      archiveInContext_(archives.size() > 1) {
  std::string names;
  for (const std::string& archive : archives) {
    if (!names.empty()) names += ", ";
    names += printableName(archive);
  }
  std::string& o = out_.buffer();
  o += "# Texts of ";
  o += names;
  o += ", found by wadtexts ";
  o += projectVersion();
  o += ".\n# Each message is one text: msgctxt entry_subfile:index, #: the archive and the text's\n"
       "# position in it, #, max-length: the bytes a translation may take.\n"
       "#, fuzzy\n"
       "msgid \"\"\n"
       "msgstr \"\"\n"
       "\"Project-Id-Version: ";
  appendPoAscii(names, o);  // UTF-8 passes through unchanged
  o += "\\n\"\n"
       "\"Report-Msgid-Bugs-To: \\n\"\n"
       "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
       "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
       "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
       "\"Language: \\n\"\n"
       "\"MIME-Version: 1.0\\n\"\n"
       "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
       "\"Content-Transfer-Encoding: 8bit\\n\"\n"
       "\"X-Generator: wadtexts ";
  o += projectVersion();
  // The header names either the table or the code page, under the names that po_reader.cc looks
  // for.
  if (const text::CharacterTable* table = page.table()) {
    // The way back spells translations with the same table, checked by its hash.
    o += "\\n\"\n\"X-Wadtexts-Table: ";
    appendPoAscii(printableName(table->name()), o);
    o += "\\n\"\n\"X-Wadtexts-Table-SHA256: ";
    o += table->sha256();
  } else {
    o += "\\n\"\n\"X-Wadtexts-Code-Page: ";
    o += page.name();
  }
  if (!archiveSha256.empty()) {
    o += "\\n\"\n\"X-Wadtexts-Archive-SHA-256: ";
    appendPoAscii(archiveSha256, o);
  }
  // Each field leaves its line open for the next to close, so this closes whichever came last.
  o += "\\n\"\n";
  // The header is no text, so it must not go through endText, which would count it.
  out_.maybeFlush();
}

void PoWriter::write(const ScanResults& results, std::string_view archive,
                     const Selection& selection) {
  const std::string name = printableName(archive);
  const std::string reference = referenceName(name);
  std::string prefix;
  // Two archives can both hold a text 7_1:12, so the archive's name keeps the contexts unique.
  if (archiveInContext_) {
    appendPoAscii(name, prefix);
    prefix += ':';
  }
  std::string escaped, pieces;
  std::string& out = out_.buffer();
  forEachShownText(results, selection, [&](const ShownText& t) {
    escaped.clear();
    appendEscapedForm(t.text, escaped);
    // The blank line ends the entry before, which for the first text is the header.
    out += '\n';
    appendNotes(out, "#. ", t.entry, t.subfile, t.record, t.text, escaped);
    out += "\n#: ";
    out += reference;
    out += ':';
    appendInt(out, textPosition(t.place, t.record));
    pieces.clear();
    // A text without a usable body shows its escaped form instead, so that its msgid is not empty.
    const bool body = sourceFormOf(t.text) == SourceForm::kBody;
    if (body)
      body_.appendForTranslators(bodyForm(t.text), pieces);
    else
      escapedPo_.append(t.text, pieces);
    out += "\n#, max-length:";
    appendInt(out, int64_t(roomOf(t.text)));
    if (body && text::holdsBytePlaceholder(pieces)) {
      out += ", ";
      out += kBytePlaceholderFlag;
    }
    out += "\nmsgctxt \"";
    appendContext(out, prefix, t.entry, t.subfile, t.index);
    out += "\"\n";
    appendPoString(out, "msgid", pieces);
    out += "msgstr \"\"\n";
    out_.endText();
  });
}

void PoWriter::endArchive(const ScanResults& results, std::string_view archive,
                          const ScanReport& report) {
  if (report.outcome == ScanOutcome::kComplete) return;
  std::string subfiles, rows;
  // Rows count from 1, so 0 is free to mean that no run is open.
  int runStart = 0;  // of rows not reached
  // Closes the open run, if any; `end` is one past its last row. A run from 4 closed with 7 gives
  // "4-6", and closed with 5 just "4".
  auto endRun = [&](int end) {
    if (runStart == 0) return;
    rows += rows.empty() ? "" : ", ";
    appendInt(rows, runStart);
    if (end - 1 > runStart) {
      rows += '-';
      appendInt(rows, end - 1);
    }
    runStart = 0;
  };
  for (int entry = 1; entry <= kDirectoryRows; ++entry) {
    if (results.rowReason(entry).check == RowCheck::kNotReached) {
      if (runStart == 0) runStart = entry;
      continue;
    }
    endRun(entry);
    for (int n = 1; n <= results.subfileCount(entry); ++n) {
      if (results.hasTextTable(entry, n) ||
          results.noTableReason(entry, n).check != SubfileCheck::kNotSearched)
        continue;
      subfiles += subfiles.empty() ? "" : ", ";
      appendContext(subfiles, "", entry, n, 0);
      // Index 0 is a single digit, so the tail to cut is exactly two characters.
      subfiles.resize(subfiles.size() - 2);  // "E_N" without ":0"
    }
  }
  // A run that reaches the last row has no later row to close it.
  endRun(kDirectoryRows + 1);
  std::string& o = out_.buffer();
  o += "\n# Not whole: the scan of ";
  o += printableName(archive);
  o += " ended early (";
  o += printableName(report.message);
  o += ")";
  if (!subfiles.empty() || !rows.empty()) {
    o += "; not searched:";
    if (!subfiles.empty())
      o += (subfiles.find(',') == std::string::npos ? " subfile " : " subfiles ") + subfiles;
    if (!subfiles.empty() && !rows.empty()) o += ';';
    // One run such as 4-6 has no comma, so the dash has to call for the plural as well.
    if (!rows.empty())
      o += (rows.find_first_of(",-") == std::string::npos ? " entry " : " entries ") + rows;
  }
  o += ".\n";
  out_.maybeFlush();
}

}  // namespace wad::exporting
