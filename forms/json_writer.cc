#include "json_writer.h"

#include "numbers.h"
#include "people_escape.h"
#include "text_notes.h"
#include "text_renderer.h"

namespace wad::exporting {
namespace {

// JSON string contents; `text` is ASCII or UTF-8 already.
void appendJsonEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto u = static_cast<unsigned char>(c);
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    default:
      if (u < 0x20 || u == 0x7F) {
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 15];
      } else {
        out += c;
      }
  }
}

// One character inside a JSON string: its UTF-8 form or a JSON escape; a byte
// the code page cannot map as "$XX".
void appendJsonCharacter(char32_t c, Bytes source, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (c == text::CodePage::kUnmapped) {
    text::appendUnmapped(source, out);
  } else if (c < 0x80) {
    appendJsonEscaped(out, char(c));
  } else if (c <= 0x9F) {
    // A C1 control character (0x98 becomes U+0098): escaped like the others.
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    text::appendUtf8(c, out);
  }
}

// One character of the decoded form (people_escape.h) inside a JSON string.
void appendDecodedJsonCharacter(char32_t c, Bytes source, std::string& out) {
  std::string decoded;  // a few bytes: no allocation
  text::appendDecodedCharacter(c, source, decoded);
  appendJsonText(decoded, out);
}

}  // namespace

void appendJsonText(std::string_view text, std::string& out) {
  // Runs that need no escape (all of most texts) go in whole.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != 0x7F && u != '"' && u != '\\') continue;
    out.append(text, run, i - run);
    appendJsonEscaped(out, text[i]);
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
}

const char* outcomeName(ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::kComplete:
      return "complete";
    case ScanOutcome::kOpenFailed:
      return "open-failed";
    case ScanOutcome::kHeaderReadFailed:
      return "header-read-failed";
    case ScanOutcome::kValidationReadFailed:
      return "validation-read-failed";
    case ScanOutcome::kSearchReadFailed:
      return "search-read-failed";
    case ScanOutcome::kTextMemoryLimit:
      return "text-memory-limit";
    case ScanOutcome::kCancelled:
      return "cancelled";
  }
  return "unknown";
}

JsonWriter::JsonWriter(const text::CodePage& page, Output& out, bool withDecoded)
    : out_(out),
      withDecoded_(withDecoded),
      body_(page, appendJsonCharacter),
      decoded_(page, appendDecodedJsonCharacter),
      escaped_(quotedEscapedForms(appendJsonText)) {}

void JsonWriter::writeArchive(std::string_view path) {
  std::string& out = out_.buffer();
  out += "{\"type\":\"archive\",\"path\":\"";
  appendJsonText(printableName(path), out);
  out += "\"}\n";
  out_.maybeFlush();
}

void JsonWriter::writeEntries(const ScanResults& results, const Selection& selection) {
  std::string& out = out_.buffer();
  auto onEntry = [&](int entry) {
    out += "{\"type\":\"entry\",\"entry\":";
    appendInt(out, entry);
    out += results.extendedLayout(entry) ? ",\"extendedLayout\":true" : ",\"extendedLayout\":false";
    out += ",\"subfiles\":";
    appendInt(out, results.subfileCount(entry));
    out += "}\n";
    out_.maybeFlush();
  };
  std::string head;  // the text lines' fixed head, the same for all texts of a subfile
  auto onSubfile = [&](int entry, int n) {
    const Subfile sf = results.subfile(entry, n);
    out += "{\"type\":\"subfile\",\"entry\":";
    appendInt(out, entry);
    out += ",\"subfile\":";
    appendInt(out, n);
    out += ",\"offset\":";
    appendInt(out, sf.offset);
    out += ",\"size\":";
    appendInt(out, sf.size);
    out += results.hasTextTable(entry, n) ? ",\"hasTextTable\":true" : ",\"hasTextTable\":false";
    out += ",\"texts\":";
    appendInt(out, int64_t(results.textTable(entry, n)->size()));
    out += "}\n";
    head = "{\"type\":\"text\",\"entry\":";
    appendInt(head, entry);
    head += ",\"subfile\":";
    appendInt(head, n);
    head += ",\"index\":";
  };
  auto onText = [&](const ShownText& t) {
    out += head;
    appendInt(out, int64_t(t.index));
    out += ",\"pointerOffset\":";
    appendInt(out, t.record.pointerOffset);
    out += ",\"firstPointer\":";
    appendInt(out, t.record.firstPointer);
    out += ",\"textOffset\":";
    appendInt(out, t.record.textOffset);
    out += ",\"escaped\":\"";
    escaped_.append(t.text, out);
    out += "\",\"body\":\"";
    body_.append(bodyForm(t.text), out);
    if (withDecoded_) {
      out += "\",\"decoded\":\"";
      decoded_.append(t.text, out);
    }
    out += "\"}\n";
    out_.endText();
  };
  forEachShownText(results, selection, onEntry, onSubfile, onText);
}

void JsonWriter::writeOutcome(const ScanReport& report) {
  std::string& out = out_.buffer();
  out += "{\"type\":\"outcome\",\"outcome\":\"";
  out += outcomeName(report.outcome);
  out += '"';
  if (report.outcome != ScanOutcome::kComplete) {
    out += ",\"message\":\"";
    appendJsonText(report.message, out);
    out += '"';
  }
  out += "}\n";
}

}  // namespace wad::exporting
