/*
 * Turns scan results into text in an Output's buffer, as JSON Lines, as lines for people or as a
 * summary. The two detailed writers hand a pair of callbacks to one walk over the listed entries,
 * which applies the entry and subfile options; the summary walks the rows itself with the same
 * tests. Text bytes pass through the code page on their way into JSON, by way of a table when the
 * page is single-byte. The buffer goes to the FILE when it is large enough, and what remains goes
 * out with the Output's last flush.
 */
#include "dump.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "people_escape.h"

namespace wad::cli {
namespace {

// The longest int64_t, -9223372036854775808, takes 20 characters, so 24 always suffice and `ec`
// needs no check. to_chars writes no terminator; `end` marks the length.
void appendInt(std::string& out, int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// Right-aligns the number: 7 at width 3 gives two spaces and "7". A number wider than `width` is
// written whole, so a low estimate costs alignment and no digits.
void appendPadded(std::string& out, int64_t value, size_t width) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  const size_t len = size_t(end - digits);
  if (len < width) out.append(width - len, ' ');
  out.append(digits, end);
}

// A minus sign counts too: 1024 gives 4 and -1 gives 2.
size_t widthOf(int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return size_t(end - digits);
}

// An option that is not set keeps everything.
bool wantEntry(const Options& o, int entry) { return !o.entry || *o.entry == entry; }
bool wantSubfile(const Options& o, int subfile) { return !o.subfile || *o.subfile == subfile; }
// With --subfile, an entry is shown only when it has that subfile.
bool showEntry(const ScanResults& r, const Options& o, int entry) {
  // Subfiles are numbered from 1, so the count is also the highest number: --subfile 3 drops an
  // entry that has two.
  return wantEntry(o, entry) && (!o.subfile || *o.subfile <= r.subfileCount(entry));
}

// Visits what the options keep, in listed order: onEntry(entry), then
// onSubfile(entry, n) for each of its subfiles that is kept.
template <class OnEntry, class OnSubfile>
void forEachShown(const ScanResults& r, const Options& o, OnEntry onEntry, OnSubfile onSubfile) {
  // Rows count from 0 and subfiles from 1; the two loops differ for that reason.
  for (int row = 0; row < r.listedCount(); ++row) {
    const int entry = r.listedEntryAt(row);
    if (!showEntry(r, o, entry)) continue;
    onEntry(entry);
    for (int n = 1; n <= r.subfileCount(entry); ++n) {
      if (wantSubfile(o, n)) onSubfile(entry, n);
    }
  }
}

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

void appendJsonAscii(std::string& out, const std::string& text) {
  // Runs that need no escape (all of most escaped forms) go in whole.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    // This test must stop at each character that appendJsonEscaped changes; one missed here would
    // go out raw inside a run. For a"b, the run "a" is copied at i = 1, the quote is escaped,
    // `run` becomes 2, and the last append adds "b".
    if (u >= 0x20 && u != 0x7F && u != '"' && u != '\\') continue;
    out.append(text, run, i - run);
    appendJsonEscaped(out, text[i]);
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
}

// One character inside a JSON string: its UTF-8 form or a JSON escape; a byte
// the code page cannot map as "$XX".
void appendJsonCharacter(std::string& out, char32_t c, Bytes source) {
  static constexpr char kHex[] = "0123456789abcdef";
  // kUnmapped is a marker and no character, so it is tested before the ranges below can take it
  // for one.
  if (c == text::CodePage::kUnmapped) {
    text::appendUnmapped(source, out);
  } else if (c < 0x80) {
    appendJsonEscaped(out, char(c));
  } else if (c <= 0x9F) {
    // A C1 control character (0x98 becomes U+0098): escaped like the others.
    out += "\\u00";
    // Here c lies in 0x80..0x9F, so c >> 4 is 8 or 9 and stays inside kHex.
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    text::appendUtf8(c, out);
  }
}

// Every byte's form, at most 7 characters ("\u0098", "$98"), made once per
// output for a single-byte code page.
struct JsonByte {
  char chars[7];
  uint8_t length;
};
using JsonBytes = std::array<JsonByte, 256>;

// Fills the table through appendJsonCharacter, so a single-byte page gives the same output as the
// character-by-character path. A change to the escapes belongs there.
JsonBytes jsonBytesOf(const text::CodePage& page) {
  JsonBytes table{};
  std::string form;
  for (int b = 0; b < 256; ++b) {
    form.clear();
    const uint8_t byte = uint8_t(b);
    appendJsonCharacter(form, page.characterOf(byte), Bytes(&byte, 1));
    std::memcpy(table[size_t(b)].chars, form.data(), std::min(form.size(), size_t(7)));
    table[size_t(b)].length = uint8_t(std::min(form.size(), size_t(7)));
  }
  return table;
}

// A text's bytes inside a JSON string.
class JsonText {
 public:
  explicit JsonText(const text::CodePage& page) : page_(page) {
    // For a multi-byte page the table stays zeroed; append() takes the decode path and does not
    // look at it.
    if (page.isSingleByte()) bytes_ = jsonBytesOf(page);
  }

