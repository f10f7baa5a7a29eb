/*
 * Prepares a search pattern once and tests texts against it in their escaped, body, decoded or
 * ready-made row form. Regular expressions and case-sensitive searches build the form and search
 * it; other searches fold the form and look for the folded pattern. The buffers and per-byte
 * tables belong to the matcher and change during a match, so one matcher must not serve two
 * threads at once.
 */
#include "text_matcher.h"

#include <algorithm>
#include <cstring>

#include "people_escape.h"

namespace wad::text {
namespace {

// The escaped form of each byte, folded (letters and hex digits in lower
// case): the escaped form and the fold in one pass.
const wad::ByteForms<3>& foldedEscapedForms() {
  // Built on the first call and shared by all matchers afterwards. Byte 0x41 becomes "a" and byte
  // 0xAB becomes "$ab".
  static const wad::ByteForms<3> forms = [] {
    wad::ByteForms<3> folded;
    for (int b = 0; b < 256; ++b) {
      std::string form(wad::escapedForms().formOf(uint8_t(b)));
      for (char& c : form)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      folded.set(uint8_t(b), form);
    }
    return folded;
  }();
  return forms;
}

}  // namespace

TextMatcher::TextMatcher(const QString& pattern, bool regex, bool caseSensitive)
    : pattern_(pattern), regex_(regex), caseSensitive_(caseSensitive) {
  if (regex_) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive_) options |= QRegularExpression::CaseInsensitiveOption;
    expression_ = QRegularExpression(pattern_, options);
    if (!expression_.isValid()) {
      // isValid() tests only this string, so setting it makes every match function return false.
      error_ = QStringLiteral("%1 (at %2)")
                   .arg(expression_.errorString())
                   .arg(expression_.patternErrorOffset());
    } else {
      expression_.optimize();
    }
    return;
  }
  utf8_ = pattern_.toStdString();
  folded_ = pattern_.toCaseFolded();
  // Tested on the folded pattern, since that is what the folded escaped form is searched for.
  asciiPattern_ = true;
  for (QChar c : folded_) asciiPattern_ = asciiPattern_ && c.unicode() < 0x80;
  if (asciiPattern_) asciiFolded_ = folded_.toStdString();
}

bool TextMatcher::narrows(const TextMatcher& earlier) const {
  // Typing more can widen a regular expression: "a|b" matches texts that "a" did not. So only
  // plain patterns with the same case rule are compared.
  if (regex_ || earlier.regex_ || caseSensitive_ != earlier.caseSensitive_) return false;
  return caseSensitive_ ? pattern_.contains(earlier.pattern_) : folded_.contains(earlier.folded_);
}

bool TextMatcher::foldedMatches(QStringView folded) const { return folded.indexOf(folded_) >= 0; }

bool TextMatcher::rowMatches(const QString& row) const {
  if (!isValid()) return false;
  if (pattern_.isEmpty()) return true;
  if (regex_) return expression_.match(row).hasMatch();
  return row.contains(pattern_, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TextMatcher::escapedMatches(wad::Bytes text) {
  if (!isValid()) return false;
  if (pattern_.isEmpty()) return true;
  if (regex_) {
    escaped_.clear();
    wad::appendEscapedForm(text, escaped_);
    return expression_.match(QString::fromLatin1(escaped_.data(), qsizetype(escaped_.size())))
        .hasMatch();
  }
  // The escaped form is ASCII, where folding is lower case.
  if (!asciiPattern_) return false;
  if (caseSensitive_) {
    escaped_.clear();
    wad::appendEscapedForm(text, escaped_);
    return holdsExactly(escaped_);
  }
  escaped_.clear();
  foldedEscapedForms().append(text, escaped_);
  return escaped_.find(asciiFolded_) != std::string::npos;
}

bool TextMatcher::bodyMatches(wad::Bytes body, const CodePage* page) {
  if (!isValid()) return false;
  if (pattern_.isEmpty()) return true;
  if (!page) return rowMatches(QString());
  if (regex_) return expression_.match(page->toQString(body)).hasMatch();
  if (caseSensitive_) {
    decoded_.clear();
    page->appendUtf8(body, decoded_);
    return holdsExactly(decoded_);
  }
  // In a multi-byte page a character may span several bytes, so folding byte by byte would be
  // wrong; the whole body is decoded first.
  if (!page->isSingleByte()) return foldedMatches(page->toQString(body).toCaseFolded());
  // The table is rebuilt only when the page's name changes, so alternating between two pages on
  // one matcher rebuilds it at each switch.
  if (foldedFor_ != page->name()) {
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = uint8_t(b);
      const QString folded = page->toQString(wad::Bytes(&byte, 1)).toCaseFolded();
      FoldedByte& f = foldedBytes_[size_t(b)];
      f.length = uint8_t(std::min<qsizetype>(folded.size(), 3));
      for (int i = 0; i < f.length; ++i) f.units[i] = folded[i].unicode();
    }
    foldedFor_ = page->name();
  }
  // Room for the longest result, 3 units per byte. Each copy below writes all 3 units but advances
  // only by the length, so the next copy overwrites the surplus. Lengths 1, 3, 1 start at units 0,
  // 1 and 4, and the view ends at 5.
  foldedBody_.resize(body.size() * 3 + 1);
  char16_t* at = foldedBody_.data();
  for (uint8_t b : body) {
    const FoldedByte& f = foldedBytes_[b];
    std::memcpy(at, f.units, sizeof f.units);
    at += f.length;
  }
  return foldedMatches(QStringView(foldedBody_.data(), at - foldedBody_.data()));
}

bool TextMatcher::decodedMatches(wad::Bytes text, const CodePage& page) {
  if (!isValid()) return false;
  if (pattern_.isEmpty()) return true;
  // These cases need the real decoded string: a regular expression or an exact search must see
  // unfolded letters, and a multi-byte page has no table entry per byte.
  if (regex_ || caseSensitive_ || !page.isSingleByte()) {
    decoded_.clear();
    appendDecodedForm(text, page, decoded_);
    if (caseSensitive_ && !regex_) return holdsExactly(decoded_);
    const QString form = QString::fromUtf8(decoded_.data(), qsizetype(decoded_.size()));
    return regex_ ? expression_.match(form).hasMatch() : foldedMatches(form.toCaseFolded());
  }
  // Kept apart from the body's table because the two forms show an unmapped byte differently,
  // "$XX" there and "\xhh" here.
  if (foldedDecodedFor_ != page.name()) {
    std::string form;
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = uint8_t(b);
      form.clear();
      appendDecodedCharacter(page.characterOf(byte), wad::Bytes(&byte, 1), form);
      const QString folded = QString::fromUtf8(form.data(), qsizetype(form.size())).toCaseFolded();
      FoldedDecodedByte& f = foldedDecodedBytes_[size_t(b)];
      f.length = uint8_t(std::min<qsizetype>(folded.size(), 4));
      for (int i = 0; i < f.length; ++i) f.units[i] = folded[i].unicode();
    }
    foldedDecodedFor_ = page.name();
  }
  // Filled as in bodyMatches, with 4 units per byte. The buffer is shared with it, which works
  // because neither keeps its contents between calls.
  foldedBody_.resize(text.size() * 4 + 1);
  char16_t* at = foldedBody_.data();
  for (uint8_t b : text) {
    const FoldedDecodedByte& f = foldedDecodedBytes_[b];
    std::memcpy(at, f.units, sizeof f.units);
    at += f.length;
  }
  return foldedMatches(QStringView(foldedBody_.data(), at - foldedBody_.data()));
}

}  // namespace wad::text
