// A gettext template (POT) of the texts, for translators: one message per text,
// with an empty msgstr, in UTF-8.
//
// Each message says where its text lives, so that a translation can be put
// back at the same place within the same number of bytes:
//   #. pointer 416, first pointer 512, text 640 (from the start of subfile 1 of entry 7)
//   #. escaped: $03Hi$24$0A
//   #. 5 bytes; the body is bytes 3..4, 2 bytes
//   #: DATA.WAD:1051264          (the archive and the text's absolute position;
//                                 "game+data.wad" for "game data.wad", as
//                                 translate-toolkit writes references)
//   #, max-length:2              (the room a translation has: Weblate's length check;
//                                 a message that holds "[$XX]" adds Weblate's
//                                 placeholders:r"\[\$[0-9A-F]{2}\]")
//   msgctxt "7_1:12"             (entry_subfile:index, unique; "DATA.WAD:7_1:12"
//                                 when one file holds several archives)
//   msgid "..."                  (the body, decoded from the chosen code page)
//   msgstr ""
// A text with no body, or an empty one, has its escaped form as msgid and a
// comment that says so: an empty msgid would be the header.
//
// Strings are written as gettext's tools write them: `"`, `\` and tab as
// escapes, a line break as "\n" that also ends the line of the file, every
// other character as it is (gettext's own readers and translate-toolkit's agree
// on these; the octal and "\a"-style escapes they do not). A body's bytes that
// are no printable character (text_notes.h's isWrittenAsBytes) are "[$XX]".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "code_page.h"
#include "output.h"
#include "scan_results.h"
#include "selection.h"
#include "text_renderer.h"
#include "wad_scanner.h"

namespace wad::exporting {

class PoWriter {
 public:
  // Writes the header entry. `archives` names, as the file will name them,
  // every archive whose messages follow; `archiveSha256`, when not empty, is
  // the one archive's hash (X-Wadtexts-Archive-SHA-256). REQUIRES: `page` and
  // `out` outlive this writer.
  PoWriter(std::span<const std::string> archives, const text::CodePage& page, Output& out,
           std::string_view archiveSha256 = {});

  // One message per text that `selection` keeps, in listed order.
  // REQUIRES: `archive` is one of the names given to the constructor.
  void write(const ScanResults& results, std::string_view archive, const Selection& selection);

  // After an archive's last message: a scan that did not complete leaves a
  // comment that says the file is not whole and what was not searched (the
  // header went out before the scan ended, so the end of the file says it):
  //   # Not whole: the scan of game.wad ended early (Scan cancelled); not
  //   # searched: subfiles 3_2, 3_3; entries 4-256.
  void endArchive(const ScanResults& results, std::string_view archive, const ScanReport& report);

 private:
  Output& out_;
  TextRenderer body_;
  ByteForms<3> escapedPo_;  // an escaped form as a PO message
  bool archiveInContext_;
};

}  // namespace wad::exporting
