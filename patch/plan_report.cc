/*
 * Tells a plan, or the outcome of applying one, as lines for people or, when json is set, as one
 * JSON object a line. JSON lines all go through appendLine, which keeps the fields' order and
 * escapes their string values. The plan's lines gather in one buffer and leave through a callback
 * in pieces; planLines is the same path with a callback that joins them, so the two cannot differ.
 * The report counts placements per subfile first, then walks the counts in map order.
 */
#include "plan_report.h"

#include <charconv>
#include <iterator>
#include <map>
#include <variant>

#include "json_writer.h"
#include "text_notes.h"

namespace wad::patch {
namespace {

// The longest int64_t takes 20 characters with its sign, so 24 are enough and error needs no look.
// to_chars writes no ending 0, hence the append up to end.
void appendNumber(int64_t number, std::string& out) {
  char digits[24];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
  out.append(digits, end);
}

// One JSON line, appended to `out`: its fields in the order given, "type"
// first.
using Field = std::pair<const char*, std::variant<int64_t, std::string_view>>;
// Keys are copied unescaped, so they must be plain literals without quotes or backslashes. A Field
// only views its string, which must live until the call returns.
void appendLine(std::initializer_list<Field> fields, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    if (const int64_t* number = std::get_if<int64_t>(&value)) {
      appendNumber(*number, out);
    } else {
      out += '"';
      exporting::appendJsonText(std::get<std::string_view>(value), out);
      out += '"';
    }
  }
  out += "}\n";
}

std::string line(std::initializer_list<Field> fields) {
  std::string out;
  appendLine(fields, out);
  return out;
}

struct SubfileCounts {
  int inPlace = 0, moved = 0, grown = 0;
  int32_t grownBytes = 0;
};

std::map<std::pair<int, int>, SubfileCounts> countsOf(const Plan& plan) {
  std::map<std::pair<int, int>, SubfileCounts> counts;
  for (const PlannedText& t : plan.texts) {
    SubfileCounts& c = counts[{t.entry, t.subfile}];
    (t.placement == Placement::kInPlace ? c.inPlace
     : t.placement == Placement::kMoved ? c.moved
                                        : c.grown)++;
  }
  // Set, not added: a second growth record for the same subfile would replace the first. A subfile
  // with growth but no planned text still gets a row, its three counts 0.
  for (const SubfileGrowth& g : plan.growth) counts[{g.entry, g.subfile}].grownBytes = g.bytes;
  return counts;
}

std::string skippedText(const Skipped& s) {
  return std::to_string(s.fuzzy) + " fuzzy, " + std::to_string(s.untranslated) + " untranslated, " +
         std::to_string(s.otherArchives) + " of other archives";
}

}  // namespace

void writePlanLines(const Plan& plan, bool json,
                    const std::function<void(std::string_view)>& write) {
  // Pieces of about this size, each made in the same room.
  constexpr size_t kPiece = size_t(64) << 10;
  std::string out;
  // The size is tested before a text is added, so a piece can pass kPiece by one text's line; the
  // extra 4096 bytes take that line without a new allocation unless it is longer.
  out.reserve(kPiece + 4096);
  int inPlace = 0, moved = 0, grown = 0;
  for (const PlannedText& t : plan.texts) {
    // Tested between texts, so a piece ends with a whole line. The next piece is written over the
    // same bytes: `write` must be done with the view when it returns.
    if (out.size() >= kPiece) {
      write(out);
      out.clear();
    }
    (t.placement == Placement::kInPlace ? inPlace
     : t.placement == Placement::kMoved ? moved
                                        : grown)++;
    // Needs at least one context in each planned text, as front() of an empty list is undefined.
    const std::string_view context = t.contexts.front();
    if (json) {
      appendLine({{"type", std::string_view("plan_text")},
                  {"context", std::string_view(context)},
                  {"entry", int64_t(t.entry)},
                  {"subfile", int64_t(t.subfile)},
                  {"old_bytes", int64_t(t.oldLength)},
                  {"new_bytes", int64_t(t.bytes.size())},
                  {"room", int64_t(t.room)},
                  {"placement", std::string_view(placementName(t.placement))},
                  {"old_offset", int64_t(t.oldOffset)},
                  {"new_offset", int64_t(t.newOffset)}},
                 out);
      continue;
    }
    // With 5 old bytes, 9 new ones and room for 6, a text moved from 640 to 900 reads "7_1:12: 5
    // -> 9 bytes, room 6: moved (text 640 -> 900)".
    out += context;
    out += ": ";
    appendNumber(int64_t(t.oldLength), out);
    out += " -> ";
    appendNumber(int64_t(t.bytes.size()), out);
    out += " bytes, room ";
    appendNumber(int64_t(t.room), out);
    out += ": ";
    out += placementName(t.placement);
    // People see the offsets only when the text leaves its place; the JSON line has both in every
    // case, so its set of fields stays fixed.
    if (t.placement != Placement::kInPlace) {
      out += " (text ";
      appendNumber(t.oldOffset, out);
      out += " -> ";
      appendNumber(t.newOffset, out);
      out += ')';
    }
    out += '\n';
  }
  // Growth lines and totals join the texts not yet written, with no size test, so the last piece
  // can pass kPiece by more when many subfiles grow.
  for (const SubfileGrowth& g : plan.growth) {
    if (json) {
      out += line({{"type", std::string_view("plan_growth")},
                   {"entry", int64_t(g.entry)},
                   {"subfile", int64_t(g.subfile)},
                   {"bytes", int64_t(g.bytes)}});
    } else {
      out += "entry " + std::to_string(g.entry) + ", subfile " + std::to_string(g.subfile) +
             " grows by " + std::to_string(g.bytes) + " bytes\n";
    }
  }
  if (json) {
    out += line({{"type", std::string_view("plan_totals")},
                 {"texts", int64_t(plan.texts.size())},
                 {"in_place", int64_t(inPlace)},
                 {"moved", int64_t(moved)},
                 {"grown", int64_t(grown)},
                 {"fuzzy", int64_t(plan.skipped.fuzzy)},
                 {"untranslated", int64_t(plan.skipped.untranslated)},
                 {"other_archives", int64_t(plan.skipped.otherArchives)},
                 {"old_size", int64_t(plan.oldSize)},
                 {"new_size", int64_t(plan.newSize)}});
  } else {
    out += std::to_string(plan.texts.size()) + " texts: " + std::to_string(inPlace) +
           " in place, " + std::to_string(moved) + " moved, " + std::to_string(grown) +
           " grown; skipped " + skippedText(plan.skipped) + "; the new archive " +
           std::to_string(plan.newSize) + " bytes (now " + std::to_string(plan.oldSize) + ")\n";
  }
  // Not empty even for a plan without texts, since the totals were just added: `write` is called
  // at least once.
  write(out);
}

