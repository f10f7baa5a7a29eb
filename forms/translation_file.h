// What a translator's file (PO or CSV) says about the texts: one message per
// text, named by its context, with the text it was made from and its
// translation. The PO and CSV readers both give this; patch/ puts it back.
#pragma once

#include <string>
#include <vector>

namespace wad::exporting {

struct TranslationMessage {
  std::string context;      // msgctxt, UTF-8
  std::string source;       // msgid: the text as the template gave it
  std::string translation;  // msgstr; empty when untranslated
  bool fuzzy = false;
  int line = 0;  // where the message starts in its file (1-based)
};

struct TranslationFile {
  // The header's X-Wadtexts-Code-Page (PO only); empty when it names none.
  std::string codePage;
  // The header's X-Wadtexts-Archive-SHA-256; empty when it names none.
  std::string archiveSha256;
  // The header's X-Wadtexts-Table and X-Wadtexts-Table-SHA256 (PO only): the
  // character table the file was made with; empty when it names none.
  std::string table, tableSha256;
  std::vector<TranslationMessage> messages;  // in file order, the header left out
};

}  // namespace wad::exporting
