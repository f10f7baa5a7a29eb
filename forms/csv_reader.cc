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
  bool next(std::vector<std::string>& fields, std::string& reason) {
    fields.assign(1, std::string());
    bool quoted = false, wasQuoted = false;
    while (pos_ < bytes_.size()) {
      const char c = bytes_[pos_++];
      if (quoted) {
        if (c == '"') {
          if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
            fields.back() += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          if (c == '\n') ++line_;
          fields.back() += c;
        }
        continue;
      }
      if (c == '"') {
        if (wasQuoted || !fields.back().empty()) {
          reason = "a double quote inside a field that is not quoted";
          return false;
        }
        quoted = wasQuoted = true;
      } else if (c == ',') {
        fields.emplace_back();
        wasQuoted = false;
      } else if (c == '\n' || (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n')) {
        if (c == '\r') ++pos_;
        ++line_;
        return true;
      } else if (wasQuoted) {
        reason = "text after a quoted field's closing double quote";
        return false;
      } else {
        fields.back() += c;
      }
    }
    if (quoted) {
      reason = "a quoted field with no closing double quote";
      return false;
    }
    return true;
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
