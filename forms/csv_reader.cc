#include "csv_reader.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "translation_text.h"

namespace wad::exporting {
namespace {

// Reads RFC 4180 rows one at a time, counting the file's lines.
class CsvRows {
 public:
  explicit CsvRows(std::string_view bytes) : bytes_(bytes) {}

  bool atEnd() const { return pos_ >= bytes_.size(); }
  int line() const { return line_; }

  // The next row's fields; false with `reason` set when it cannot be read.
  // The strings of `fields` keep their room from row to row.
  bool next(std::vector<std::string>& fields, std::string& reason) {
    size_t count = 0;
    const auto startField = [&] {
      if (count == fields.size()) fields.emplace_back();
      fields[count++].clear();
    };
    const auto ended = [&] {
      fields.resize(count);
      return true;
    };
    startField();
    bool quoted = false, wasQuoted = false;
    while (pos_ < bytes_.size()) {
      std::string& field = fields[count - 1];
      // The characters up to the next one that means something, at once.
      const size_t run = pos_;
      if (quoted) {
        while (pos_ < bytes_.size() && bytes_[pos_] != '"' && bytes_[pos_] != '\n') ++pos_;
      } else if (!wasQuoted) {
        while (pos_ < bytes_.size() && bytes_[pos_] != '"' && bytes_[pos_] != ',' &&
               bytes_[pos_] != '\n' && bytes_[pos_] != '\r')
          ++pos_;
      }
      field.append(bytes_.data() + run, pos_ - run);
      if (pos_ >= bytes_.size()) break;
      const char c = bytes_[pos_++];
      if (quoted) {
        if (c == '"') {
          if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
            field += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          if (c == '\n') ++line_;
          field += c;
        }
        continue;
      }
      if (c == '"') {
        if (wasQuoted || !field.empty()) {
          reason = "a double quote inside a field that is not quoted";
          return false;
        }
        quoted = wasQuoted = true;
      } else if (c == ',') {
        startField();
        wasQuoted = false;
      } else if (c == '\n' || (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')) {
        if (c == '\r') ++pos_;
        ++line_;
        return ended();
      } else if (wasQuoted) {
        reason = "text after a quoted field's closing double quote";
        return false;
      } else {
        field += c;
      }
    }
    if (quoted) {
      reason = "a quoted field with no closing double quote";
      return false;
    }
    return ended();
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::optional<TranslationFile> readCsv(std::string_view bytes, std::string_view fileName,
                                       std::string& error) {
  CsvRows rows(withoutByteOrderMark(bytes));
  std::vector<std::string> fields;
  std::string reason;
  auto fail = [&](int line, std::string_view why) {
    error = placeError(fileName, line, why);
    return std::nullopt;
  };
  if (rows.atEnd()) return fail(1, "no header row");
  if (!rows.next(fields, reason)) return fail(rows.line(), reason);
  int context = -1, source = -1, target = -1, fuzzy = -1;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (auto [name, column] : {std::pair{"context", &context}, std::pair{"source", &source},
                                std::pair{"target", &target}, std::pair{"fuzzy", &fuzzy}}) {
      if (fields[i] == name && *column < 0) *column = int(i);
    }
  }
  if (context < 0 || source < 0 || target < 0)
    return fail(1, "the header row lacks a context, source or target column");
  const size_t needed = size_t(std::max({context, source, target, fuzzy})) + 1;

  TranslationFile file;
  std::unordered_map<std::string, int> contextLines;
  while (!rows.atEnd()) {
    const int line = rows.line();
    if (!rows.next(fields, reason)) return fail(rows.line(), reason);
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (fields.size() < needed) return fail(line, "a row with fewer fields than the header");
    for (const std::string& f : fields) {
      if (!isUtf8(f)) return fail(line, "a field that is not UTF-8");
    }
    std::string flag = fuzzy >= 0 ? fields[size_t(fuzzy)] : "";
    for (char& c : flag) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!flag.empty() && flag != "true" && flag != "false")
      return fail(line, "fuzzy is \"" + fields[size_t(fuzzy)] + "\", not True or False");
    const std::string& name = fields[size_t(context)];
    if (name.empty()) return fail(line, "a row without a context: texts are named by context");
    const auto [it, added] = contextLines.emplace(name, line);
    if (!added) {
      return fail(line, "the context \"" + name + "\" again (first at line " +
                            std::to_string(it->second) + ")");
    }
    file.messages.push_back(
        {name, fields[size_t(source)], fields[size_t(target)], flag == "true", line});
  }
  return file;
}

}  // namespace wad::exporting
