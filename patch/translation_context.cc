/*
 * Splits a translation context into an archive name and a text's place, matches such a name
 * against an archive path, and builds the source text of a message. The functions share no state
 * and hand results back through the caller's references.
 */
#include "translation_context.h"

#include <cstdint>
#include <filesystem>

#include "archive_format.h"
#include "text_notes.h"

namespace wad::patch {

bool parseContext(std::string_view context, std::string_view& name, TextId& id) {
  auto number = [](std::string_view s, int64_t limit, int64_t& value) {
    // Ten digits make at most 9999999999, so the 64-bit sum cannot overflow before the limit is
    // tested.
    if (s.empty() || s.size() > 10) return false;
    value = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return value <= limit;
  };
  // Splitting from the right lets the name hold colons: "a:b:3_1:7" gives name "a:b", entry 3,
  // subfile 1, index 7.
  const size_t lastColon = context.rfind(':');
  if (lastColon == std::string_view::npos) return false;
  const std::string_view place = context.substr(0, lastColon);
  const size_t nameEnd = place.rfind(':');
  const std::string_view es = nameEnd == std::string_view::npos ? place : place.substr(nameEnd + 1);
  // Set before the numbers are checked, so name can change even when the result is false; id
  // changes only on success.
  name = nameEnd == std::string_view::npos ? std::string_view() : place.substr(0, nameEnd);
  const size_t underscore = es.find('_');
  int64_t entry = 0, subfile = 0, index = 0;
  if (underscore == std::string_view::npos ||
      !number(es.substr(0, underscore), kDirectoryRows, entry) ||
      !number(es.substr(underscore + 1), kMaxSubfiles, subfile) ||
      !number(context.substr(lastColon + 1), INT32_MAX, index))
    return false;
  id = {int(entry), int(subfile), size_t(index)};
  return true;
}

bool namesArchive(std::string_view name, const std::string& archivePath) {
  if (name.empty()) return true;
  const std::string path = exporting::printableName(archivePath);
  const std::string file =
      exporting::printableName(std::filesystem::path(archivePath).filename().string());
  return name == path || name == file;
}

// The result refers to room itself, so the next call with the same room replaces it.
const std::string& sourceTextIn(Bytes text, const exporting::TextRenderer& body,
                                std::string& room) {
  if (exporting::sourceFormOf(text) != exporting::SourceForm::kBody) {
    room = escapedForm(text);
    return room;
  }
  room.clear();
  body.appendForTranslators(bodyForm(text), room);
  return room;
}

}  // namespace wad::patch
