// What a translator's file (PO or CSV) says about the texts: one message per
// text, named by its context, with the text it was made from and its
// translation. The PO and CSV readers both give this; patch/ puts it back.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "large_memory.h"

namespace wad::exporting {

// A message's strings lie in its file's storage (TranslationFile::strings):
// a file of a million messages costs a few allocations, not three a message.
struct TranslationMessage {
  std::string_view context;      // msgctxt, UTF-8
  std::string_view source;       // msgid: the text as the template gave it
  std::string_view translation;  // msgstr; empty when untranslated
  bool fuzzy = false;
  int line = 0;  // where the message starts in its file (1-based)
};

// The strings of a file's messages: one block the size of the file read,
// which its strings, their escapes undone, never outgrow, and strings added
// one at a time. Nothing in it moves once written.
class TranslationStrings {
 public:
  explicit TranslationStrings(size_t blockSize = 0);
  ~TranslationStrings();
  TranslationStrings(const TranslationStrings&) = delete;
  TranslationStrings& operator=(const TranslationStrings&) = delete;

  // The block's bytes written so far, and room for `n` more.
  char* end() { return block_ + size_; }
  size_t room() const { return capacity_ - size_; }
  // Counts `n` bytes written at end() as the block's. REQUIRES: n <= room().
  void grew(size_t n) { size_ += n; }
  // The block's bytes from `start` (an offset into it) to its end.
  std::string_view since(size_t start) const { return {block_ + start, size_ - start}; }
  size_t size() const { return size_; }

  // A copy of `s` that lives as long as this.
  std::string_view keep(std::string_view s) { return added_.emplace_back(s); }

 private:
  char* block_ = nullptr;
  size_t capacity_ = 0, size_ = 0;
  std::deque<std::string> added_;
};

struct TranslationFile {
  // The header's X-Wadtexts-Code-Page (PO only); empty when it names none.
  std::string codePage;
  // The header's X-Wadtexts-Archive-SHA-256; empty when it names none.
  std::string archiveSha256;
  // The header's X-Wadtexts-Table and X-Wadtexts-Table-SHA256 (PO only): the
  // character table the file was made with; empty when it names none.
  std::string table, tableSha256;
  // In file order, the header left out; a file of many in large pages.
  std::vector<TranslationMessage, LargeAllocator<TranslationMessage>> messages;
  // Where the messages' strings lie; copies of the file share it.
  std::shared_ptr<TranslationStrings> strings = std::make_shared<TranslationStrings>();

  // Adds a message whose strings are copied into the file's storage.
  void add(std::string_view context, std::string_view source, std::string_view translation,
           bool fuzzy = false, int line = 0) {
    messages.push_back({strings->keep(context), strings->keep(source), strings->keep(translation),
                        fuzzy, line});
  }
};

}  // namespace wad::exporting
