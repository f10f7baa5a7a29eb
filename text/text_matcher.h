// Which texts match what the user looks for: a piece of text found in any
// letter case (or in exactly its case), or a regular expression, over the form
// a text is shown in. Regular expressions know every script's letters: \w,
// \b and [[:alpha:]] take Cyrillic letters for letters. The
// window's filter and find and the dumper's find all match through this.
//
// A filter runs over every text of a subfile on each keystroke, and a find over
// every text of an archive, so matching avoids a string per text where it can:
// the escaped form is built into one reused buffer and searched as bytes, a
// body or decoded form of a single-byte code page is folded byte by byte into
// another (from a table made once per code page, kept by its name: a page made
// later may take an old one's address). What
// matches is exactly what a search of the shown row (QString::contains, case
// folded) would find.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "text_table.h"

namespace wad::text {

class TextMatcher {
 public:
  // An empty pattern matches every text. A bad regular expression matches
  // none; error() says what is wrong with it.
  TextMatcher(const QString& pattern, bool regex, bool caseSensitive = false);

  bool isValid() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  bool isEmpty() const { return pattern_.isEmpty(); }
  // True when every text this matcher matches was matched by `earlier` too
  // (the same plain piece with more typed around it), so that only earlier's
  // matches need to be tried.
  bool narrows(const TextMatcher& earlier) const;

  // Whether the escaped form of `text` matches.
  bool escapedMatches(wad::Bytes text);
  // Whether the body form (already cut from the text) decoded from `page`
  // matches; with no page, bodies are shown empty.
  bool bodyMatches(wad::Bytes body, const CodePage* page);
  // Whether the decoded form (people_escape.h) of `text` decoded from `page`
  // matches.
  bool decodedMatches(wad::Bytes text, const CodePage& page);
  // Whether a shown row matches.
  bool rowMatches(const QString& row) const;

 private:
  bool foldedMatches(QStringView folded) const;
  // Whether `form` (UTF-8) holds the pattern in exactly its letter case.
  bool holdsExactly(const std::string& form) const { return form.find(utf8_) != std::string::npos; }

  QString pattern_;
  bool regex_;
  bool caseSensitive_;
  std::string utf8_;  // the pattern as UTF-8, for the case-sensitive search
  QString error_;
  QString folded_;           // the plain pattern, case folded
  std::string asciiFolded_;  // the same when it is ASCII; else no escaped form can hold it
  bool asciiPattern_ = false;
  QRegularExpression expression_;
  std::string escaped_;        // reused for each text
  std::u16string foldedBody_;  // reused for each text
  std::string foldedFor_;      // the code page's name; empty before the first body
  // A single-byte page's characters as the row shows them ("$XX" when
  // unmapped), folded: up to 3 units each.
  struct FoldedByte {
    char16_t units[3];
    uint8_t length;
  };
  std::array<FoldedByte, 256> foldedBytes_;
  // The same for the decoded form ("\\xhh" when unmapped or hidden): up to 4.
  struct FoldedDecodedByte {
    char16_t units[4];
    uint8_t length;
  };
  std::array<FoldedDecodedByte, 256> foldedDecodedBytes_;
  std::string foldedDecodedFor_;  // the code page's name
  std::string decoded_;           // reused for each text
};

// Numbers of texts in a table, ascending.
using TextNumbers = std::vector<uint32_t>;

// Walks over many texts look at their cancel flag once per this many texts:
// a load per text would cost about as much as matching a short one, and 4096
// texts take a few milliseconds at most, even for a regular expression.
inline constexpr size_t kCancelStride = 4096;

}  // namespace wad::text