  void append(std::string& out, Bytes bytes) const {
    if (!page_.isSingleByte()) {
      page_.decode(bytes,
                   [&out](char32_t c, Bytes source) { appendJsonCharacter(out, c, source); });
      return;
    }
    // Each byte writes all 8 bytes of its entry and keeps `length` of them;
    // the string is cut back at the end.
    const size_t start = out.size();
    // Seven characters per byte is the bound, and the extra one is for the last copy, which writes
    // 8. With 3 bytes, that copy starts at offset 14 at the latest and ends at 22, which is 7 * 3
    // + 1.
    out.resize(start + 7 * bytes.size() + 1);
    char* at = out.data() + start;
    for (uint8_t b : bytes) {
      // The entry's length byte is copied along behind the characters; the next copy or the final
      // resize disposes of it. A fixed-size copy needs no branch on the length.
      std::memcpy(at, &bytes_[b], sizeof(JsonByte));
      at += bytes_[b].length;
    }
    out.resize(size_t(at - out.data()));
  }

 private:
  const text::CodePage& page_;
  JsonBytes bytes_{};
};

}  // namespace

// The string is emptied in place, so the references that the writers took from buffer() stay good
// across a flush.
void Output::flush() {
  if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
  buffer_.clear();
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
  }
  // Reached for a value outside the cases above; a new outcome needs its own name there.
  return "unknown";
}

void writeJson(const ScanResults& results, const ScanReport& report, const Options& options,
               const text::CodePage& page, Output& output) {
  // Made once, since filling 256 entries for each text would cost more than it saves.
  const JsonText json(page);
  std::string& out = output.buffer();
  std::string escaped;
  auto onEntry = [&](int entry) {
    out += "{\"type\":\"entry\",\"entry\":";
    appendInt(out, entry);
    out += results.extendedLayout(entry) ? ",\"extendedLayout\":true" : ",\"extendedLayout\":false";
    out += ",\"subfiles\":";
    appendInt(out, results.subfileCount(entry));
    out += "}\n";
    output.maybeFlush();
  };
  auto onSubfile = [&](int entry, int n) {
    const Subfile sf = results.subfile(entry, n);
    const SharedTextTable table = results.textTable(entry, n);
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
    // The size is printed whether or not there is a text table, so textTable() has to give a table
    // that can be dereferenced in both cases.
    appendInt(out, int64_t(table->size()));
    out += "}\n";
    // The line's fixed head, shared by all texts of this subfile.
    std::string head = "{\"type\":\"text\",\"entry\":";
    appendInt(head, entry);
    head += ",\"subfile\":";
    appendInt(head, n);
    head += ",\"index\":";
    for (size_t i = 0; i < table->size(); ++i) {
      const subsublist_& r = table->record(i);
      out += head;
      appendInt(out, int64_t(i));
      out += ",\"pointerOffset\":";
      appendInt(out, r.pointerOffset);
      out += ",\"firstPointer\":";
      appendInt(out, r.firstPointer);
      out += ",\"textOffset\":";
      appendInt(out, r.textOffset);
      out += ",\"escaped\":\"";
      // appendEscapedForm adds to what is there; without this, each text would carry the ones
      // before it.
      escaped.clear();
      appendEscapedForm(table->text(i), escaped);
      appendJsonAscii(out, escaped);
      out += "\",\"body\":\"";
      json.append(out, table->body(i));
      out += "\"}\n";
      // Checked after a whole line, so a long subfile does not pile up in memory.
      output.maybeFlush();
    }
  };
  forEachShown(results, options, onEntry, onSubfile);
  // The outcome closes the output whatever the options keep and however the scan ended, so a
  // reader can tell a finished listing from one cut off. A message is added when the scan was not
  // complete.
  out += "{\"type\":\"outcome\",\"outcome\":\"";
  out += outcomeName(report.outcome);
  out += '"';
  if (report.outcome != ScanOutcome::kComplete) {
    out += ",\"message\":\"";
    appendJsonAscii(out, report.message);
    out += '"';
  }
  out += "}\n";
}

void writeText(const ScanResults& results, const Options& options, const text::CodePage& page,
               Output& output) {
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
    // A missing table is not the same as an empty one, which prints "0 texts".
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
    // A first pass finds the widest number of each column, since the rows cannot be aligned before
    // all are known. Pointer offsets 8 and 1024 give width 4, so 8 gets three spaces in front.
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
      if (options.body)
        text::appendForPeople(table->body(i), page, out);
      else
        appendEscapedForm(table->text(i), out);
      out += '\n';
      output.maybeFlush();
    }
  };
  forEachShown(results, options, onEntry, onSubfile);
}

void writeSummary(const ScanResults& results, const Options& options, Output& output) {
  std::string& out = output.buffer();
  int64_t entries = 0, subfiles = 0, tables = 0, texts = 0;
  // Walks the rows itself, because each entry's line has to be closed after its last subfile and
  // forEachShown has no call for that moment.
  for (int row = 0; row < results.listedCount(); ++row) {
    const int entry = results.listedEntryAt(row);
    if (!showEntry(results, options, entry)) continue;
    ++entries;
    out += "entry ";
    appendPadded(out, entry, 3);
    out += results.extendedLayout(entry) ? "  extended  " : "  plain     ";
    const int count = results.subfileCount(entry);
    if (count == 0) out += "(no subfiles)";
    for (int n = 1; n <= count; ++n) {
      if (!wantSubfile(options, n)) continue;
      ++subfiles;
      // With --subfile a single value stands on the line, and a space before subfile 3 would push
      // it out of its column.
      if (n > 1 && !options.subfile) out += ' ';
      // Three subfiles with 3 texts, no table and an empty table print "3 - 0" and add 3 subfiles,
      // 2 tables and 3 texts to the totals.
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

}  // namespace wad::cli
