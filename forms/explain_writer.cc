#include "explain_writer.h"

#include "numbers.h"
#include "people_escape.h"

namespace wad::exporting {
namespace {

void appendField(std::string& out, const char* name, int64_t value) {
  out += ",\"";
  out += name;
  out += "\":";
  appendInt(out, value);
}

// The reasons are plain ASCII without quotes or backslashes; held to that
// here so a later wording cannot break a line.
void appendJsonText(std::string& out, const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20 || u >= 0x7F)
      out += '?';
    else
      out += c;
  }
}

const char* chunkKindName(ChunkKind kind) {
  switch (kind) {
    case ChunkKind::kLeading:
      return "leading";
    case ChunkKind::kRecord:
      return "record";
    case ChunkKind::kTrailing:
      return "trailing";
    case ChunkKind::kRegion:
      return "region";
  }
  return "unknown";
}

void appendRowJson(std::string& out, int entry, const RowReason& why) {
  out += "{\"type\":\"row\",\"entry\":";
  appendInt(out, entry);
  out += ",\"check\":\"";
  out += checkName(why.check);
  out += '"';
  switch (why.check) {
    case RowCheck::kListed:
    case RowCheck::kNotReached:
    case RowCheck::kEmptyRow:
      break;
    case RowCheck::kOffsetNotPositive:
      appendField(out, "value", why.value);
      break;
    case RowCheck::kTooSmall:
      appendField(out, "value", why.value);
      appendField(out, "limit", why.limit);
      break;
    case RowCheck::kTableReadFailed:
    case RowCheck::kFirstWordNot2048:
      appendField(out, "position", why.position);
      appendField(out, "value", why.value);
      break;
    case RowCheck::kFirstSpanTooSmall:
      appendField(out, "position", why.position);
      appendField(out, "value", why.value);
      appendField(out, "limit", why.limit);
      break;
    case RowCheck::kThirdSpanAtZero:
      appendField(out, "span", why.span);
      appendField(out, "position", why.position);
      break;
    case RowCheck::kSpansNotBackToBack:
    case RowCheck::kSpanPastEntryEnd:
      appendField(out, "span", why.span);
      appendField(out, "position", why.position);
      appendField(out, "value", why.value);
      appendField(out, "limit", why.limit);
      break;
  }
  out += ",\"reason\":\"";
  appendJsonText(out, describe(why));
  out += "\"}\n";
}

void appendSubfileJson(std::string& out, int entry, int n, const SubfileReason& why) {
  out += "{\"type\":\"no-text-table\",\"entry\":";
  appendInt(out, entry);
  appendField(out, "subfile", n);
  out += ",\"check\":\"";
  out += checkName(why.check);
  out += '"';
  switch (why.check) {
    case SubfileCheck::kTextTable:
    case SubfileCheck::kNotSearched:
      break;
    case SubfileCheck::kRegionMisaligned:
      out += ",\"chunk\":\"region\"";
      appendField(out, "position", why.position);
      break;
    case SubfileCheck::kChunkTooShort:
    case SubfileCheck::kChunkPastBound:
    case SubfileCheck::kRecordChunkTooShort:
    case SubfileCheck::kNoRecords:
    case SubfileCheck::kRecordsPastLength:
      out += ",\"chunk\":\"";
      out += chunkKindName(why.chunk);
      out += '"';
      appendField(out, "chunkNumber", why.chunkNumber);
      appendField(out, "position", why.position);
      appendField(out, "value", why.value);
      if (why.check != SubfileCheck::kNoRecords) appendField(out, "limit", why.limit);
      break;
  }
  out += ",\"reason\":\"";
  appendJsonText(out, describe(why));
  out += "\"}\n";
}

// People's lines go to terminals: the sentence is shown through the people's
// escaping, like any text.
void appendForPeople(std::string& out, const std::string& sentence, const text::CodePage& page) {
  text::appendForPeople(Bytes(reinterpret_cast<const uint8_t*>(sentence.data()), sentence.size()),
                        page, out);
}

}  // namespace

void writeReasonsJson(const ScanResults& results, const Selection& selection, Output& output) {
  std::string& out = output.buffer();
  forEachReason(
      results, selection,
      [&](int entry, const RowReason& why) {
        appendRowJson(out, entry, why);
        output.maybeFlush();
      },
      [&](int entry, int n, const SubfileReason& why) {
        appendSubfileJson(out, entry, n, why);
        output.maybeFlush();
      });
}

void writeReasonsLines(const ScanResults& results, const Selection& selection,
                       const text::CodePage& page, Output& output) {
  std::string& out = output.buffer();
  // A run of empty rows (most of a sparse archive's directory) is one line,
  // "rows 6-256: empty"; a lone one has its own line as any other row.
  int runFirst = 0, runLast = 0;
  auto endRun = [&] {
    if (runFirst == 0) return;
    if (runFirst == runLast) {
      out += "row ";
      appendInt(out, runFirst);
      out += " not listed: ";
      appendForPeople(out, describe(RowReason{RowCheck::kEmptyRow}), page);
    } else {
      out += "rows ";
      appendInt(out, runFirst);
      out += '-';
      appendInt(out, runLast);
      out += ": empty";
    }
    out += '\n';
    runFirst = runLast = 0;
  };
  forEachReason(
      results, selection,
      [&](int entry, const RowReason& why) {
        if (why.check == RowCheck::kEmptyRow) {
          if (runFirst != 0 && entry == runLast + 1) {
            runLast = entry;
            return;
          }
          endRun();
          runFirst = runLast = entry;
          return;
        }
        endRun();
        out += "row ";
        appendInt(out, entry);
        out += " not listed: ";
        appendForPeople(out, describe(why), page);
        out += '\n';
        output.maybeFlush();
      },
      [&](int entry, int n, const SubfileReason& why) {
        endRun();
        appendInt(out, entry);
        out += '_';
        appendInt(out, n);
        out += " no text table: ";
        appendForPeople(out, describe(why), page);
        out += '\n';
        output.maybeFlush();
      });
  endRun();
}

}  // namespace wad::exporting