std::string planLines(const Plan& plan, bool json) {
  std::string all;
  writePlanLines(plan, json, [&all](std::string_view piece) { all += piece; });
  return all;
}

std::string reportLines(const Plan& plan, std::string_view written, int64_t bytes, bool json) {
  std::string out;
  for (const auto& [place, c] : countsOf(plan)) {
    if (json) {
      out += line({{"type", std::string_view("applied")},
                   {"entry", int64_t(place.first)},
                   {"subfile", int64_t(place.second)},
                   {"in_place", int64_t(c.inPlace)},
                   {"moved", int64_t(c.moved)},
                   {"grown", int64_t(c.grown)},
                   {"grown_bytes", int64_t(c.grownBytes)}});
      continue;
    }
    out += "wadtexts: entry " + std::to_string(place.first) + ", subfile " +
           std::to_string(place.second) + ": " + std::to_string(c.inPlace) + " in place, " +
           std::to_string(c.moved) + " moved, " + std::to_string(c.grown) + " at its end";
    if (c.grownBytes > 0) out += ", grown by " + std::to_string(c.grownBytes) + " bytes";
    out += "\n";
  }
  if (json) {
    out += line({{"type", std::string_view("skipped")},
                 {"fuzzy", int64_t(plan.skipped.fuzzy)},
                 {"untranslated", int64_t(plan.skipped.untranslated)},
                 {"other_archives", int64_t(plan.skipped.otherArchives)}});
  } else {
    out += "wadtexts: skipped " + skippedText(plan.skipped) + "\n";
  }
  for (const PlannedText& t : plan.texts) {
    // A follower is told by its own context and the first context of the text it takes its
    // translation from; a text without followers adds no line.
    for (const std::string_view follower : t.followers) {
      if (json) {
        out += line({{"type", std::string_view("follows")},
                     {"context", follower},
                     {"text", t.contexts[0]}});
      } else {
        out += "wadtexts: ";
        out += follower;
        out += " is the same text as ";
        out += t.contexts[0];
        out += " (one second pointer) and takes its translation\n";
      }
    }
  }
  const std::string name = exporting::printableName(written);
  if (json) {
    out += line({{"type", std::string_view("written")},
                 {"path", std::string_view(name)},
                 {"bytes", int64_t(bytes)}});
  } else {
    out += "wadtexts: wrote " + name + ", " + std::to_string(bytes) + " bytes\n";
  }
  return out;
}

// Only a warning is marked in the people's form: any other type gives the bare message after
// "wadtexts: ". The JSON form keeps the type as given.
std::string messageLine(std::string_view type, std::string_view message, bool json) {
  if (json) return line({{"type", std::string_view(type)}, {"message", std::string_view(message)}});
  std::string out = "wadtexts: ";
  if (type == "warning") out += "warning: ";
  out += message;
  out += "\n";
  return out;
}

}  // namespace wad::patch
